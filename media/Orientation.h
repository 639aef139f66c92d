#pragma once
// How a video stream's display matrix turns its stored pictures upright: phones store portrait
// video landscape and say so in the matrix. Read as the ffmpeg program reads it by default:
// quarter turns and mirrorings; any other angle is left alone. Internal to media/.
#include <cstdint>
#include <string>

struct AVStream;

namespace clipmoth::media {

// Applied in this order: transpose (swap rows and columns), then mirror left-right, then
// upside down. The identity when all are false.
struct Orientation {
    bool transpose = false;
    bool hflip = false;
    bool vflip = false;

    bool identity() const { return !transpose && !hflip && !vflip; }
    bool operator==(const Orientation&) const = default;
};

// From the nine 16.16/2.30 fixed-point entries of a display matrix; null gives the identity.
Orientation OrientationOfMatrix(const int32_t* matrix);
// From the stream's display matrix side data.
Orientation OrientationOf(const AVStream* st);

// The filters that do it ("transpose=clock", "hflip,vflip"); empty for the identity.
std::string OrientationFilters(const Orientation& o);

// The picture's size once upright.
inline void OrientedSize(const Orientation& o, int& width, int& height) {
    if (o.transpose) std::swap(width, height);
}

// Copies a packed picture (bytesPerPixel bytes a pixel) of width x height into dst turned
// upright; dst holds the oriented size (height x width when transposed).
void OrientPixels(const Orientation& o, const uint8_t* src, int srcStride, int width, int height,
                  int bytesPerPixel, uint8_t* dst, int dstStride);

} // namespace clipmoth::media
