// The catalogue we ship, read in full: its shape, and that every row can really be converted
// with the encoders of the linked FFmpeg and offers its own defaults in the panel's lists.
#include "common/TextFormat.h"
#include "media/Libraries.h"
#include "profiles/Format.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace clipmoth::profiles {
namespace {

class ShippedCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto c = Catalogue::load(test::ProgramDir() + "format.dat");
        if (!c.ok()) FAIL() << c.error().full();
        s_catalogue = new Catalogue(std::move(c.value()));
    }
    static void TearDownTestSuite() {
        delete s_catalogue;
        s_catalogue = nullptr;
    }
    void SetUp() override { ASSERT_NE(s_catalogue, nullptr); }
    static const std::vector<TFormat>& all() { return s_catalogue->profiles(); }

    static Catalogue* s_catalogue;
};
Catalogue* ShippedCatalogue::s_catalogue = nullptr;

std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::vector<std::string>& items, const std::string& text) {
    return std::find(items.begin(), items.end(), text) != items.end();
}

// The encoder the option builder ends up asking FFmpeg for, from a profile's encoder name.
std::string libraryEncoder(const std::string& name) {
    const std::string n = lower(name);
    static const std::map<std::string, std::string> renamed = {
        {"xvid", "libxvid"}, {"x264", "libx264"},   {"h264", "libx264"},
        {"divx", "mpeg4"},   {"mp3", "libmp3lame"}, {"dts", "dca"},
        {"hevc", "libx265"}, {"vp9", "libvpx-vp9"}, {"opus", "libopus"},
    };
    const auto it = renamed.find(n);
    return it == renamed.end() ? n : it->second;
}

bool isToday(const TFormat& p) {
    return p.Extra == "today";
}

bool isAutomatic(const std::string& encoder) {
    return encoder.empty() || encoder == "-1" || encoder == "Smart Fit";
}

TEST_F(ShippedCatalogue, FillsEveryPageWithKnownPictures) {
    EXPECT_GE(all().size(), 100u);
    std::map<int, int> perPage;
    std::set<std::string> names, icons;
    for (const auto& p : all()) {
        ++perPage[p.Category];
        EXPECT_TRUE(names.insert(p.Name).second) << "two profiles named " << p.Name;
        icons.insert(p.Icon);
        EXPECT_TRUE(has(KnownIconNames(), p.Icon)) << p.Name << ": unknown icon " << p.Icon;
        EXPECT_FALSE(p.Name.empty());
        EXPECT_EQ(p.Ext.rfind('.', 0), 0u) << p.Name << ": " << p.Ext;
    }
    for (int page = 1; page < kCategoryCount; ++page)
        EXPECT_GT(perPage[page], 0) << kCategoryNames[page];
    EXPECT_EQ(perPage.size(), static_cast<size_t>(kCategoryCount - 1)) << "a profile lies outside the pages";
    for (const auto& icon : KnownIconNames())
        EXPECT_TRUE(icons.count(icon)) << "no profile pictured by " << icon;
}

TEST_F(ShippedCatalogue, PagesHoldWhatTheirNamesSay) {
    // Compaction would shift pages if a category were missing from the file; these catch that.
    for (const auto& p : all()) {
        const std::string page = CategoryName(p.Category);
        EXPECT_EQ(page == "Lumia", p.Name.find("Lumia") != std::string::npos) << p.Name << " on " << page;
        EXPECT_EQ(page == "Asha", p.Name.find("Asha") != std::string::npos) << p.Name << " on " << page;
        EXPECT_EQ(page == "HD", p.Icon.rfind("HD", 0) == 0) << p.Name << " on " << page;
        EXPECT_EQ(page == "Audio", p.Width == 0 && p.Height == 0 && !isToday(p)) << p.Name << " on " << page;
        EXPECT_EQ(page == "Today", isToday(p)) << p.Name << " on " << page;
    }
}

TEST_F(ShippedCatalogue, TodaysPageNamesNoMakerAndNoApp) {
    // Its profiles are named by what they make; pictures and captions show generic shapes.
    static const char* const brands[] = {"nokia",    "lumia",    "apple",     "iphone",  "ipad",
                                         "samsung",  "galaxy",   "pixel",     "android", "whatsapp",
                                         "telegram", "signal",   "instagram", "tiktok",  "youtube",
                                         "facebook", "snapchat", "discord",   "gmail"};
    int today = 0;
    for (const auto& p : all()) {
        if (!isToday(p)) continue;
        ++today;
        const std::string text = lower(p.Name + " " + p.Note + " " + p.Icon);
        for (const char* b : brands)
            EXPECT_EQ(text.find(b), std::string::npos) << p.Name << " names " << b;
    }
    EXPECT_GE(today, 8);
}

