#pragma once
// Where a window of a fixed designed size goes on a screen: inside the screen's available area
// (without panels and docks), centred, and when the designed size is larger than the area (a
// small screen, a large scale factor), cut to the area with its content scrolled by bars along
// the cut edges, so that every control stays reachable.
// Sizes in logical pixels, as the screen reports its available geometry.
#include <QRect>
#include <QSize>

namespace clipmoth::app {

struct WindowFit {
    QRect geometry;        // the window's place and size on the screen
    bool vertical = false; // a vertical bar along the right edge
    bool horizontal = false;
    int maxScrollX = 0; // how far the content scrolls
    int maxScrollY = 0;
};

// barThickness: the width of a bar, taken from the part of the window that shows content.
WindowFit FitWindow(QSize design, const QRect& available, int barThickness);

} // namespace clipmoth::app
