#include "media/Orientation.h"

#include <cmath>
#include <cstring>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace clipmoth::media {

Orientation OrientationOfMatrix(const int32_t* m) {
    Orientation o;
    if (!m) return o;
    // Clockwise degrees of the turn that makes the picture upright, in [0, 360).
    double theta = -std::round(av_display_rotation_get(m));
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::fabs(theta - 90) < 1.0) {
        // Clockwise, unless the matrix also mirrors: then a plain transpose.
        o.transpose = true;
        if (m[3] <= 0) o.hflip = true;
    } else if (std::fabs(theta - 180) < 1.0) {
        o.hflip = m[0] < 0;
        o.vflip = m[4] < 0;
    } else if (std::fabs(theta - 270) < 1.0) {
        // Counter-clockwise, or clockwise and upside down when the matrix mirrors.
        o.transpose = true;
        o.vflip = true;
        if (m[3] < 0) o.hflip = true;
    } else if (std::fabs(theta) < 1.0) {
        o.vflip = m[4] < 0;
    }
    return o;
}

Orientation OrientationOf(const AVStream* st) {
    const uint8_t* sd = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    return OrientationOfMatrix(reinterpret_cast<const int32_t*>(sd));
}

std::string OrientationFilters(const Orientation& o) {
    if (o.transpose) {
        // transpose's directions: transposed, then mirrored left-right (clock), upside down
        // (cclock) or both (clock_flip).
        const char* dir = o.hflip && o.vflip ? "clock_flip"
                          : o.hflip          ? "clock"
                          : o.vflip          ? "cclock"
                                             : "cclock_flip";
        return std::string("transpose=") + dir;
    }
    std::string chain;
    if (o.hflip) chain = "hflip";
    if (o.vflip) chain += chain.empty() ? "vflip" : ",vflip";
    return chain;
}

void OrientPixels(const Orientation& o, const uint8_t* src, int srcStride, int width, int height,
                  int bytesPerPixel, uint8_t* dst, int dstStride) {
    int outW = width, outH = height;
    OrientedSize(o, outW, outH);
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    for (int y = 0; y < outH; ++y) {
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
        const int ty = o.vflip ? outH - 1 - y : y; // row before the flips
        for (int x = 0; x < outW; ++x) {
            const int tx = o.hflip ? outW - 1 - x : x;
            const int sx = o.transpose ? ty : tx;
            const int sy = o.transpose ? tx : ty;
            std::memcpy(out + static_cast<size_t>(x) * bpp,
                        src + static_cast<ptrdiff_t>(sy) * srcStride + static_cast<size_t>(sx) * bpp, bpp);
        }
    }
}

} // namespace clipmoth::media
