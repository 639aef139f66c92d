/*
 * Checks the byte layout of TitleBlock and the rules SourceList keeps for its rows, current index,
 * ids and observers, without a disc or media file. The layout test sets fields as raw bytes or
 * through setters and reads most of them back from the other side, so a moved field shows even
 * where setter and getter agree. The list tests fill a SourceList with items from createItem,
 * apply a change and compare the outcome, with the edge cases kept in tables. Recorder turns each
 * notification into a line of text, so a missing, extra or misplaced one fails the comparison.
 */
#include "sources/DVDItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace clipmoth::sources {
namespace {

// Copies the bytes because an offset need not be aligned for T, and reading through a cast pointer
// would be undefined. The caller keeps off + sizeof(T) within the block.
template <typename T> T rawAt(const TitleBlock& b, size_t off) {
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

TEST(TitleBlock, FieldsLiveAtTheirLittleEndianOffsets) {
    TitleBlock b;
    // The low byte comes first: 0xD0 + 0x02 x 256 = 208 + 512 = 720.
    const uint8_t widthBytes[4] = {0xD0, 0x02, 0x00, 0x00}; // 720
    std::memcpy(b.data() + 16, widthBytes, 4);
    const uint8_t heightBytes[4] = {0x40, 0x02, 0x00, 0x00}; // 576
    std::memcpy(b.data() + 20, heightBytes, 4);
    const uint8_t aspect[4] = {0x01, 0, 0, 0};
    std::memcpy(b.data() + 28, aspect, 4);
    const double seconds = 5423.5;
    // Copies the double in the machine's own byte order, so this fits the layout on a
    // little-endian machine.
    std::memcpy(b.data() + 0, &seconds, 8);
    const uint8_t chapters[4] = {0x1C, 0, 0, 0};
    std::memcpy(b.data() + 3144, chapters, 4);
    EXPECT_EQ(b.pictureWidth(), 720);
    EXPECT_EQ(b.pictureHeight(), 576);
    EXPECT_EQ(b.aspectCode(), 1);
    EXPECT_DOUBLE_EQ(b.titleDuration(), 5423.5);
    EXPECT_EQ(b.chapterCount(), 28);

    // Audio entries: 84 bytes apart from 36; id at +4, channels at +12, language at +20.
    b.setAudioCount(8);
    for (int i = 0; i < TitleBlock::kMaxAudio; ++i) {
        // The last entry starts at 36 + 84 x 7 = 624 and ends at 708, exactly where the subtitle
        // count begins.
        const size_t base = 36 + 84 * static_cast<size_t>(i);
        b.setAudioStreamId(i, 0x80 + i);
        b.setAudioChannels(i, 2 + i);
        b.setAudioLanguage(i, i == 7 ? "???" : "en");
        EXPECT_EQ(rawAt<int32_t>(b, base + 4), 0x80 + i);
        EXPECT_EQ(rawAt<int32_t>(b, base + 12), 2 + i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + base + 20)), i == 7 ? "???" : "en");
    }
    // The count is read only after all eight entries are written, so an entry that reached back
    // over it would show here.
    EXPECT_EQ(rawAt<int32_t>(b, 32), 8);
    // Subtitle entries: 76 bytes apart from 712; id at +4, language at +12.
    b.setSubtitleCount(32);
    for (int i = 0; i < TitleBlock::kMaxSubtitles; ++i) {
        const size_t base = 712 + 76 * static_cast<size_t>(i);
        b.setSubtitleStreamId(i, 0x20 + i);
        b.setSubtitleLanguage(i, "fr");
        EXPECT_EQ(rawAt<int32_t>(b, base + 4), 0x20 + i);
        EXPECT_EQ(b.subtitleLanguage(i), "fr");
    }
    EXPECT_EQ(rawAt<int32_t>(b, 708), 32);
    // The last subtitle entry ends before the chapter count.
    EXPECT_LE(712 + 76 * 32, 3144);
    // Read again after all the subtitle writes, to show that they changed neither the chapter
    // count behind them nor the audio entries before them.
    EXPECT_EQ(b.chapterCount(), 28);
    EXPECT_EQ(b.audioStreamId(0), 0x80);
}

