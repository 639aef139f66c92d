// DVD import: the rules of the fill with a stand-in library, and the whole import through the real
// plugin and prober on discs made by tools/make_test_dvd.sh.
#include "sources/DVDImport.h"
#include "sources/AsyncDvdImport.h"

#include "media/DvdLocator.h"
#include "media/EventQueue.h"
#include "profiles/ApplyProfile.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <atomic>
#include <chrono>
#include <thread>

namespace clipmoth::sources {
namespace {

namespace fs = std::filesystem;

// A VideoBitRate of -1 gives no fixed rate. The size estimate checked further down then counts
// 3000000 bit/s for the H.264 picture.
profiles::TFormat phoneProfile() {
    profiles::TFormat p;
    p.Name = "Phone MP4";
    p.Ext = ".mp4";
    p.Width = 320;
    p.Height = 240;
    p.VideoBitRate = -1;
    p.AudioBitRate = 96000;
    p.FrameRate = 25;
    p.SampleRate = 44100;
    p.ChannelCount = 2;
    p.AudioEncoder = "aac";
    p.VideoEncoder = "H264";
    return p;
}

// The import's options with the profile applied to every new item, as the window does.
DvdImportOptions withProfile() {
    DvdImportOptions o;
    // The 7 is the profile's index, which the tests read back from output.profileIndex.
    o.prepareItem = [](TDVDItem& item) { profiles::ApplyProfileToItem(phoneProfile(), 7, item, true); };
    return o;
}

// A title block as the library would fill it.
TitleBlock block(double seconds, int chapters, std::vector<std::pair<int, int>> audio = {{0x80, 2}},
                 int subtitles = 0) {
    TitleBlock b;
    b.setTitleDuration(seconds);
    b.setPictureWidth(720);
    b.setPictureHeight(576);
    b.setChapterCount(chapters);
    b.setAudioCount(static_cast<int>(audio.size()));
    // Each pair is a stream id and its channel count, in stream order. The default pair gives one
    // stereo stream with id 0x80, written as AudioID=128 in a locator.
    for (size_t i = 0; i < audio.size(); ++i) {
        b.setAudioStreamId(static_cast<int>(i), audio[i].first);
        b.setAudioChannels(static_cast<int>(i), audio[i].second);
        b.setAudioLanguage(static_cast<int>(i), "???");
    }
    b.setSubtitleCount(subtitles);
    for (int i = 0; i < subtitles; ++i)
        b.setSubtitleStreamId(i, 0x20 + i);
    return b;
}

// The library's stand-in: a list of titles, unreadable where empty.
struct FakeLibrary : DvdTitleLibrary {
    // A title's place here is its zero-based index, while title numbers start at 1: titles[3] is
    // title 4.
    std::vector<std::optional<TitleBlock>> titles;
    int enumerated = 0;
    // Unreadable titles are counted too, so the numbers of the titles after them do not shift.
    int EnumDVDTitles(const std::string&) override {
        ++enumerated;
        return static_cast<int>(titles.size());
    }
    bool ReadDVDTitle(int index, TDVDItem& item) override {
        // Clearing first means that a failed read leaves an empty block, not the data of the title
        // read before.
        item.titleBlock.clear();
        // The bounds are tested before the element is touched; the order of the conditions
        // matters.
        if (index < 0 || index >= static_cast<int>(titles.size()) || !titles[index]) return false;
        item.titleBlock = *titles[index];
        return true;
    }
};

// A probe that opens from chapter opensFrom on and records every locator it was given.
struct FakeProbe {
    std::vector<std::string> locators;
    int opensFrom = 1;
    TitleProber prober() {
        // The prober keeps a pointer to this object, so the FakeProbe has to outlive every copy of
        // it.
        return [this](const std::string& loc) {
            locators.push_back(loc);
            TitleProbe t;
            auto parsed = media::ParseDvdLocator(loc);
            // A locator that does not parse counts as not opened. With opensFrom at 2,
            // FromChapter=1 is refused and FromChapter=2 opens.
            t.opened = parsed && parsed->fromChapter >= opensFrom;
            if (!t.opened) return t;
            t.hasVideo = t.hasAudio = true;
            t.videoBitRate = 5000000;
            t.frameRate = 25;
            t.aspectText = "1.77777777777778";
            t.sampleRate = 48000;
            t.channels = 2;
            return t;
        };
    }
};

TEST(DVDImport, MainMovieKeepsEveryTitleOfTheLongestDuration) {
    FakeLibrary lib;
    // The longest duration, 3000 s, occurs twice, as titles 2 and 4. Their chapter counts differ,
    // 5 and 4, so the locators can be told apart.
    lib.titles = {block(100, 2), block(3000, 5), block(20, 1), block(3000, 4)};
    FakeProbe probe;
    SourceList list;
    DvdImportOptions opts;
    opts.allTitles = false;
    opts.probe = probe.prober();
    std::vector<std::string> progress;
    opts.progress = [&](int pos, int max, const std::string& text) {
        progress.push_back(std::to_string(pos) + "/" + std::to_string(max) + " " + text);
    };
    auto r = ImportDvdTitles(lib, "/tmp/some/folder/", list, opts);
    EXPECT_FALSE(r.noTitles);
    EXPECT_EQ(r.titleCount, 4);
    ASSERT_EQ(list.count(), 2);
    EXPECT_TRUE(list.dvdMode());
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.at(0).choice.titleNumber, 2);
    EXPECT_EQ(list.at(1).choice.titleNumber, 4);
    EXPECT_EQ(list.at(1).output.outputBaseName, "_Title4") << "a folder has no label";
    EXPECT_TRUE(list.at(0).checked);
    EXPECT_TRUE(list.at(1).checked);
    // The text counts 1 / 1 in this mode, although four titles are read and two are kept.
    EXPECT_EQ(progress.front(), "1/1 Add: 1 / 1");
    // Every locator built for the fourth title carries Title=4 and its chapter count.
    for (const auto& loc : probe.locators) {
        // A locator without Title=4 has to be one for title 2 with its five chapters, so this also
        // shows that the shorter titles 1 and 3 are never probed.
        if (loc.find("Title=4") == std::string::npos) {
            EXPECT_NE(loc.find("Title=2,FromChapter=1,ToChapter=5"), std::string::npos) << loc;
        }
    }
    // Spells out the whole locator to fix the order of its fields. The ids are decimal: 128 is
    // 0x80.
    EXPECT_EQ(probe.locators.back(),
              "opendvd:/tmp/some/folder/|Title=4,FromChapter=1,ToChapter=4,AudioID=128,"
              "SubtitleID=0,AudioChannels=2,Deinterlace=0");
}

TEST(DVDImport, AllTitlesFillsEachItem) {
    FakeLibrary lib;
    // Title 1 has two audio and two subtitle streams, title 2 cannot be read, title 3 has no sound
    // and title 4 is mono. Titles 3 and 4 tie as the longest at 62.5 s.
    lib.titles = {block(10, 3, {{0x81, 6}, {0x80, 2}}, 2), std::nullopt, block(62.5, 2, {}),
                  block(62.5, 1, {{0x80, 1}})};
    // This is title 4, but it ends up in row 2, since the unreadable title 2 takes no row.
    lib.titles[3]->setDamaged(true); // the library found sectors it cannot read
    FakeProbe probe;
    probe.opensFrom = 2; // the first chapter does not open
    SourceList list;
    list.append(SourceList::createItem()); // DVD titles of a previous import
    list.setDvdMode(true);
    DvdImportOptions opts = withProfile();
    opts.probe = probe.prober();
    std::vector<std::string> progress;
    opts.progress = [&](int, int, const std::string& text) { progress.push_back(text); };
    auto r = ImportDvdTitles(lib, "/tmp/x.iso", list, opts);
    // Here the text counts from 0, and the unreadable title has its step as well: "Add: 1 / 4"
    // belongs to title 2.
    EXPECT_EQ(progress, (std::vector<std::string>{"Add: 0 / 4", "Add: 1 / 4", "Add: 2 / 4", "Add: 3 / 4"}));
    ASSERT_EQ(list.count(), 3) << "the unreadable title is skipped, the old items are gone";
    EXPECT_EQ(r.added, 3);
    // The result holds title numbers, not indexes: titles[1] is reported as 2.
    EXPECT_EQ(r.unreadable, std::vector<int>{2});
    // The list says which title cannot be read in full.
    EXPECT_EQ(list.at(2).job.statusText, kDamagedTitleStatus);
    EXPECT_EQ(list.at(0).job.statusText, "");
    EXPECT_EQ(list.at(1).job.statusText, "");

    const TDVDItem& a = list.at(0);
    EXPECT_EQ(a.choice.titleNumber, 1);
    EXPECT_FALSE(a.checked) << "only the longest starts checked";
    // Seconds become microseconds: 10 x 1000000.
    EXPECT_EQ(a.source.durationUs, 10000000);
    EXPECT_EQ(a.texts.durationText, "00:00:10");
    EXPECT_EQ(a.choice.fromChapter, 1);
    EXPECT_EQ(a.choice.toChapter, 3);
    // The first stream in the title's own order is taken, 0x81, not the one with the lower id,
    // 0x80.
    EXPECT_EQ(a.choice.audioId, 0x81);
    EXPECT_EQ(a.choice.audioChannels, 2) << "six channels are stored as 2";
    EXPECT_EQ(a.choice.subtitleId, 0);
    // The first audio stream has list position 1. For subtitles, position 0 goes with id 0: none
    // is chosen, although the title has two.
    EXPECT_EQ(a.choice.audioListPos, 1);
    EXPECT_EQ(a.choice.subtitleListPos, 0);
    EXPECT_FALSE(a.choice.deinterlace);
    EXPECT_EQ(a.source.sourceKind, "DVD");
    EXPECT_EQ(a.texts.stateText, "Ready");
    // A new item is trimmed to its full length, so the end equals the duration.
    EXPECT_EQ(a.trim.trimEnd, a.source.durationUs);
    EXPECT_EQ(a.source.sourceWidth, 720);
    EXPECT_EQ(a.source.sourceHeight, 576);
    EXPECT_EQ(a.output.profileIndex, 7);
    EXPECT_EQ(a.output.profileName, "Phone MP4");
    EXPECT_EQ(a.output.volume, -1);
    EXPECT_EQ(a.texts.thumbnail.width, kDvdThumbWidth);
    EXPECT_EQ(a.texts.thumbnail.height, kDvdThumbHeight);
    EXPECT_EQ(a.source.sourceFrameRate, 25);
    EXPECT_EQ(a.source.sourceVideoBitRate, 5000000);
    // FakeProbe sets no audio rate, yet the item gets 128000, and the source size below counts it.
    EXPECT_EQ(a.source.sourceAudioBitRate, 128000);
    EXPECT_EQ(a.source.sourceAspectText, "1.77777777777778");
    // (128000 + 5000000) / 8000 kB/s x 10 s / 1000, and with the profile: 96000 + 3000000 (H.264).
    EXPECT_EQ(a.texts.sourceSizeText, "6.4 MB");
    // 3096000 / 8000 is 387 kB/s; times 10 s that is 3870 kB, shown as 3.9 MB. The source comes to
    // 641 kB/s and 6.41 MB in the same way.
    EXPECT_EQ(a.texts.outputSizeText, "3.9 MB");

    const TDVDItem& b = list.at(1);
    EXPECT_EQ(b.choice.titleNumber, 3) << "numbers follow the enumeration";
    EXPECT_EQ(b.output.outputBaseName, "_Title3");
    EXPECT_TRUE(b.checked);
    // A title without audio streams gets id 0 and no channels; it is still added and can still be
    // checked.
    EXPECT_EQ(b.choice.audioId, 0);
    EXPECT_EQ(b.choice.audioChannels, 0);
    EXPECT_EQ(list.at(2).choice.audioChannels, 1);
    EXPECT_TRUE(list.at(2).checked) << "equal longest titles are both checked";
    // Each title was probed from chapter 1, then opened from chapter 2.
    EXPECT_NE(
        probe.locators[0].find("Title=1,FromChapter=1,ToChapter=3,AudioID=129,SubtitleID=0,AudioChannels=2"),
        std::string::npos);
    // The second locator is for the same title, which shows that a refused chapter leads to the
    // next one, not to the next title.
    EXPECT_NE(probe.locators[1].find("Title=1,FromChapter=2,"), std::string::npos);
}

TEST(DVDImport, NoTitlesLeavesTheListAsItWas) {
    // With no titles in it, the library enumerates 0.
    FakeLibrary lib;
    SourceList list;
    auto file = SourceList::createItem();
    file->source.sourceName = "/tmp/a.mp4";
    list.append(std::move(file));
    // The list holds an ordinary file here, which an import would replace. At the end of the test
    // it holds only a DVD title, and the answer turns to false.
    EXPECT_TRUE(DvdImportAsksFirst(list));
    auto r = ImportDvdTitles(lib, "/dev/sr0", list);
    EXPECT_TRUE(r.noTitles);
    EXPECT_EQ(list.count(), 1);
    EXPECT_FALSE(list.dvdMode());
    EXPECT_EQ(std::string(kNoDvdTitlesMessage), "No DVD title(s) found. Maybe not a valid DVD.");

    // Cancelled before the second title: the first stays.
    lib.titles = {block(5, 1), block(6, 1), block(7, 1)};
    FakeProbe probe;
    DvdImportOptions opts;
    opts.probe = probe.prober();
    int asked = 0;
    // Answers false to the first question and true from the second on, so exactly one title gets
    // through.
    opts.cancelled = [&] { return ++asked > 1; };
    r = ImportDvdTitles(lib, "/dev/sr0", list, opts);
    EXPECT_TRUE(r.cancelled);
    // The one row is title 1: the file that was in the list is gone, and cancelling does not bring
    // it back.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).choice.titleNumber, 1);
    EXPECT_FALSE(DvdImportAsksFirst(list));
}

TEST(DVDImport, NamesPicturesAndEstimates) {
    struct NameCase {
        std::string label;
        int title;
        std::string name;
    };
    // Each character that is replaced gives one underscore of its own: the seven between x and y
    // become seven. Spaces stay, and an empty label leaves a name that starts with the underscore.
    for (const NameCase& c :
         {NameCase{"A/B:C", 1, "A_B_C_Title1"}, NameCase{"", 12, "_Title12"},
          NameCase{"x\\*?\"<>|y", 3, "x_______y_Title3"}, NameCase{"MY DISC", 2, "MY DISC_Title2"}})
        EXPECT_EQ(DvdOutputBaseName(c.label, c.title), c.name) << c.label;

    Image t = DrawTitleThumbnail(3, "01:02:03");
    ASSERT_EQ(t.width, 64);
    ASSERT_EQ(t.height, 49);
    // Gives the three bytes of a pixel last one first. Going through row(y) keeps the lambda free
    // of any assumption about how rows are packed.
    auto px = [&](int x, int y) {
        const uint8_t* p = t.row(y) + x * 3;
        return std::vector<int>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(px(0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(px(63, 48), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(px(5, 5), (std::vector<int>{200, 200, 200}));
    // The mirror image of (5, 5) in a picture of 64 x 49: 63 - 5 = 58 and 48 - 5 = 43.
    EXPECT_EQ(px(58, 43), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(px(8, 40), (std::vector<int>{0, 100, 0}));
    // Counts the pure white pixels with x from 11 to 58 and y from 11 to 31. A lower bound is
    // enough to show that text was drawn, without tying the test to exact glyph shapes.
    int white = 0;
    for (int y = 11; y < 32; ++y)
        for (int x = 11; x < 59; ++x)
            white += px(x, y) == std::vector<int>{255, 255, 255};
    EXPECT_GT(white, 60) << "the title and duration texts";
    // Only the title number differs between the two pictures, so it has to be part of what is
    // drawn.
    EXPECT_NE(DrawTitleThumbnail(4, "01:02:03").data, t.data);

    // The information text wins over a stream rate of 9000000 or more, and is capped.
    EXPECT_EQ(DvdSourceVideoBitRate("Duration: 00:00:06.000, start: 0.5, bitrate: 12000 kb/s\r\n", 9500000),
              7500000);
    // With no stream rate the text decides: 2154 kb/s x 1000 = 2154000, which is below the cap of
    // 7500000.
    EXPECT_EQ(DvdSourceVideoBitRate("Duration: 00:00:06.000, start: 0.5, bitrate: 2154 kb/s\r\n", 0),
              2154000);
    // A stream rate below 9000000 is kept, whatever the text says.
    EXPECT_EQ(DvdSourceVideoBitRate("Duration: 00:00:06.000, start: 0.5, bitrate: 2154 kb/s\r\n", 6000000),
              6000000);
}

TEST(DVDImport, ImportsAGeneratedDisc) {
    const auto& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    DVDPlugIn plugin;
    // The plugin has to be started before it can take FakeLibrary's place as the title library in
    // the imports below.
    ASSERT_TRUE(StartDVDPlugIn(plugin, test::ProgramDir()).ok()) << plugin.lastError();

    EXPECT_EQ(VolumeLabel(disc.iso), "CLIPMOTH_PAL");
    EXPECT_EQ(VolumeLabel(disc.folder), "");
    EXPECT_EQ(VolumeLabel(disc.folder + "VIDEO_TS/VIDEO_TS.IFO"), "") << "a file that is no image";
    EXPECT_EQ(VolumeLabel("/nonexistent.iso"), "");

    SourceList list;
    // withProfile() sets no probe, so the titles are opened by the import's own prober.
    auto r = ImportDvdTitles(plugin, disc.iso, list, withProfile());
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(r.label, "CLIPMOTH_PAL");
    // The aspect is kept as text with 14 decimals: 4:3 for the first two titles and 16:9 for the
    // third.
    const char* aspects[] = {"1.33333333333333", "1.33333333333333", "1.77777777777778"};
    const int chapters[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDVDItem& it = list.at(i);
        EXPECT_EQ(it.output.outputBaseName, "CLIPMOTH_PAL_Title" + std::to_string(i + 1));
        // Only title 1 starts checked, as the single longest title on the disc.
        EXPECT_EQ(it.checked, i == 0);
        EXPECT_TRUE(it.source.hasVideo);
        EXPECT_TRUE(it.source.hasAudio);
        EXPECT_EQ(it.choice.toChapter, chapters[i]);
        EXPECT_EQ(it.choice.audioId, 0x80);
        EXPECT_EQ(it.choice.audioChannels, 2);
        EXPECT_EQ(it.source.sourceFrameRate, 25);
        EXPECT_EQ(it.source.sourceAspectText, aspects[i]);
        EXPECT_EQ(it.source.sourceSampleRate, 48000);
        EXPECT_EQ(it.source.sourceChannels, 2);
        EXPECT_EQ(it.source.sourceAudioBitRate, 128000);
        // The measured rate depends on how the disc was encoded, so only a range is checked. Its
        // upper end is the cap of 7500000 tested above.
        EXPECT_GT(it.source.sourceVideoBitRate, 100000);
        EXPECT_LE(it.source.sourceVideoBitRate, 7500000);
        EXPECT_FALSE(it.texts.outputSizeText.empty());
    }
    EXPECT_EQ(list.at(0).source.durationUs, 6000000);
    EXPECT_EQ(list.at(0).texts.durationText, "00:00:06");

    // The main movie from the folder: the label is empty.
    DvdImportOptions main;
    main.allTitles = false;
    r = ImportDvdTitles(plugin, disc.folder, list, main);
    // Three rows become one: the new import replaces the titles of the one before.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).output.outputBaseName, "_Title1");

    // Broken sources leave the list alone.
    test::TempDir dir;
    fs::create_directory(dir.path() / "empty");
    const std::string cut = dir.file("cut.iso");
    fs::copy_file(disc.iso, cut);
    // Leaves the first 40 sectors of 2048 bytes, 81920 bytes in all. The cut is made on a copy
    // because the generated disc is shared.
    fs::resize_file(cut, 40 * 2048);
    for (const std::string& source : {dir.file("empty") + "/", cut}) {
        r = ImportDvdTitles(plugin, source, list);
        EXPECT_TRUE(r.noTitles) << source;
        // The one row is still the main movie imported above; a failed import neither adds to the
        // list nor empties it.
        EXPECT_EQ(list.count(), 1) << source;
    }
}

// The import off the owner's thread gives the list the import on it gives, asks the mode before
// the list changes, stops after the title in hand, and says nothing once it is destroyed.
TEST(DVDImport, OffTheOwnersThreadAsOnIt) {
    FakeLibrary lib;
    // All titles give four rows, 1, 3, 4 and 5, with title 2 unreadable. The main movie gives two
    // rows, titles 3 and 5, which tie at 3000 s.
    lib.titles = {block(100, 2), std::nullopt, block(3000, 5), block(20, 1), block(3000, 4)};
    media::EventQueue queue;
    // Runs the queued calls on this thread until done() holds, for at most 1000 waits of 10 ms,
    // about ten seconds. The last call of done() tells success from giving up.
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
            queue.waitAndRun(std::chrono::milliseconds(10));
        return done();
    };
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "every title" : "main movie");
        FakeProbe syncProbe, asyncProbe;
        SourceList expected;
        DvdImportOptions opts;
        opts.allTitles = all;
        opts.probe = syncProbe.prober();
        // The import on this thread is the reference. It ends before the other one starts, so the
        // two never use the library at the same time.
        const DvdImportResult want = ImportDvdTitles(lib, "/tmp/disc/", expected, opts);

        SourceList list;
        list.append(SourceList::createItem()); // a file the import replaces
        AsyncDvdImport import(queue.dispatcher());
        DvdImportEvents events;
        // Stays at -1 if the question is never asked, which differs from any real row count.
        int listAtQuestion = -1;
        events.chooseMode = [&](int count) {
            // The question gives the number of enumerated titles, so the unreadable one is
            // included.
            EXPECT_EQ(count, 5);
            listAtQuestion = list.count();
            return all;
        };
        std::vector<std::string> progress;
        events.progress = [&](int pos, int max, const std::string& text) {
            progress.push_back(std::to_string(pos) + "/" + std::to_string(max) + " " + text);
        };
        // The mark makes the names differ from the reference by exactly one "!", which shows that
        // the hook runs once for each item, after the name is set.
        events.prepareItem = [](TDVDItem& it) { it.output.outputName += "!"; };
        std::optional<DvdImportResult> got;
        events.onFinished = [&](const DvdImportResult& r) { got = r; };
        ASSERT_TRUE(import.start(lib, "/tmp/disc/", list, events, asyncProbe.prober()));
        EXPECT_FALSE(import.start(lib, "/tmp/disc/", list, events)) << "one import at a time";
        // Asserted because the lines below read through the optional, which is empty until
        // onFinished has run.
        ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(import.running());
        EXPECT_EQ(listAtQuestion, 1);
        EXPECT_EQ(got->titleCount, want.titleCount);
        EXPECT_EQ(got->added, want.added);
        EXPECT_EQ(got->unreadable, want.unreadable);
        EXPECT_FALSE(got->cancelled);
        // Compared only after the end, because the prober fills its vector away from this thread.
        // Equal vectors mean the same locators in the same order.
        EXPECT_EQ(asyncProbe.locators, syncProbe.locators);
        ASSERT_EQ(list.count(), expected.count());
        EXPECT_TRUE(list.dvdMode());
        EXPECT_EQ(list.currentIndex(), 0);
        for (int i = 0; i < list.count(); ++i) {
            EXPECT_EQ(list.at(i).choice.titleNumber, expected.at(i).choice.titleNumber);
            EXPECT_EQ(list.at(i).output.outputName, expected.at(i).output.outputName + "!");
            EXPECT_EQ(list.at(i).texts.sourceSizeText, expected.at(i).texts.sourceSizeText);
        }
        // There are five reports in both modes, one for each enumerated title; only the numbers in
        // them differ.
        EXPECT_EQ(progress.size(), 5u);
        EXPECT_EQ(progress.back(), all ? "4/5 Add: 4 / 5" : "1/1 Add: 1 / 1");
    }

    // Stopped while the first title is probed: that title is added, no other is read.
    std::atomic<bool> inHand{false}, release{false};
    // Atomic like the two flags, since the prober runs on another thread than the checks.
    std::atomic<int> probes{0};
    FakeProbe plain;
    const TitleProber opens = plain.prober();
    // A gate: it reports that a probe has begun and then holds it until the test sets release.
    // That lets the test act at a known moment, in the middle of a title.
    TitleProber slow = [&](const std::string& loc) {
        ++probes;
        inHand = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return opens(loc);
    };
    {
        SourceList list;
        AsyncDvdImport import(queue.dispatcher());
        std::optional<DvdImportResult> got;
        DvdImportEvents events;
        events.onFinished = [&](const DvdImportResult& r) { got = r; };
        ASSERT_TRUE(import.start(lib, "/tmp/disc/", list, events, slow));
        // Without this wait the stop could come before the first title is in hand, and the count
        // of one added title would not be certain.
        ASSERT_TRUE(runUntil([&] { return inHand.load(); }));
        import.stopAfterTitle();
        // Released only after the stop has been asked for; the other way round, the next title
        // could begin first.
        release = true;
        ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
        EXPECT_TRUE(got->cancelled);
        EXPECT_EQ(got->added, 1);
        EXPECT_EQ(list.count(), 1);
        EXPECT_EQ(probes.load(), 1);
    }

    // Destroyed while a title is probed: it waits for that probe, and nothing arrives afterwards.
    inHand = release = false;
    {
        // The list and the flag are declared outside the import's block, so both can still be
        // checked once the import is gone.
        SourceList list;
        bool called = false;
        std::thread releaser;
        {
            AsyncDvdImport import(queue.dispatcher());
            DvdImportEvents events;
            events.chooseMode = [&](int) { return true; };
            events.progress = [&](int, int, const std::string&) { called = true; };
            events.onFinished = [&](const DvdImportResult&) { called = true; };
            ASSERT_TRUE(import.start(lib, "/tmp/disc/", list, events, slow));
            ASSERT_TRUE(runUntil([&] { return inHand.load(); }));
            // Progress may have been reported while the test waited for the probe. Resetting the
            // flag leaves only the calls that come from here on.
            called = false;
            // The import's destructor waits for the probe and blocks this thread, so another
            // thread has to open the gate. The 20 ms give the destructor time to begin first.
            releaser = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                release = true;
            });
        }
        // The thread has to be joined before its object is destroyed. It is declared outside the
        // inner block so that it is still running during the import's destructor.
        releaser.join();
        queue.runPending();
        EXPECT_FALSE(called);
        // The title that was in hand when the import was destroyed is not appended either.
        EXPECT_EQ(list.count(), 0);
    }

    // No titles: nothing changes, and the result still comes as a call.
    FakeLibrary none;
    SourceList list;
    list.append(SourceList::createItem());
    // The library and the list are declared before the import, so they are still there when its
    // destructor runs.
    AsyncDvdImport import(queue.dispatcher());
    std::optional<DvdImportResult> got;
    DvdImportEvents events;
    bool asked = false;
    // The assignment is also the answer, true; asked stays false only if the question never comes.
    events.chooseMode = [&](int) { return asked = true; };
    events.onFinished = [&](const DvdImportResult& r) { got = r; };
    ASSERT_TRUE(import.start(none, "/nowhere", list, events));
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->noTitles);
    EXPECT_FALSE(asked);
    // The row from before the import is kept, and the list does not switch to DVD mode.
    EXPECT_EQ(list.count(), 1);
    EXPECT_FALSE(list.dvdMode());
}

} // namespace
} // namespace clipmoth::sources
