/*
 * Turns pixel positions into rows, and pointer, wheel and key events into changes of the source
 * list. The free functions are plain arithmetic on the listgeo constants; the controller adds the
 * scroll position, the hand flag and the converting flag, which its handlers share. View y plus
 * m_scroll gives the content y, and dividing that by the row height gives the row. Handlers change
 * the list at once and return a ListReaction, from which the view learns what to repaint or
 * update.
 */
#include "app/core/ListGeometry.h"

#include <algorithm>

namespace clipmoth::app {

using namespace listgeo;

std::string RowAccessibleName(const sources::TDVDItem& item, int position, bool dvdMode) {
    std::string source = item.source.sourceName;
    if (dvdMode) {
        source = item.output.outputName;
    } else if (const size_t slash = source.find_last_of('/'); slash != std::string::npos) {
        source = source.substr(slash + 1);
    }
    std::string s = (dvdMode ? "Title " : "Item ") + std::to_string(position + 1);
    s += item.checked ? ", checked" : ", not checked";
    s += ", source " + source;
    if (!item.texts.durationText.empty()) s += ", " + item.texts.durationText;
    if (!item.texts.sourceSizeText.empty()) s += ", " + item.texts.sourceSizeText;
    s += ", output " + item.output.outputBaseName + item.output.outputExt;
    if (item.job.progressPercent > 0) s += ", " + std::to_string(item.job.progressPercent) + "%";
    if (!item.job.statusText.empty()) s += ", " + item.job.statusText;
    return s;
}

// Three rows need 354 pixels, more than the threshold of 274, so the bar shows and the maximum is
// 354 - 275 = 79.
ListScroll ScrollFor(int itemCount) {
    ListScroll s;
    const int full = itemCount * kRowHeight;
    if (full > kScrollThreshold) {
        s.visible = true;
        s.panelHeight = full;
    }
    s.maximum = std::max(0, s.panelHeight - kScrollViewport);
    return s;
}

PaintedRows RowsToPaint(int itemCount, int scroll) {
    PaintedRows r;
    if (itemCount <= 0) return r;
    scroll = std::max(0, scroll);
    r.first = scroll / kRowHeight;
    // A row cut off at the top starts above the view: scroll 130 gives row 1 at y -12.
    r.firstY = -(scroll % kRowHeight);
    // A scroll position past the last row makes the difference negative, which the clamp turns
    // into no rows.
    r.count = std::clamp(itemCount - r.first, 0, kMaxRowsPainted);
    return r;
}

int WheelScroll(int scroll, int delta, int maximum) {
    const int next = delta > 0 ? scroll - kWheelStep : scroll + kWheelStep;
    return std::clamp(next, 0, std::max(0, maximum));
}

int RowAtContentY(int contentY) {
    // Division rounds toward zero, so without the test a y of -1 would count as row 0.
    return contentY < 0 ? -1 : contentY / kRowHeight;
}

bool InCheckZone(int x, int contentY) {
    if (contentY < 0) return false;
    const int rowY = contentY % kRowHeight;
    return x > 16 && x < 52 && rowY > 36 && rowY < 72;
}

int SourceListController::rowAt(int y) const {
    const int row = RowAtContentY(y + m_scroll);
    return row >= 0 && row < m_list.count() ? row : -1;
}

bool SourceListController::move(int x, int y) {
    const int contentY = y + m_scroll;
    // Below the last row the pointer keeps the look it had.
    if (contentY > m_list.count() * kRowHeight) return m_hand;
    m_hand = InCheckZone(x, contentY);
    return m_hand;
}

ListReaction SourceListController::press(int x, int y, MouseButton) {
    ListReaction r;
    // Runs before the converting test so that m_hand matches this point; release() relies on it
    // instead of its own coordinates.
    move(x, y);
    if (m_converting) return r;
    const int row = rowAt(y);
    if (row < 0) return r;
    m_list.setCurrentIndex(row);
    r.currentChanged = true;
    r.repaint = true;
    return r;
}

ListReaction SourceListController::release(int x, int y, MouseButton button) {
    ListReaction r;
    (void)x;
    (void)y;
    if (m_converting) return r;
    if (m_list.currentIndex() != -1 && m_hand && m_list.current()) {
        m_list.toggleChecked(m_list.currentIndex());
        r.markToggled = true;
        r.repaint = true;
    }
    if (button == MouseButton::Right) r.openMenu = true;
    return r;
}

ListReaction SourceListController::doubleClick(int, int y) {
    ListReaction r;
    r.repaint = true;
    if (m_converting) return r;
    const int row = rowAt(y);
    if (row < 0) return r;
    m_list.setCurrentIndex(row);
    m_list.toggleChecked(row);
    r.currentChanged = true;
    r.markToggled = true;
    return r;
}

ListReaction SourceListController::wheel(int delta) {
    ListReaction r;
    const int next = WheelScroll(m_scroll, delta, scrollBox().maximum);
    r.repaint = next != m_scroll;
    m_scroll = next;
    return r;
}

// Moves by the least distance: from scroll 0, row 2 ends at 354, beyond 275, so the position
// becomes 79.
void SourceListController::scrollIntoView(int row) {
    const int top = row * kRowHeight;
    const int bottom = top + kRowHeight;
    if (top < m_scroll)
        m_scroll = top;
    else if (bottom > m_scroll + kScrollViewport)
        m_scroll = bottom - kScrollViewport;
    m_scroll = std::clamp(m_scroll, 0, scrollBox().maximum);
}

ListReaction SourceListController::step(int rows) {
    ListReaction r;
    if (m_converting || m_list.empty()) return r;
    // Without a current item the start lies just outside the list: step(1) lands on row 0,
    // step(-1) on the last row.
    const int from = m_list.current() ? m_list.currentIndex() : (rows > 0 ? -1 : m_list.count());
    const int to = std::clamp(from + rows, 0, m_list.count() - 1);
    if (to == m_list.currentIndex()) return r;
    m_list.setCurrentIndex(to);
    scrollIntoView(to);
    r.currentChanged = true;
    r.repaint = true;
    return r;
}

ListReaction SourceListController::toggleCurrent() {
    ListReaction r;
    if (m_converting || !m_list.current()) return r;
    m_list.toggleChecked(m_list.currentIndex());
    r.markToggled = true;
    r.repaint = true;
    return r;
}

} // namespace clipmoth::app
