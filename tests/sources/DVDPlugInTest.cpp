// The DVD title library (Data/libdvddec.so) loaded as start-up loads it, on discs made by
// tools/make_test_dvd.sh, checked at the title block's byte offsets.
#include "sources/DVDPlugIn.h"

#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace clipmoth::sources {
namespace {

namespace fs = std::filesystem;

// Copies the value out with memcpy, so the offset need not be aligned for T and no pointer is
// cast. The caller keeps off plus the size of T inside the block.
template <typename T> T rawAt(const TDVDItem& item, size_t off) {
    T v;
    std::memcpy(&v, item.titleBlock.data() + off, sizeof v);
    return v;
}

// Reads up to the first zero byte, or 64 bytes if there is none, so a text that fills its field
// without a terminator cannot run on into whatever follows.
std::string textAt(const TDVDItem& item, size_t off) {
    const char* p = reinterpret_cast<const char*>(item.titleBlock.data() + off);
    return std::string(p, strnlen(p, 64));
}

// The plug-in and the result of its start are function statics: the library is loaded once, on the
// first call, and a failed start is reported again in each test that calls this.
DVDPlugIn& sharedPlugin() {
    static DVDPlugIn plugin;
    static bool started = StartDVDPlugIn(plugin, test::ProgramDir()).ok();
    EXPECT_TRUE(started) << plugin.lastError();
    return plugin;
}

TEST(DVDPlugIn, StartUpReportsCode001WhenTheLibraryIsMissing) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "Data");
    DVDPlugIn plugin;
    auto r = StartDVDPlugIn(plugin, dir.path().string());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "Initialization failed, please reinstall! Code=001");
    EXPECT_TRUE(r.error().detail.starts_with("Load library libdvddec.so error: ")) << r.error().detail;
    EXPECT_FALSE(plugin.loaded());

    // Not loaded: both calls fail with the library's message.
    TDVDItem item;
    // A non-zero count, so that the zero fill checked below is visible although the read itself
    // fails.
    item.titleBlock.setChapterCount(7);
    EXPECT_LE(plugin.EnumDVDTitles(test::TestDvd().iso), 0);
    EXPECT_EQ(plugin.lastError(), "DVD plug-in library is not loaded.");
    EXPECT_FALSE(plugin.ReadDVDTitle(0, item));
    EXPECT_EQ(item.titleBlock.chapterCount(), 0) << "the block is zero-filled first";

    // A file that is no library is refused the same way, by its full path.
    std::ofstream(dir.file("Data/libdvddec.so")) << "not a library";
    // The same plug-in object is started a second time, so a failed start must leave it fit for
    // another attempt.
    r = StartDVDPlugIn(plugin, dir.path().string());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().detail.starts_with("Load library " + dir.file("Data/libdvddec.so") + " error: "))
        << r.error().detail;
}

TEST(DVDPlugIn, AspectTexts) {
    EXPECT_EQ(DVDPlugIn::DVDAspectText(0), "TV(4:3)");
    EXPECT_EQ(DVDPlugIn::DVDAspectText(1), "HDTV(16:9)");
    EXPECT_EQ(DVDPlugIn::DVDAspectText(2), "Unknown");
    EXPECT_EQ(DVDPlugIn::DVDAspectText(999), "Unknown");
}

struct ExpectedTitle {
    double seconds;
    int chapters;
    int aspect;
    std::vector<std::tuple<int, int, std::string>> audio; // id, channels, language
    std::vector<std::pair<int, std::string>> subtitles;
};

// In the order the library numbers the titles. The aspects are the codes DVDAspectText takes: 0
// for 4:3 and 1 for 16:9.
const std::vector<ExpectedTitle> kTitles = {
    {6.0, 3, 0, {{0x80, 2, "English"}, {0x81, 2, "German"}}, {{0x20, "English"}}},
    {2.0, 1, 0, {{0x80, 2, "English"}, {0x81, 2, "German"}}, {}},
    {4.0, 2, 1, {{0x80, 6, "French"}}, {}},
};

