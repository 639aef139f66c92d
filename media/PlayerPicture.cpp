/*
 * Works out the size a picture is shown at, turns pictures by quarter turns, and converts decoded
 * frames into BGR or BGRA images. The functions share no state and leave their input unchanged.
 * Pixel shape and rotation count only towards the fitted size: a converted frame keeps its stored
 * width, height and orientation, so turning it is a separate step.
 */
#include "media/PlayerPicture.h"

#include "common/FitInBox.h"
#include "media/AvHandles.h"
#include "media/Player.h"
#include "media/ToneMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace clipmoth::media {

// Without a box the displayed size itself is returned: 720x576 with 16:15 pixels becomes 768x576,
// and 576x768 when turned by 90.
void FitPicture(int width, int height, int sarNum, int sarDen, int rotation, int boxWidth, int boxHeight,
                int& outWidth, int& outHeight) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // An unknown pixel shape, such as 0:1, counts as square.
    double sar = sarNum > 0 && sarDen > 0 ? static_cast<double>(sarNum) / sarDen : 1.0;
    // The picture as displayed, before it is fitted: pixels stretched, then turned.
    double w = width * sar;
    double h = height;
    if (rotation == 90 || rotation == 270) std::swap(w, h);
    if (boxWidth <= 0 || boxHeight <= 0) {
        outWidth = std::max(1, static_cast<int>(std::lround(w)));
        outHeight = std::max(1, static_cast<int>(std::lround(h)));
        return;
    }
    const FittedSize fitted = FitInBox(w, h, boxWidth, boxHeight);
    outWidth = fitted.width;
    outHeight = fitted.height;
}

// For a quarter turn the width and height change places. In a 3x2 picture the top left pixel goes
// to x 1, y 0 (top right) at 90 degrees, and to x 0, y 2 (bottom left) at 270.
Image RotateImage(const Image& in, int degrees) {
    if (in.empty() || (degrees != 90 && degrees != 180 && degrees != 270)) return in;
    const int bpp = in.bytesPerPixel;
    const bool swap = degrees != 180;
    Image out = Image::blank(swap ? in.height : in.width, swap ? in.width : in.height, bpp);
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* src = in.row(y);
        for (int x = 0; x < in.width; ++x) {
            int ox, oy;
            if (degrees == 90) {
                ox = in.height - 1 - y;
                oy = x;
            } else if (degrees == 180) {
                ox = in.width - 1 - x;
                oy = in.height - 1 - y;
            } else {
                ox = y;
                oy = in.width - 1 - x;
            }
            std::memcpy(out.row(oy) + ox * bpp, src + x * bpp, static_cast<size_t>(bpp));
        }
    }
    return out;
}

Image FrameToImage(const AVFrame* frame, int bytesPerPixel) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return {};
    // An HDR picture is shown as the SDR picture a conversion makes of it.
    ToneMapper toneMap;
    // When the conversion fails, the frame is used as it is. The tone mapper is declared outside
    // this block so that it lives as long as the frame pointer it hands back.
    if (IsHdrFrame(frame))
        if (const AVFrame* mapped = toneMap.map(frame)) frame = mapped;
    const AVPixelFormat dstFormat = bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // Source and target sizes are equal, so only the pixel format changes.
    av::SwsPtr sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, dstFormat, SWS_BICUBIC, nullptr, nullptr,
                                  nullptr));
    if (!sws) return {};
    Image out = Image::blank(frame->width, frame->height, bytesPerPixel == 4 ? 4 : 3);
    // Packed BGR has a single plane, so the other three stay null; rows are written at the image's
    // own stride.
    uint8_t* dst[4] = {out.data.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {out.stride, 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0) return {};
    return out;
}

} // namespace clipmoth::media