TEST_F(ShippedCatalogue, NamesOnlyEncodersTheLibrariesHave) {
    media::InitLibraries();
    for (const auto& p : all()) {
        std::vector<std::string> named = SplitCommaList(p.VideoEnclist);
        for (const auto& a : SplitCommaList(p.AudioEnclist))
            named.push_back(a);
        named.push_back(p.VideoEncoder);
        named.push_back(p.AudioEncoder);
        for (const auto& n : named) {
            if (isAutomatic(n)) continue;
            // AV1 profiles take whichever AV1 encoder the libraries have, and are left off the
            // chooser without one.
            if (lower(n) == "av1") continue;
            EXPECT_TRUE(media::HasEncoder(libraryEncoder(n))) << p.Name << ": no encoder for " << n;
        }
    }
}

TEST_F(ShippedCatalogue, FollowsTheContainerRules) {
    const std::set<std::string> h263Sizes = {"128*96", "176*144", "352*288"};
    for (const auto& p : all()) {
        const std::string ext = lower(p.Ext);
        const auto videoList = SplitCommaList(p.VideoEnclist);
        const auto audioList = SplitCommaList(p.AudioEnclist);
        auto offersVideo = [&](const char* e) { return lower(p.VideoEncoder) == e || has(videoList, e); };

        // The DIVX tag is only accepted by AVI (and Matroska, where the builder forces H.264).
        if (offersVideo("divx")) {
            EXPECT_TRUE(ext == ".avi" || ext == ".mkv") << p.Name;
        }
        // The 3GP family's own audio codec has no encoder here.
        if (ext == ".3gp" || ext == ".3g2") {
            EXPECT_FALSE(isAutomatic(p.AudioEncoder)) << p.Name;
            EXPECT_FALSE(audioList.empty()) << p.Name;
            for (const auto& a : audioList)
                EXPECT_TRUE(media::HasEncoder(libraryEncoder(a))) << p.Name;
        }
        // H.263 only encodes the standard picture sizes.
        if (offersVideo("h263")) {
            for (const auto& r : SplitCommaList(p.Resolutions))
                EXPECT_TRUE(h263Sizes.count(r)) << p.Name << ": " << r;
        }
        // Containers whose codecs the builder forces offer nothing else.
        static const std::map<std::string, std::pair<std::string, std::string>> forced = {
            {".mp4", {"", "aac"}},
            {".m4v", {"", "aac"}},
            {".psp", {"mpeg4", "aac"}},
            {".ipod", {"mpeg4", "aac"}},
            {".wmv", {"wmv2", "wmav2"}},
            {".ogg", {"libtheora", "libvorbis"}},
            {".webm", {"libvpx", "libvorbis"}},
            {".mkv", {"H264", ""}},
            {".wma", {"", "wmav2"}},
        };
        // Today's MP4 also carries Opus, and its WebM VP9 or AV1 with Opus.
        if (isToday(p) && ext == ".mp4") {
            EXPECT_TRUE(has({"aac", "opus"}, p.AudioEncoder)) << p.Name;
        } else if (isToday(p) && ext == ".webm") {
            EXPECT_TRUE(has({"vp9", "av1"}, p.VideoEncoder)) << p.Name;
            EXPECT_EQ(p.AudioEncoder, "opus") << p.Name;
        } else if (const auto f = forced.find(ext); f != forced.end()) {
            if (!f->second.first.empty() && p.Width != 0) {
                EXPECT_EQ(videoList, std::vector<std::string>{f->second.first}) << p.Name;
                EXPECT_EQ(p.VideoEncoder, f->second.first) << p.Name;
            }
            if (!f->second.second.empty()) {
                EXPECT_EQ(audioList, std::vector<std::string>{f->second.second}) << p.Name;
                EXPECT_EQ(p.AudioEncoder, f->second.second) << p.Name;
            }
        }
        // .mov takes AAC only when the audio list shows its first item: the default comes first.
        if (ext == ".mov") {
            EXPECT_EQ(audioList.at(0), p.AudioEncoder) << p.Name;
        }
        // Disc targets take their norm from the profile, and their sample rate is fixed.
        if (ext == ".vcd" || ext == ".svcd" || ext == ".dvd" || ext == ".vob") {
            EXPECT_TRUE(p.Norm == 1 || p.Norm == 2) << p.Name;
            EXPECT_EQ(p.SampleRate, ext == ".dvd" || ext == ".vob" ? 48000 : 44100) << p.Name;
            if (ext == ".dvd" || ext == ".vob") {
                EXPECT_EQ(lower(p.AudioEncoder), "ac3") << p.Name << ": the builder swaps mp2 for DVD";
            }
        } else {
            EXPECT_EQ(p.Norm, 0) << p.Name;
        }
        if (ext == ".flv" || ext == ".swf") {
            EXPECT_TRUE(p.SampleRate == 11025 || p.SampleRate == 22050 || p.SampleRate == 44100) << p.Name;
        }
        // H.264 and most encoders want even picture sizes.
        if (p.Width > 0) {
            EXPECT_EQ(p.Width % 2 + p.Height % 2, 0) << p.Name;
        }
    }
}