TEST(TitleBlock, LanguageTextIsNulPaddedAndBounded) {
    TitleBlock b;
    // A text that is too long is cut to leave room for the closing zero byte.
    b.setAudioLanguage(0, std::string(100, 'x'));
    EXPECT_EQ(b.audioLanguage(0).size(), TitleBlock::kLanguageBytes - 1);
    EXPECT_EQ(b.audioStreamId(1), 0); // the next entry is untouched
    b.setAudioLanguage(0, "de");
    EXPECT_EQ(b.audioLanguage(0), "de");
    // The language of entry 0 starts at 36 + 20 = 56, so byte 58 is the first after "de". It held
    // an x from the long text and has to be zero now.
    EXPECT_EQ(b.data()[36 + 20 + 2], 0);
}

TEST(TDVDItem, NewItemIsZeroFilled) {
    auto item = SourceList::createItem();
    for (size_t i = 0; i < TitleBlock::kSize; ++i)
        ASSERT_EQ(item->titleBlock.data()[i], 0) << i;
    EXPECT_TRUE(item->source.sourceName.empty());
    EXPECT_EQ(item->job.progressPercent, 0);
    EXPECT_FALSE(item->checked);
    EXPECT_TRUE(item->texts.thumbnail.empty());
    EXPECT_FALSE(item->effects.anyEffect());
    // A negative value counts as an effect too; the test is for anything other than zero.
    item->effects.red = -3;
    EXPECT_TRUE(item->effects.anyEffect());
}

std::unique_ptr<TDVDItem> named(const std::string& name) {
    auto it = SourceList::createItem();
    it->source.sourceName = name;
    return it;
}

TEST(SourceList, RemovalRules) {
    // The index is set before the removal, and a row is removed only if the index points at one.
    // Afterwards it stays where it is, unless that was the last row; then it steps back by one.
    struct Case {
        int count;
        int current;
        bool removed;
        int countAfter;
        int currentAfter;
    } cases[] = {
        {3, 2, true, 2, 1},    // deleting the last of three makes position 1 current
        {3, 0, true, 2, 0},    // the next item moves up under the index
        {1, 0, true, 0, -1},   // deleting the only item leaves -1
        {3, -1, false, 3, -1}, // nothing current: list unchanged
        {2, 5, false, 2, 5},   // stale index: unchanged
    };
    for (const auto& c : cases) {
        SourceList list;
        for (int i = 0; i < c.count; ++i)
            list.append(named("f" + std::to_string(i)));
        // The index is stored as given, even 5 for a list of two rows; the stale case depends on
        // that.
        list.setCurrentIndex(c.current);
        EXPECT_EQ(list.removeCurrent(), c.removed);
        EXPECT_EQ(list.count(), c.countAfter);
        EXPECT_EQ(list.currentIndex(), c.currentAfter);
    }
}

TEST(SourceList, ClearKeepsIndexAndDvdModeAndMarksToggle) {
    SourceList list;
    list.append(named("a"));
    list.append(named("b"));
    list.setDvdMode(true);
    list.setCurrentIndex(1);
    list.markAll(true);
    EXPECT_TRUE(list.at(0).checked && list.at(1).checked);
    list.toggleChecked(0);
    EXPECT_FALSE(list.at(0).checked);
    list.toggleChecked(9); // outside: ignored
    EXPECT_TRUE(list.containsSource("b"));
    // Names are compared with regard to case.
    EXPECT_FALSE(list.containsSource("B"));
    list.clear();
    EXPECT_EQ(list.count(), 0);
    // clear() leaves the index at 1 with no row behind it, so current() gives null; callers have
    // to test the pointer and not the index.
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_TRUE(list.dvdMode());
}