void checkDisc(const std::string& source, bool pal) {
    DVDPlugIn& plugin = sharedPlugin();
    ASSERT_EQ(plugin.EnumDVDTitles(source), 3) << source;
    // One picture's length is the allowed error in the duration: 0.04 s at 25 fps, about 0.0334 s
    // at 30000/1001 fps. The 1e-9 added below absorbs rounding in the subtraction.
    const double frame = pal ? 0.04 : 1001.0 / 30000.0;
    for (size_t t = 0; t < kTitles.size(); ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1) + " of " + source);
        const ExpectedTitle& want = kTitles[t];
        TDVDItem item;
        // Title indexes start at 0, while the trace text above counts from 1.
        ASSERT_TRUE(plugin.ReadDVDTitle(static_cast<int>(t), item));
        EXPECT_NEAR(rawAt<double>(item, 0), want.seconds, frame + 1e-9);
        EXPECT_EQ(rawAt<int32_t>(item, 16), 720);
        EXPECT_EQ(rawAt<int32_t>(item, 20), pal ? 576 : 480);
        EXPECT_EQ(rawAt<int32_t>(item, 28), want.aspect);
        ASSERT_EQ(rawAt<int32_t>(item, 32), static_cast<int32_t>(want.audio.size()));
        for (size_t i = 0; i < want.audio.size(); ++i) {
            // Audio entries are 84 bytes apart from offset 36: the second starts at 120, with its
            // id at 124, channels at 132 and language at 140. Eight of them end at 708, where the
            // subtitle count stands.
            const size_t base = 36 + 84 * i;
            EXPECT_EQ(rawAt<int32_t>(item, base + 4), std::get<0>(want.audio[i]));
            EXPECT_EQ(rawAt<int32_t>(item, base + 12), std::get<1>(want.audio[i]));
            EXPECT_EQ(textAt(item, base + 20), std::get<2>(want.audio[i]));
        }
        ASSERT_EQ(rawAt<int32_t>(item, 708), static_cast<int32_t>(want.subtitles.size()));
        for (size_t i = 0; i < want.subtitles.size(); ++i) {
            // Subtitle entries are 76 bytes apart from offset 712; 32 of them end at 3144, the
            // offset of the chapter count.
            const size_t base = 712 + 76 * i;
            EXPECT_EQ(rawAt<int32_t>(item, base + 4), want.subtitles[i].first);
            EXPECT_EQ(textAt(item, base + 12), want.subtitles[i].second);
        }
        EXPECT_EQ(rawAt<int32_t>(item, 3144), want.chapters);
    }
    TDVDItem past;
    // Three titles have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(plugin.ReadDVDTitle(3, past));
    EXPECT_FALSE(plugin.ReadDVDTitle(-1, past));
}

TEST(DVDPlugIn, TitlesOfAnIsoAndAFolder) {
    const auto& pal = test::TestDvd(true);
    ASSERT_TRUE(pal.ok);
    checkDisc(pal.iso, true);
    checkDisc(pal.folder, true);
    checkDisc(pal.folder + "VIDEO_TS", true);
}

TEST(DVDPlugIn, TitlesOfAnNtscDisc) {
    const auto& ntsc = test::TestDvd(false);
    ASSERT_TRUE(ntsc.ok);
    checkDisc(ntsc.iso, false);
}

TEST(DVDPlugIn, BrokenSourcesHaveNoTitles) {
    const auto& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    DVDPlugIn& plugin = sharedPlugin();
    test::TempDir dir;

    // An ISO cut after its first few sectors.
    const std::string cut = dir.file("cut.iso");
    fs::copy_file(disc.iso, cut);
    // Forty sectors of 2048 bytes, 81920 bytes in all.
    fs::resize_file(cut, 40 * 2048);
    // A folder whose IFO files (and their backups) are overwritten with garbage.
    const fs::path damaged = dir.path() / "damaged";
    fs::copy(disc.folder, damaged, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(damaged / "VIDEO_TS")) {
        const auto ext = e.path().extension();
        if (ext != ".IFO" && ext != ".BUP") continue;
        std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << std::string(4096, '\x5a');
    }
    // A folder holding nothing.
    fs::create_directory(dir.path() / "empty");
    // A disc whose every title is scrambled.
    const fs::path encrypted = dir.path() / "encrypted";
    ASSERT_TRUE(test::MakeScrambledCopy(disc, encrypted.string()));

    for (const std::string& source :
         {cut, damaged.string() + "/", (dir.path() / "empty").string() + "/", encrypted.string() + "/",
          dir.file("missing.iso"), std::string("/dev/null"), std::string()}) {
        EXPECT_LE(plugin.EnumDVDTitles(source), 0) << source;
        TDVDItem item;
        // The plug-in is shared, so a disc listed earlier must not leave a title behind that can
        // still be read after a failed listing.
        EXPECT_FALSE(plugin.ReadDVDTitle(0, item)) << source;
    }
    // The library still reads a good disc afterwards.
    EXPECT_EQ(plugin.EnumDVDTitles(disc.iso), 3);
}

// The optical drives: the block devices named sr and a number, in the order of their numbers.
TEST(DVDPlugIn, DrivesAreTheNumberedSrBlockDevices) {
    test::TempDir dev;
    // The name fits but the file type does not, so sr0 must be missing from the result.
    std::ofstream(dev.file("sr0")) << "a file, not a drive";
    for (const char* name : {"sr10", "sr2", "sda", "srx"}) {
        // Making device nodes takes special rights, hence the skip. All four get the same device
        // number, so only name and file type can tell them apart.
        if (::mknod(dev.file(name).c_str(), S_IFBLK | 0600, makedev(11, 0)) != 0)
            GTEST_SKIP() << "block devices cannot be made here";
    }
    // Sorting the names as text would put sr10 before sr2; the numbers decide.
    EXPECT_EQ(ListDVDDrives(dev.path().string()),
              (std::vector<std::string>{dev.file("sr2"), dev.file("sr10")}));
    EXPECT_TRUE(ListDVDDrives(dev.file("missing")).empty());
}

} // namespace
} // namespace clipmoth::sources
