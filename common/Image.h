#pragma once
// A plain top-down picture in BGR (24-bit) or BGRA (32-bit) byte order, rows padded to 4 bytes.
// The prober copies decoded pictures into it; thumbnails and snapshots are kept in it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace clipmoth {

struct Image {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3; // 3 = BGR, 4 = BGRA
    int stride = 0;        // bytes per row, a multiple of 4
    std::vector<uint8_t> data;

    static int strideFor(int width, int bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3; }

    static Image blank(int width, int height, int bytesPerPixel = 3) {
        Image im;
        im.width = width;
        im.height = height;
        im.bytesPerPixel = bytesPerPixel;
        im.stride = strideFor(width, bytesPerPixel);
        im.data.assign(static_cast<size_t>(im.stride) * static_cast<size_t>(height), 0);
        return im;
    }

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* row(int y) { return data.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t* row(int y) const {
        return data.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    }
};

} // namespace clipmoth
