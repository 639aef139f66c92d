/*
 * Converts between three pairs of scales: item time and timeline pixels, time and its typed text,
 * and control pixels and frame pixels of a picture. FitGeometry produces the offsets and scales
 * that CropFromSelection and SelectionFromCrop apply in opposite directions, so both must be given
 * the same geometry. Values go through RoundEven when they become whole numbers, except in the
 * tenths text, which truncates. No function here keeps state, so results depend on the arguments
 * alone.
 */
#include "edit/EditGeometry.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace clipmoth::edit {

int64_t RoundEven(double v) {
    // nearbyint follows the rounding mode, which is to-nearest-even unless someone changed it.
    return static_cast<int64_t>(std::nearbyint(v));
}

namespace timeline {

// At 10 s in all, 2 s is 140.6 pixels and becomes 141. Times outside the duration are not clamped
// here.
int Px(int64_t timeUs, int64_t durationUs) {
    if (durationUs <= 0) return 0;
    return static_cast<int>(
        RoundEven(static_cast<double>(timeUs) / (static_cast<double>(durationUs) / kScale)));
}

// Precision is one pixel: at 10 s in all, a marker placed for 2 s has left 152, which reads back
// as 2,005,690 µs.
int64_t TimeAtLeft(int left, int64_t durationUs) {
    return RoundEven(static_cast<double>(left - kMarkerOffset) * static_cast<double>(durationUs) / kScale);
}

int ClampStartLeft(int candidate, int endLeft) {
    // The outer max wins: with the end marker at 15 the gap would ask for 4, and the start stays
    // at 11.
    return std::max(kMarkerOffset, std::min(candidate, endLeft - kMarkerGap));
}

int ClampEndLeft(int candidate, int startLeft) {
    // Here the cap at the timeline's end wins over the gap.
    return std::min(kLastLeft, std::max(candidate, startLeft + kMarkerGap));
}

} // namespace timeline

bool ParseTimeText(const std::string& text, int64_t& us) {
    // "0:00:05" has seven characters and is refused; hours need their leading zero here.
    if (text.size() <= 7) return false;
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() != 3) return false;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        // Minutes and seconds have no upper limit: "00:90:00" is 5400 s. On failure us keeps its
        // old value.
        if (!ParseDouble(parts[static_cast<size_t>(i)], v[i], false) || v[i] < 0) return false;
    }
    us = RoundEven(v[0] * 3600000000.0) + RoundEven(v[1] * 60000000.0) + RoundEven(v[2] * 1000000.0);
    return true;
}

std::string TenthsTimeText(int64_t us) {
    if (us < 0) us = 0;
    // Integer division drops the rest: 6,990,000 µs is 69 tenths.
    const int64_t tenths = us / 100000;
    const int64_t seconds = tenths / 10;
    char text[48];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(tenths % 10));
    return text;
}

// A 1920x1080 frame in 362x227 is limited by its width and shows as 362x204, with offY 11 and maxY
// 215. A size of zero or less returns the default geometry, whose valid() is false.
DisplayGeometry FitGeometry(int frameWidth, int frameHeight, int controlWidth, int controlHeight) {
    DisplayGeometry g;
    if (frameWidth <= 0 || frameHeight <= 0 || controlWidth <= 0 || controlHeight <= 0) return g;
    const double s = std::min(double(controlWidth) / frameWidth, double(controlHeight) / frameHeight);
    const int w = std::max(1, static_cast<int>(RoundEven(frameWidth * s)));
    const int h = std::max(1, static_cast<int>(RoundEven(frameHeight * s)));
    g.offX = (controlWidth - w) / 2;
    g.offY = (controlHeight - h) / 2;
    g.maxX = g.offX + w;
    g.maxY = g.offY + h;
    // Taken from the rounded size, so the shown picture's far edge maps back to the frame's far
    // edge; the two scales can differ slightly.
    g.scaleX = double(frameWidth) / w;
    g.scaleY = double(frameHeight) / h;
    return g;
}

CropRect CropFromSelection(const RectF& sel, const DisplayGeometry& g) {
    int64_t l = RoundEven(sel.left), t = RoundEven(sel.top), r = RoundEven(sel.right),
            b = RoundEven(sel.bottom);
    // The far edges are clipped while still in control coordinates, as maxX and maxY include the
    // offset. On the 1920x1080 example, right 181 becomes 960.
    r = std::min<int64_t>(r, g.maxX);
    b = std::min<int64_t>(b, g.maxY);
    l = std::max<int64_t>(l - g.offX, 0);
    r -= g.offX;
    t = std::max<int64_t>(t - g.offY, 0);
    b -= g.offY;
    CropRect c;
    c.left = static_cast<int>(RoundEven(double(l) * g.scaleX));
    c.right = static_cast<int>(RoundEven(double(r) * g.scaleX));
    c.top = static_cast<int>(RoundEven(double(t) * g.scaleY));
    c.bottom = static_cast<int>(RoundEven(double(b) * g.scaleY));
    return c;
}

RectF SelectionFromCrop(const CropRect& c, const DisplayGeometry& g) {
    return {c.left / g.scaleX + g.offX, c.top / g.scaleY + g.offY, c.right / g.scaleX + g.offX,
            c.bottom / g.scaleY + g.offY};
}

CropRect ClampCrop(CropRect c, int frameWidth, int frameHeight) {
    c.left = std::clamp(c.left, 0, frameWidth);
    c.right = std::clamp(c.right, 0, frameWidth);
    c.top = std::clamp(c.top, 0, frameHeight);
    c.bottom = std::clamp(c.bottom, 0, frameHeight);
    return c;
}

// The typed edge gives way and the opposite one stays: with right at 100, a left of 89 is kept and
// 90 becomes 80. The result can leave the frame: right 15 with left 10 gives -5.
CropRect WithTypedEdge(CropRect c, CropEdge edge, int value) {
    switch (edge) {
    case CropEdge::Left:
        c.left = value;
        if (!(c.right - 10 > c.left)) c.left = c.right - 20;
        break;
    case CropEdge::Right:
        c.right = value;
        if (c.left + 10 >= c.right) c.right = c.left + 20;
        break;
    case CropEdge::Top:
        c.top = value;
        if (!(c.bottom - 10 > c.top)) c.top = c.bottom - 20;
        break;
    case CropEdge::Bottom:
        c.bottom = value;
        if (c.top + 10 >= c.bottom) c.bottom = c.top + 20;
        break;
    }
    return c;
}

} // namespace clipmoth::edit
