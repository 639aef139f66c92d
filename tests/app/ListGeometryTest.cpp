#include "app/core/ListGeometry.h"

#include <gtest/gtest.h>

namespace clipmoth::app {
namespace {

using sources::SourceList;

SourceList listOf(int n) {
    SourceList list;
    for (int i = 0; i < n; ++i)
        list.append(SourceList::createItem());
    return list;
}

TEST(ListGeometry, ScrollBoxAndPaintedRows) {
    struct Case {
        int items, scroll;
        bool visible;
        int panel, first, firstY, count;
    };
    const Case cases[] = {
        {0, 0, false, 276, 0, 0, 0},  {2, 0, false, 276, 0, 0, 2},
        {3, 0, true, 354, 0, 0, 3},   {3, 130, true, 354, 1, -12, 2},
        {20, 0, true, 2360, 0, 0, 7}, {20, 2360 - 275, true, 2360, 17, -79, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items at " << c.scroll);
        const ListScroll s = ScrollFor(c.items);
        EXPECT_EQ(s.visible, c.visible);
        EXPECT_EQ(s.panelHeight, c.panel);
        const PaintedRows r = RowsToPaint(c.items, c.scroll);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.firstY, c.firstY);
        EXPECT_EQ(r.count, c.count);
    }
}

TEST(ListGeometry, WheelStaysWithinTheList) {
    EXPECT_EQ(WheelScroll(0, 120, 79), 0);   // forward at the top stays at the top
    EXPECT_EQ(WheelScroll(60, 120, 79), 30); // forward: up by 30
    EXPECT_EQ(WheelScroll(60, -120, 79), 79);
    EXPECT_EQ(WheelScroll(0, -120, 79), 30);
}

TEST(ListGeometry, CheckBoxHotZoneBoundsAreExclusive) {
    EXPECT_TRUE(InCheckZone(17, 37));
    EXPECT_TRUE(InCheckZone(51, 71));
    EXPECT_FALSE(InCheckZone(16, 50));
    EXPECT_FALSE(InCheckZone(52, 50));
    EXPECT_FALSE(InCheckZone(20, 36));
    EXPECT_FALSE(InCheckZone(20, 72));
    EXPECT_TRUE(InCheckZone(20, 118 + 40)); // second row
}

// A click is a press then a release at the same point.
ListReaction click(SourceListController& c, int x, int y, MouseButton b = MouseButton::Left) {
    c.move(x, y);
    c.press(x, y, b);
    return c.release(x, y, b);
}

TEST(ListGeometry, ClicksSelectAndToggleMarks) {
    SourceList list = listOf(3);
    SourceListController c(list);

    click(c, 60, 118 + 50); // outside the box: selects row 1 only
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_FALSE(list.at(1).checked);

    for (int y = 38; y <= 70; y += 16) {
        const bool before = list.at(0).checked;
        const ListReaction r = click(c, 20, y);
        EXPECT_EQ(list.currentIndex(), 0);
        EXPECT_NE(list.at(0).checked, before) << "y " << y;
        EXPECT_TRUE(r.markToggled);
    }

    // Scrolled by 130: view y 30 is content y 160, row 1's box.
    c.setScroll(130);
    click(c, 20, 30);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_TRUE(list.at(1).checked);
    c.setScroll(0);

    // Right button: selects, and the menu opens at the release.
    EXPECT_TRUE(click(c, 200, 2 * 118 + 5, MouseButton::Right).openMenu);
    EXPECT_EQ(list.currentIndex(), 2);
}

TEST(ListGeometry, DoubleClicks) {
    SourceList list = listOf(2);
    SourceListController c(list);

    // On the check box: release, double click, release: three toggles, the mark ends changed.
    click(c, 20, 50);
    c.doubleClick(20, 50);
    c.release(20, 50, MouseButton::Left);
    EXPECT_TRUE(list.at(0).checked);

    // Elsewhere on a row: one toggle.
    click(c, 300, 118 + 10);
    c.doubleClick(300, 118 + 10);
    c.release(300, 118 + 10, MouseButton::Left);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_TRUE(list.at(1).checked);

    // Below the last row: nothing changes.
    c.doubleClick(300, 2 * 118 + 10);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_TRUE(list.at(0).checked);
    EXPECT_TRUE(list.at(1).checked);
    click(c, 20, 2 * 118 + 50);
    EXPECT_EQ(list.currentIndex(), 1);
}

TEST(ListGeometry, DuringAConversionTheListOnlyDisplays) {
    SourceList list = listOf(3);
    list.setCurrentIndex(0);
    SourceListController c(list);
    c.setConverting(true);
    EXPECT_FALSE(click(c, 20, 118 + 50).markToggled);
    EXPECT_FALSE(click(c, 200, 118 + 50, MouseButton::Right).openMenu);
    c.doubleClick(200, 2 * 118 + 5);
    c.step(1);
    c.toggleCurrent();
    EXPECT_EQ(list.currentIndex(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list.at(i).checked);
    EXPECT_TRUE(c.wheel(-120).repaint); // scrolling still works
}

TEST(ListGeometry, KeyboardMovesTheCurrentItemIntoView) {
    SourceList list = listOf(5);
    SourceListController c(list);
    EXPECT_TRUE(c.step(1).currentChanged); // no current item: the first
    EXPECT_EQ(list.currentIndex(), 0);
    c.step(1);
    c.step(1);
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_EQ(c.scroll(), 3 * 118 - 275);
    c.step(10);
    EXPECT_EQ(list.currentIndex(), 4);
    EXPECT_EQ(c.scroll(), 5 * 118 - 275);
    c.step(-10);
    EXPECT_EQ(c.scroll(), 0);
    c.toggleCurrent();
    EXPECT_TRUE(list.at(0).checked);
}

// A screen reader hears what a sighted person reads in the row.
TEST(ListGeometry, RowAccessibleNameSaysWhatTheRowShows) {
    sources::TDVDItem file;
    file.source.sourceName = "/home/me/Videos/holiday part one.mp4";
    file.texts.durationText = "00:01:30";
    file.texts.sourceSizeText = "12.5 MB";
    file.output.outputBaseName = "holiday part one_Output_1";
    file.output.outputExt = ".mp4";
    file.checked = true;
    sources::TDVDItem running = file;
    running.checked = false;
    running.job.progressPercent = 45;
    running.job.statusText = "Elapsed time: 00:00:03   Remaining time: 00:00:04";
    sources::TDVDItem title;
    title.output.outputName = "Title_3";
    title.output.outputBaseName = "Title_3_Output_1";
    title.output.outputExt = ".avi";
    const struct {
        const sources::TDVDItem* item;
        int position;
        bool dvd;
        const char* name;
    } cases[] = {
        {&file, 0, false,
         "Item 1, checked, source holiday part one.mp4, 00:01:30, 12.5 MB, output holiday part one_Output_1.mp4"},
        {&running, 1, false,
         "Item 2, not checked, source holiday part one.mp4, 00:01:30, 12.5 MB, output holiday part "
         "one_Output_1.mp4, 45%, Elapsed time: 00:00:03   Remaining time: 00:00:04"},
        {&title, 2, true, "Title 3, not checked, source Title_3, output Title_3_Output_1.avi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowAccessibleName(*c.item, c.position, c.dvd), c.name);
}

} // namespace
} // namespace clipmoth::app
