#pragma once
// Where a window of a fixed designed size goes on a screen: inside the screen's available area
// (without panels and docks), centred, and when the designed size is larger than the area (a
// small screen, a large scale factor), cut to the area with its content scrolled by bars along
// the cut edges, so that every control stays reachable.
// Sizes in logical pixels, as the screen reports its available geometry.
#include <QRect>
#include <QSize>

#include <algorithm>

namespace clipmoth::controls {

struct WindowFit {
    QRect geometry;        // the window's place and size on the screen
    bool vertical = false; // a vertical bar along the right edge
    bool horizontal = false;
    int maxScrollX = 0; // how far the content scrolls
    int maxScrollY = 0;
};

// barThickness: the width of a bar, taken from the part of the window that shows content.
// Header-only: the application core uses it without the widgets library.
inline WindowFit FitWindow(QSize design, const QRect& available, int barThickness) {
    WindowFit f;
    f.horizontal = design.width() > available.width();
    f.vertical = design.height() > available.height();
    // A bar along one edge takes room from the other direction too.
    for (int pass = 0; pass < 2; ++pass) {
        f.vertical = f.vertical || (f.horizontal && design.height() + barThickness > available.height());
        f.horizontal = f.horizontal || (f.vertical && design.width() + barThickness > available.width());
    }
    const QSize size(
        std::max(1, std::min(design.width() + (f.vertical ? barThickness : 0), available.width())),
        std::max(1, std::min(design.height() + (f.horizontal ? barThickness : 0), available.height())));
    f.maxScrollX = std::max(0, design.width() - (size.width() - (f.vertical ? barThickness : 0)));
    f.maxScrollY = std::max(0, design.height() - (size.height() - (f.horizontal ? barThickness : 0)));
    // Centred with integer halves, never outside the area.
    const int x = available.x() + std::max(0, available.width() / 2 - size.width() / 2);
    const int y = available.y() + std::max(0, available.height() / 2 - size.height() / 2);
    f.geometry = QRect(QPoint(x, y), size);
    return f;
}

} // namespace clipmoth::controls
