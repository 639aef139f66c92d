/*
 * Works out how a picture of one shape is placed in an output of another, and writes the crop,
 * scale and pad filter texts for it. The helpers find the source's display aspect and correct it
 * for a cropped area; FrameGeometry then takes the aspect in its input and chooses the bars. With
 * fitToFrame the picture is scaled down and padded in output pixels; otherwise the bars are
 * measured in pixels of the geomW x geomH picture. No state is kept between calls.
 */
#include "convert/Geometry.h"

#include "common/TextFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace clipmoth::convert {

namespace {

// Nearest integer, halves to even (the default rounding mode).
int round(double v) {
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

// Bars are even and at least 2 pixels a side: a surplus X gives bars of ((X div 2) div 2) x 2.
int barOf(int surplus) {
    // A surplus of 7 gives bars of 2, while 3 or less gives 0 or a negative number, which the
    // callers take as no bars.
    return ((surplus / 2) / 2) * 2;
}

std::string sizeOf(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// "TV(4:3)" gives 4/3; 0 when the text holds no "(a:b)".
double aspectOfDvdText(const std::string& text) {
    const auto open = text.find('(');
    const auto close = text.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return 0;
    const std::string inner = text.substr(open + 1, close - open - 1);
    const auto colon = inner.find(':');
    if (colon == std::string::npos) return 0;
    // atof gives 0 for text that is no number, so a bad second part fails the b > 0 test instead
    // of dividing by zero.
    const double a = std::atof(inner.substr(0, colon).c_str());
    const double b = std::atof(inner.substr(colon + 1).c_str());
    return b > 0 ? a / b : 0;
}

GeometryResult discGeometry(const GeometryInput& in) {
    GeometryResult r;
    if (in.frameW <= 0 || in.frameH <= 0 || in.geomW <= 0 || in.geomH <= 0) return r;
    r.valid = true;
    const double aspect = in.aspect > 0 ? in.aspect : static_cast<double>(in.geomW) / in.geomH;
    // A player knows two display shapes; take the nearer one.
    const bool wide = in.wideAllowed && aspect > (4.0 / 3.0 + 16.0 / 9.0) / 2.0;
    const double flag = wide ? 16.0 / 9.0 : 4.0 / 3.0;
    r.aspectText = wide ? "16:9" : "4:3";
    r.sizeText = sizeOf(in.frameW, in.frameH);
    if (aspect > flag) {
        // Wider than the screen: full width, bars above and below.
        const int s = barOf(in.frameH - round(in.frameH * flag / aspect));
        if (s > 0) {
            r.fitScale = "scale=" + std::to_string(in.frameW) + ":" + std::to_string(in.frameH - 2 * s);
            r.pad = PadFilter(in.frameW, in.frameH, 0, s);
        }
    } else {
        const int s = barOf(in.frameW - round(in.frameW * aspect / flag));
        if (s > 0) {
            r.fitScale = "scale=" + std::to_string(in.frameW - 2 * s) + ":" + std::to_string(in.frameH);
            r.pad = PadFilter(in.frameW, in.frameH, s, 0);
        }
    }
    return r;
}

} // namespace

std::string AspectCodeText(int code) {
    if (code == 0) return "TV(4:3)";
    if (code == 1) return "HDTV(16:9)";
    return "Unknown";
}

double SourceDisplayAspect(const std::string& dvdAspectText, const std::string& sourceAspectText,
                           int sourceWidth, int sourceHeight) {
    // "Unknown" is what AspectCodeText gives for other codes. DVD text without a usable ratio also
    // falls through to the source's own aspect text.
    if (dvdAspectText != "Unknown") {
        const double a = aspectOfDvdText(dvdAspectText);
        if (a > 0) return a;
    }
    char* end = nullptr;
    double a = std::strtod(sourceAspectText.c_str(), &end);
    // The whole text must be one finite number: "16:9" stops at the colon and is rejected, leaving
    // the pixel dimensions to decide.
    if (sourceAspectText.empty() || end == sourceAspectText.c_str() || *end != '\0' || !std::isfinite(a))
        a = 0;
    if (a == 0 && sourceHeight > 0) a = static_cast<double>(sourceWidth) / sourceHeight;
    return a;
}

double AreaDisplayAspect(double frameAspect, int sourceWidth, int sourceHeight, int areaW, int areaH) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || areaW <= 0 || areaH <= 0) return frameAspect;
    // Scales the aspect by the share of width kept over the share of height kept: 720x576 shown at
    // 16:9 and cut to 720x432 becomes 1.778 / 0.75, about 2.37.
    return frameAspect * (static_cast<double>(areaW) / sourceWidth) /
           (static_cast<double>(areaH) / sourceHeight);
}

std::string CropFilter(int cropLeft, int cropTop, int cropRight, int cropBottom, int sourceWidth,
                       int sourceHeight) {
    // cropRight and cropBottom are edge positions, not margins. On 720x576, edges 0, 72, 720, 504
    // give "crop=720:432:0:72"; edges that cover the whole source give an empty text.
    if (cropTop > 0 || sourceHeight - cropBottom > 0 || cropLeft > 0 || sourceWidth - cropRight > 0) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "crop=%d:%d:%d:%d", cropRight - cropLeft, cropBottom - cropTop,
                      cropLeft, cropTop);
        return buf;
    }
    return {};
}

std::string PadFilter(int width, int height, int x, int y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "pad=%d:%d:%d:%d:black", width, height, x, y);
    return buf;
}

GeometryResult FrameGeometry(const GeometryInput& in) {
    if (in.fitToFrame) return discGeometry(in);

    GeometryResult r;
    if (in.geomW <= 0 || in.geomH <= 0 || in.scaleW <= 0 || in.scaleH <= 0 || in.aspect <= 0) return r;
    r.valid = true;
    const double dar = in.aspect;
    const double outShape = static_cast<double>(in.scaleW) / in.scaleH;
    r.aspectText = FormatNumber(outShape);

    if (in.geomW > in.geomH) {
        // The height the picture would need at full output width. For 720x576 at 4:3 into 1280x720
        // it is 960, too tall, so the width is padded to 960 with bars of 120.
        const int a = round(in.scaleW / dar);
        if (a > in.scaleH) {
            // Relatively taller than the output: bars left and right.
            const int x = round(in.geomW / dar * in.scaleW / in.scaleH) - in.geomW;
            const int s = barOf(x);
            if (s > 0) r.pad = PadFilter(in.geomW + 2 * s, in.geomH, s, 0);
        } else {
            // For 1280x720 at 16:9 into 640x480 the padded height is 960, a surplus of 240, so
            // each bar is 120.
            const int x = round(in.geomH * dar / outShape) - in.geomH;
            const int s = barOf(x);
            if (s > 0) r.pad = PadFilter(in.geomW, in.geomH + 2 * s, 0, s);
        }
    } else if (in.sourceHeight > 0) {
        // Portrait or square: k stands for the source's pixel shape (1 for square pixels).
        const double k = in.frameAspect - static_cast<double>(in.sourceWidth) / in.sourceHeight + 1;
        if (k > 0) {
            // This is already one side's bar, so it is only cut down to even. A 720x1280 source
            // with square pixels into 1280x720 gives 778 a side.
            const int z = round((outShape * in.geomH - k * in.geomW) / k / 2);
            const int s = (z / 2) * 2;
            if (s > 0) r.pad = PadFilter(in.geomW + 2 * s, in.geomH, s, 0);
        }
    }
    r.sizeText = sizeOf(in.scaleW, in.scaleH);
    return r;
}

} // namespace clipmoth::convert
