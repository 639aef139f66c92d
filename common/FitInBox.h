#pragma once
// Fitting a picture in a box keeping its shape, for every place that shows a picture smaller than
// it is (the list's thumbnails, the preview's display, the edit dialog's panes, the prober's
// copies). Sizes in pixels.
#include <algorithm>
#include <cmath>

namespace clipmoth {

struct FittedSize {
    int width = 0;
    int height = 0;
};

// The largest size of the picture's shape that a box of boxWidth x boxHeight holds: the side that
// meets the box first fills it, the other is rounded to the nearest pixel (halves up); both at
// least 1. width and height are the picture as shown (stretched pixels and turns applied, so not
// always whole numbers). A picture or a box without area gives 0 x 0.
inline FittedSize FitInBox(double width, double height, int boxWidth, int boxHeight) {
    if (!(width > 0) || !(height > 0) || boxWidth <= 0 || boxHeight <= 0) return {};
    FittedSize f;
    // Products, not quotients: whole sizes compare and round exactly.
    if (width * boxHeight >= height * boxWidth) {
        f.width = boxWidth;
        f.height = static_cast<int>(std::lround(height * boxWidth / width));
    } else {
        f.height = boxHeight;
        f.width = static_cast<int>(std::lround(width * boxHeight / height));
    }
    f.width = std::clamp(f.width, 1, boxWidth);
    f.height = std::clamp(f.height, 1, boxHeight);
    return f;
}

// The same for a picture that is only ever made smaller: one the box holds whole keeps its size.
inline FittedSize ShrinkIntoBox(int width, int height, int boxWidth, int boxHeight) {
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return {};
    if (width <= boxWidth && height <= boxHeight) return {width, height};
    return FitInBox(width, height, boxWidth, boxHeight);
}

} // namespace clipmoth
