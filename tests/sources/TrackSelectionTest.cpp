// The subtitle and audio lists of an item and what a choice stores.
#include "sources/TrackSelection.h"

#include "media/DvdLocator.h"
#include "sources/DVDPlugIn.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

namespace clipmoth::sources {
namespace {

using Strings = std::vector<std::string>;

// Builds a title in memory, so the list tests need no disc. Audio tuples hold stream id, channel
// count and language; subtitle pairs hold id and language. The first audio track becomes the
// starting choice at list position 1, because position 0 is the "Disable" row. With no audio the
// id is 0 but the position is still 1.
std::unique_ptr<TDVDItem> title(std::vector<std::tuple<int, int, std::string>> audio,
                                std::vector<std::pair<int, std::string>> subs) {
    auto item = SourceList::createItem();
    TitleBlock& b = item->titleBlock;
    b.setAudioCount(static_cast<int>(audio.size()));
    for (size_t i = 0; i < audio.size(); ++i) {
        b.setAudioStreamId(static_cast<int>(i), std::get<0>(audio[i]));
        b.setAudioChannels(static_cast<int>(i), std::get<1>(audio[i]));
        b.setAudioLanguage(static_cast<int>(i), std::get<2>(audio[i]));
    }
    b.setSubtitleCount(static_cast<int>(subs.size()));
    for (size_t i = 0; i < subs.size(); ++i) {
        b.setSubtitleStreamId(static_cast<int>(i), subs[i].first);
        b.setSubtitleLanguage(static_cast<int>(i), subs[i].second);
    }
    item->choice.audioId = audio.empty() ? 0 : std::get<0>(audio[0]);
    item->choice.audioListPos = 1;
    return item;
}

TEST(TrackSelection, ListTexts) {
    auto none = title({}, {});
    TrackLists t = DvdTrackLists(*none, false);
    EXPECT_EQ(t.subtitles, Strings{"N/A"});
    EXPECT_EQ(t.subtitleSelection, 0);
    EXPECT_EQ(t.audio, Strings{"N/A"});
    // The helper left audioListPos at 1, so -1 has to come from the title having no audio tracks,
    // not from the stored position.
    EXPECT_EQ(t.audioSelection, -1) << "nothing selected";

    auto two = title({{0x80, 6, "???"}, {0x81, 2, "???"}}, {{0x20, "English"}, {0x3F, "???"}});
    t = DvdTrackLists(*two, false);
    EXPECT_EQ(t.audio, (Strings{"Disable", "Unknown[0x80]", "Unknown[0x81]"}));
    EXPECT_EQ(t.audioSelection, 1);
    EXPECT_EQ(t.subtitles, (Strings{"Disable", "English[0x20]", "Unknown[0x3F]"}));
    EXPECT_EQ(t.subtitleSelection, 0);

    // On coming back to an item its own choice is shown.
    two->choice.audioListPos = 2;
    two->choice.subtitleListPos = 1;
    two->choice.deinterlace = true;
    t = DvdTrackLists(*two, true);
    EXPECT_EQ(t.audioSelection, 2);
    EXPECT_EQ(t.subtitleSelection, 1);
    EXPECT_TRUE(t.deinterlace);

    // Position 1 means something else here: it is "English[0x20]" in the title's list but
    // "Disable" in the file list, whose row 0 is "Keep original".
    two->choice.subtitleListPos = 1;
    t = FileTrackLists(two.get());
    EXPECT_EQ(t.subtitles, (Strings{"Keep original", "Disable"}));
    EXPECT_EQ(t.subtitleSelection, 1);
    EXPECT_TRUE(t.audio.empty());
    EXPECT_FALSE(t.audioEnabled);
    EXPECT_FALSE(t.deinterlaceEnabled);
    EXPECT_EQ(FileTrackLists(nullptr).subtitleSelection, 0);

    // The explicit length 5 keeps the zero byte and the "xx" after it in the string; the text must
    // end at that zero, and the id is written with upper-case hex digits.
    EXPECT_EQ(TrackText(std::string("Fr\0xx", 5), 0xa1), "Fr[0xA1]");
}

TEST(TrackSelection, ChangesStoreTheChoice) {
    SourceList list;
    list.append(title({{0x80, 6, "English"}, {0x81, 1, "German"}, {0xC0, 2, "French"}},
                      {{0x20, "English"}, {0x22, "German"}}));
    list.setDvdMode(true);
    list.setCurrentIndex(0);
    // A reference into the list, so the checks below see what each change call writes to the item.
    TDVDItem& it = list.at(0);
    // The first flag marks a programmatic change and the third a stopped preview. With the third
    // false, a new subtitle or audio track in DVD mode asks for a re-open.
    const TrackContext stopped{false, true, true};
    const TrackContext playing{false, true, false};

    // List positions are one ahead of the track index because of "Disable": position 2 is track
    // index 1, id 0x22.
    EXPECT_EQ(SubtitleChanged(list, 2, stopped), TrackChange::Stored);
    EXPECT_EQ(it.choice.subtitleId, 0x22);
    EXPECT_EQ(it.choice.subtitleListPos, 2);
    EXPECT_EQ(SubtitleChanged(list, 0, playing), TrackChange::ReopenPreview);
    EXPECT_EQ(it.choice.subtitleId, 0) << "Disable";

    EXPECT_EQ(AudioChanged(list, 2, stopped), TrackChange::Stored);
    EXPECT_EQ(it.choice.audioId, 0x81);
    EXPECT_EQ(it.choice.audioChannels, 1) << "mono stays mono";
    EXPECT_EQ(AudioChanged(list, 1, playing), TrackChange::ReopenPreview);
    EXPECT_EQ(it.choice.audioId, 0x80);
    EXPECT_EQ(it.choice.audioChannels, 2) << "six channels are mixed to two";
    EXPECT_EQ(AudioChanged(list, 3, stopped), TrackChange::Stored);
    EXPECT_EQ(it.choice.audioId, 0xC0);
    EXPECT_EQ(AudioChanged(list, 0, stopped), TrackChange::Stored);
    EXPECT_EQ(it.choice.audioId, 0);
    EXPECT_EQ(it.choice.audioChannels, 0) << "Disable converts without sound";
    EXPECT_EQ(it.choice.audioListPos, 0);
    // The locator carries the choice.
    auto loc = ItemLocator(it, "/dev/sr0", 1);
    EXPECT_EQ(loc.audioId, 0);
    EXPECT_EQ(loc.subtitleId, 0);

    EXPECT_EQ(DeinterlaceChanged(list, true, playing), TrackChange::Stored) << "never a re-open";
    EXPECT_TRUE(it.choice.deinterlace);

    // Programmatic changes, an empty list or a current index outside: nothing.
    const TDVDItem before = it;
    // The third flag is false, so without the first flag this call would ask for a re-open.
    EXPECT_EQ(SubtitleChanged(list, 1, {true, true, false}), TrackChange::Ignored);
    EXPECT_EQ(AudioChanged(list, 2, {true, true, false}), TrackChange::Ignored);
    EXPECT_EQ(DeinterlaceChanged(list, false, {true, true, false}), TrackChange::Ignored);
    // The list holds one item, so index 5 points past its end.
    list.setCurrentIndex(5);
    EXPECT_EQ(AudioChanged(list, 2, stopped), TrackChange::Ignored);
    // The earlier state is a copy; a second reference would compare the item with itself.
    EXPECT_EQ(it.choice.audioListPos, before.choice.audioListPos);
    EXPECT_EQ(it.choice.subtitleId, before.choice.subtitleId);
    EXPECT_TRUE(it.choice.deinterlace);

    // File mode: only the position is stored.
    list.setCurrentIndex(0);
    list.setDvdMode(false);
    EXPECT_EQ(SubtitleChanged(list, 1, {false, false, false}), TrackChange::Stored);
    EXPECT_EQ(it.choice.subtitleListPos, 1);
    // In DVD mode position 1 would store 0x20; here the id keeps the 0 that "Disable" left.
    EXPECT_EQ(it.choice.subtitleId, 0);
}

// Runs the same list building on titles read through the plug-in from a generated disc. The steps
// before the reads are asserted, since the later checks mean nothing if the disc, the start or the
// title count fails.
TEST(TrackSelection, ListsOfAGeneratedDisc) {
    const auto& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    DVDPlugIn plugin;
    ASSERT_TRUE(StartDVDPlugIn(plugin, test::ProgramDir()).ok());
    ASSERT_EQ(plugin.EnumDVDTitles(disc.iso), 3);
    TDVDItem item;
    ASSERT_TRUE(plugin.ReadDVDTitle(0, item));
    TrackLists t = DvdTrackLists(item, false);
    EXPECT_EQ(t.subtitles, (Strings{"Disable", "English[0x20]"}));
    EXPECT_EQ(t.audio, (Strings{"Disable", "English[0x80]", "German[0x81]"}));
    // Title indexes count from 0, so 2 is the last of three. The item is reused, so "N/A" also
    // shows that the first title's subtitles do not linger.
    ASSERT_TRUE(plugin.ReadDVDTitle(2, item));
    t = DvdTrackLists(item, false);
    EXPECT_EQ(t.subtitles, Strings{"N/A"});
    EXPECT_EQ(t.audio, (Strings{"Disable", "French[0x80]"}));
}

} // namespace
} // namespace clipmoth::sources
