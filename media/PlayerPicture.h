#pragma once
// Picture helpers of the player: turning a picture by quarter turns and copying a decoded frame
// into an image. Internal to media/.
#include "common/Image.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace clipmoth::media {

// The picture turned clockwise by 90, 180 or 270 degrees (other values: unchanged).
Image RotateImage(const Image& in, int degrees);

// A decoded frame as a 24-bit (bytesPerPixel 3) or 32-bit (4) image of its own size; empty when
// it cannot be converted.
Image FrameToImage(const AVFrame* frame, int bytesPerPixel);

} // namespace clipmoth::media