TEST_F(ShippedCatalogue, PanelListsOfferEachDefault) {
    // The panel selects the item equal to the default's text, or the first item; an automatic
    // default must therefore put "Smart Fit" first.
    auto offers = [](const std::string& list, const std::string& text, bool automatic) {
        const auto items = SplitCommaList(list);
        if (automatic) return !items.empty() && items[0] == "Smart Fit";
        return has(items, text);
    };
    for (const auto& p : all()) {
        SCOPED_TRACE(p.Name);
        const bool video = p.Width != 0 || p.Height != 0;
        if (video) {
            EXPECT_TRUE(
                offers(p.Resolutions, std::to_string(p.Width) + "*" + std::to_string(p.Height), p.Width < 0))
                << p.Resolutions;
            EXPECT_TRUE(
                offers(p.VideoBitRates, std::to_string(p.VideoBitRate / 1000) + " kbps", p.VideoBitRate < 0))
                << p.VideoBitRates;
            if (p.FrameRate <= -2) { // the source's rate up to a most: that item comes first
                EXPECT_EQ(SplitCommaList(p.FrameRates).at(0), "Up to " + FormatNumber(-p.FrameRate) + " fps");
            } else {
                EXPECT_TRUE(offers(p.FrameRates, FormatNumber(p.FrameRate) + " fps", p.FrameRate <= 0))
                    << p.FrameRates;
            }
            EXPECT_TRUE(has(SplitCommaList(p.VideoEnclist), p.VideoEncoder)) << p.VideoEnclist;
        } else {
            EXPECT_EQ(p.Resolutions, "");
            EXPECT_EQ(p.VideoEnclist, "");
            EXPECT_EQ(p.VideoEncoder, "");
        }
        EXPECT_TRUE(
            offers(p.AudioBitRates, FormatNumber(p.AudioBitRate / 1000.0) + " kbps", p.AudioBitRate < 0))
            << p.AudioBitRates;
        EXPECT_TRUE(offers(p.SampleRates, std::to_string(p.SampleRate) + " Hz", p.SampleRate < 0))
            << p.SampleRates;
        static const std::map<int, std::string> channels = {
            {1, "1 Channel Mono"}, {2, "2 Channels Stereo"}, {6, "6 Channels"}};
        const auto ch = channels.find(p.ChannelCount);
        EXPECT_TRUE(offers(p.ChannelList, ch == channels.end() ? "" : ch->second, p.ChannelCount < 0))
            << p.ChannelList;
        EXPECT_TRUE(has(SplitCommaList(p.AudioEnclist), p.AudioEncoder)) << p.AudioEnclist;

        // The builder writes 128k for audio rates outside 64..192 kbit/s; 3GP's 12.2k is its own.
        const bool amr = lower(p.Ext) == ".3gp" || lower(p.Ext) == ".3g2";
        for (const auto& item : SplitCommaList(p.AudioBitRates)) {
            if (item == "Smart Fit") continue;
            const double k = std::stod(item);
            if (isToday(p)) { // the builder keeps today's rates as they are
                EXPECT_TRUE(k >= 6 && k <= 510) << item;
            } else {
                EXPECT_TRUE(amr ? k == 12.2 : (k >= 64 && k <= 192)) << item;
            }
        }
    }
}

} // namespace
} // namespace clipmoth::profiles
