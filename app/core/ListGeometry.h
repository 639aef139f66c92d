#pragma once
// The source list view without its widget: rows of 118 pixels, at most seven painted, a scroll
// position in pixels, the check box hot zone, and what a press, release, double click or key
// does to the list. The view forwards events here and paints what the list holds.
// Thread: the interface thread.
#include "sources/DVDItem.h"

#include <string>

namespace clipmoth::app {

namespace listgeo {
constexpr int kRowHeight = 118;
constexpr int kViewWidth = 549;      // PaintBox1
constexpr int kViewHeight = 276;     // PaintBox1
constexpr int kScrollViewport = 275; // ScrollBox1's height: the visible part of Panel_temp
constexpr int kScrollThreshold = 274;
constexpr int kMaxRowsPainted = 7;
constexpr int kWheelStep = 30;
} // namespace listgeo

// The scroll box and the height of the panel inside it that stands for the whole list.
struct ListScroll {
    bool visible = false;
    int panelHeight = listgeo::kViewHeight;
    int maximum = 0; // the largest scroll position
};
ListScroll ScrollFor(int itemCount);

// The rows a paint draws at scroll position s: the first row, its y, how many.
struct PaintedRows {
    int first = 0;
    int firstY = 0;
    int count = 0;
};
PaintedRows RowsToPaint(int itemCount, int scroll);

// The position after one wheel turn: forward (delta > 0) up by 30 pixels, else down by 30,
// kept within 0..maximum.
int WheelScroll(int scroll, int delta, int maximum);

// The row under a point of the view's content y (view y + scroll); -1 above the list.
int RowAtContentY(int contentY);
// The check box hot zone: x 17..51 and row y 37..71 (row y = content y - row top).
bool InCheckZone(int x, int contentY);

// What a sighted person reads in a row, for a screen reader: "Item 2, checked, source
// clip.mp4, 00:01:30, 12.5 MB, output clip_Output_2.mp4, 45%, Elapsed time: ...". DVD lists
// say "Title"; a row not converted yet has no percent; the status text comes last when shown.
std::string RowAccessibleName(const sources::TDVDItem& item, int position, bool dvdMode);

enum class MouseButton { Left, Right, Middle };

// What the view must do after an event.
struct ListReaction {
    bool repaint = false;
    bool currentChanged = false; // the current item changed (or was chosen again)
    bool markToggled = false;    // RUN_Button is enabled
    bool openMenu = false;       // the list menu at the release point
};

class SourceListController {
public:
    explicit SourceListController(sources::SourceList& list) : m_list(list) {}

    // While a conversion runs the list only displays: no selection, no mark, no menu.
    void setConverting(bool v) { m_converting = v; }
    bool converting() const { return m_converting; }

    int scroll() const { return m_scroll; }
    void setScroll(int s) { m_scroll = s; }
    ListScroll scrollBox() const { return ScrollFor(m_list.count()); }

    // Pointer at view point (x, y): true when it shows the hand (over a row's check box).
    bool move(int x, int y);
    bool handCursor() const { return m_hand; }

    ListReaction press(int x, int y, MouseButton button);
    ListReaction release(int x, int y, MouseButton button);
    ListReaction doubleClick(int x, int y);
    // Forward (delta > 0) or backward; repaint when the position moved.
    ListReaction wheel(int delta);

    // Keyboard: move the current item by one row (scrolling it into view), toggle its mark.
    ListReaction step(int rows);
    ListReaction toggleCurrent();
    // Scrolls so that row i lies fully in view.
    void scrollIntoView(int row);

private:
    int rowAt(int y) const;

    sources::SourceList& m_list;
    bool m_converting = false;
    bool m_hand = false;
    int m_scroll = 0;
};

} // namespace clipmoth::app
