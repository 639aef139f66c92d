/*
 * Works out the size, place and scroll ranges of a window whose design may be larger than the
 * available area, adding scroll bars only where needed.
 */
#include "app/core/WindowFit.h"

#include <algorithm>

namespace clipmoth::app {

WindowFit FitWindow(QSize design, const QRect& available, int barThickness) {
    WindowFit f;
    f.horizontal = design.width() > available.width();
    f.vertical = design.height() > available.height();
    // A bar along one edge takes room from the other direction too.
    for (int pass = 0; pass < 2; ++pass) {
        // With a design of 1000 by 700, an area of 990 by 710 and a bar of 16, the width does not
        // fit; its bar raises the height needed to 716, so both bars appear.
        f.vertical = f.vertical || (f.horizontal && design.height() + barThickness > available.height());
        f.horizontal = f.horizontal || (f.vertical && design.width() + barThickness > available.width());
    }
    const QSize size(std::max(1, std::min(design.width() + (f.vertical ? barThickness : 0), available.width())),
                     std::max(1, std::min(design.height() + (f.horizontal ? barThickness : 0), available.height())));
    // The visible part is the size less the bar: in that example 1000 - (990 - 16) leaves 26 to
    // scroll.
    f.maxScrollX = std::max(0, design.width() - (size.width() - (f.vertical ? barThickness : 0)));
    f.maxScrollY = std::max(0, design.height() - (size.height() - (f.horizontal ? barThickness : 0)));
    // Centred with integer halves, never outside the area.
    const int x = available.x() + std::max(0, available.width() / 2 - size.width() / 2);
    const int y = available.y() + std::max(0, available.height() / 2 - size.height() / 2);
    f.geometry = QRect(QPoint(x, y), size);
    return f;
}

} // namespace clipmoth::app