// Writes down every notification as a short line.
class Recorder : public SourceListObserver {
public:
    std::vector<std::string> heard;
    void rowsInserted(int first, int count) override { add("insert", first, count); }
    void rowsRemoved(int first, int count) override { add("remove", first, count); }
    // The second number differs by kind: "remove 0 3" means three rows from row 0, while "change 0
    // 2" means rows 0 to 2 inclusive.
    void rowsChanged(int first, int last) override { add("change", first, last); }
    void currentChanged(int current, int previous) override { add("current", current, previous); }

private:
    void add(const char* what, int a, int b) {
        heard.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

// Each change tells the observers what it changed, and only that; ids stay with their items.
TEST(SourceList, ObserversHearInsertRemoveChangeAndCurrent) {
    // The edge cases fix what is not sent: nothing for a row outside the list, an index set to its
    // old value or a second clear. A range that runs past the end is cut to the last row, so 1 to
    // 9 is heard as 1 to 2. When the current last row goes, the removal is heard before the new
    // index.
    struct Case {
        const char* what;
        std::function<void(SourceList&)> act; // on a list of three items, current index 2
        std::vector<std::string> heard;
    } cases[] = {
        {"append", [](SourceList& l) { l.append(SourceList::createItem()); }, {"insert 3 1"}},
        {"remove a middle row", [](SourceList& l) { l.removeAt(1); }, {"remove 1 1"}},
        {"remove outside", [](SourceList& l) { l.removeAt(3); }, {}},
        {"remove the current last row",
         [](SourceList& l) { l.removeCurrent(); },
         {"remove 2 1", "current 1 2"}},
        {"clear", [](SourceList& l) { l.clear(); }, {"remove 0 3"}},
        {"clear again", [](SourceList& l) { l.clear(), l.clear(); }, {"remove 0 3"}},
        {"toggle", [](SourceList& l) { l.toggleChecked(1); }, {"change 1 1"}},
        {"mark all", [](SourceList& l) { l.markAll(true); }, {"change 0 2"}},
        {"set current", [](SourceList& l) { l.setCurrentIndex(0); }, {"current 0 2"}},
        {"same current", [](SourceList& l) { l.setCurrentIndex(2); }, {}},
        {"a writer's change", [](SourceList& l) { l.notifyChanged(1, 9); }, {"change 1 2"}},
        {"nothing to change", [](SourceList& l) { l.notifyChanged(3); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SourceList list;
        for (int i = 0; i < 3; ++i)
            list.append(SourceList::createItem());
        // Set before the observer is added, so that building the list leaves nothing in the
        // record.
        list.setCurrentIndex(2);
        Recorder r;
        list.addObserver(&r);
        c.act(list);
        EXPECT_EQ(r.heard, c.heard);
        list.removeObserver(&r);
        list.append(SourceList::createItem());
        EXPECT_EQ(r.heard, c.heard) << "a removed observer hears nothing";
    }
}

TEST(SourceList, ItemsKeepTheirIdsAcrossRemovals) {
    SourceList list;
    std::vector<ItemId> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(list.append(SourceList::createItem()).id);
    // No item gets the id 0, which is why looking up 0 at the end finds nothing.
    EXPECT_NE(ids[0], 0u);
    EXPECT_NE(ids[0], ids[1]);
    list.removeAt(0);
    EXPECT_EQ(list.indexOf(ids[0]), -1);
    EXPECT_EQ(list.find(ids[0]), nullptr);
    // The third item has moved up from row 2 to row 1, and its id still leads to it. Code that
    // holds on to an item across removals should keep the id, not the row.
    EXPECT_EQ(list.indexOf(ids[2]), 1);
    EXPECT_EQ(list.find(ids[2]), &list.at(1));
    list.clear();
    const ItemId next = list.append(SourceList::createItem()).id;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), next), 0) << "an id is never given out twice";
    EXPECT_EQ(list.indexOf(0), -1);
}

} // namespace
} // namespace clipmoth::sources
