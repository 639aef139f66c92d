/*
 * Builds, moves, copies and rescales 24-bit bitmaps whose rows are reached through a table of row
 * pointers. The creating functions get their pixel memory first and then have setGeometry derive
 * stride, size and row pointers from it, so the pointers hold only while that memory stays put.
 * Copies between layouts go row by row because strides can differ, while bitmaps of equal size are
 * copied in one block. Both resizers write into a target the caller has already sized, using
 * integer steps per target pixel, except that enlarging by nearest pixel walks the source instead.
 */
#include "edit/FastBMP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace clipmoth::edit {

// Bad input of any kind, be it a size below 1 or null memory, collapses to the same empty state: 0
// x 0, no rows, null bits. The memory must hold at least rowStride * h bytes, which is not checked
// here.
void TFastRGB::setGeometry(int w, int h, uint8_t* memory) {
    if (w <= 0 || h <= 0 || memory == nullptr) {
        w = 0;
        h = 0;
        memory = nullptr;
    }
    width = w;
    height = h;
    // The remainder itself is the padding, since 3 * w + w % 4 always divides by 4: w = 5 gives 15
    // + 1 = 16, w = 7 gives 21 + 3 = 24.
    rowPadding = w % 4;
    rowStride = 3 * w + rowPadding;
    imageSize = rowStride * h;
    rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = memory + static_cast<size_t>(y) * rowStride;
    bits = memory;
}

TFastBMP::TFastBMP(TFastBMP&& other) noexcept {
    *this = std::move(other);
}

TFastBMP& TFastBMP::operator=(TFastBMP&& other) noexcept {
    if (this == &other) return *this;
    // A moved vector keeps its buffer, so the row pointers stay valid.
    m_memory = std::move(other.m_memory);
    rowPadding = other.rowPadding;
    rowStride = other.rowStride;
    imageSize = other.imageSize;
    width = other.width;
    height = other.height;
    rows = std::move(other.rows);
    bits = other.bits;
    other.m_memory.clear();
    // Comes after the fields have been read, and leaves the source a valid empty bitmap with no
    // pointers into memory it gave up. Moving a view hands over just the pointers, as its m_memory
    // is empty.
    other.setGeometry(0, 0, nullptr);
    return *this;
}

TFastBMP TFastBMP::CreateBlank(int w, int h) {
    TFastBMP bmp;
    if (w <= 0 || h <= 0) return bmp;
    // Allocated before setGeometry, which stores addresses inside this buffer; resizing it later
    // would leave the row pointers dangling.
    bmp.m_memory.assign(static_cast<size_t>(strideFor(w)) * static_cast<size_t>(h), 0);
    bmp.setGeometry(w, h, bmp.m_memory.data());
    return bmp;
}

TFastBMP TFastBMP::CreateFromBitmap(const TFastBMP& source) {
    TFastBMP bmp = CreateBlank(source.width, source.height);
    if (!bmp.empty()) std::memcpy(bmp.bits, source.bits, static_cast<size_t>(bmp.imageSize));
    return bmp;
}

TFastBMP TFastBMP::CreateFromPixels(const uint8_t* data, int w, int h, int stride) {
    TFastBMP bmp = CreateBlank(w, h);
    // Null data still yields a bitmap of the requested size, with every pixel zero.
    if (bmp.empty() || data == nullptr) return bmp;
    for (int y = 0; y < h; ++y)
        std::memcpy(bmp.rows[static_cast<size_t>(y)], data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(3 * w));
    return bmp;
}

TFastBMP TFastBMP::CreateFromImage(const Image& picture) {
    if (picture.bytesPerPixel == 3)
        return CreateFromPixels(picture.data.data(), picture.width, picture.height, picture.stride);
    TFastBMP bmp = CreateBlank(picture.width, picture.height);
    // A pixel size other than 3 or 4 bytes gives a zeroed bitmap of the picture's size, not an
    // empty one.
    if (bmp.empty() || picture.bytesPerPixel != 4) return bmp;
    for (int y = 0; y < bmp.height; ++y) {
        const uint8_t* s = picture.row(y);
        uint8_t* d = bmp.rows[static_cast<size_t>(y)];
        for (int x = 0; x < bmp.width; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return bmp;
}

TFastBMP TFastBMP::Wrap(uint8_t* data, int w, int h) {
    TFastBMP bmp;
    bmp.setGeometry(w, h, data);
    return bmp;
}

void TFastBMP::DrawTo(uint8_t* data, int targetWidth, int targetHeight, int stride, int x, int y) const {
    if (empty() || data == nullptr) return;
    // The visible part in target coordinates; subtracting x and y below turns it back into source
    // coordinates. With x = -2, width 5 and a target 10 wide, columns 0 to 2 are written from
    // source columns 2 to 4.
    int x0 = std::max(0, x), x1 = std::min(targetWidth, x + width);
    int y0 = std::max(0, y), y1 = std::min(targetHeight, y + height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int ty = y0; ty < y1; ++ty)
        std::memcpy(data + static_cast<size_t>(ty) * stride + 3 * x0, pixel(x0 - x, ty - y),
                    static_cast<size_t>(3 * (x1 - x0)));
}

void TFastBMP::DrawTo(TFastBMP& target, int x, int y) const {
    DrawTo(target.bits, target.width, target.height, target.rowStride, x, y);
}

Image TFastBMP::toImage() const {
    Image im = Image::blank(width, height, 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(im.row(y), rows[static_cast<size_t>(y)], static_cast<size_t>(3 * width));
    return im;
}

void TFastBMP::ResizeNearest(TFastBMP& target) const {
    if (target.width < 1 || target.height < 1 || empty()) return;
    // Equal widths mean equal strides, so one copy of imageSize bytes, padding included, is
    // enough.
    if (target.width == width && target.height == height) {
        std::memcpy(target.bits, bits, static_cast<size_t>(imageSize));
        return;
    }
    if (target.width >= width && target.height >= height) {
        // Enlarging: every source pixel is replicated into a run of target pixels. The scale
        // factors are single precision; the products are taken exactly.
        const float fx = static_cast<float>(target.width) / static_cast<float>(width);
        const float fy = static_cast<float>(target.height) / static_cast<float>(height);
        // Adding 0.5 before rounding makes the run long enough to reach the next source pixel's
        // start. Going from 2 to 5 columns, fx = 2.5 and runX = 3: pixel 0 fills columns 0 to 2,
        // then pixel 1 starts at 2 and overwrites it. Overlaps are therefore won by the later
        // pixel, and the last run is cut at the target's edge.
        const int runX = static_cast<int>(std::nearbyint(static_cast<double>(fx) + 0.5));
        const int runY = static_cast<int>(std::nearbyint(static_cast<double>(fy) + 0.5));
        for (int y = 0; y < height; ++y) {
            const int ty0 = static_cast<int>(static_cast<double>(y) * static_cast<double>(fy));
            const int ty1 = std::min(target.height, ty0 + runY);
            for (int ty = ty0; ty < ty1; ++ty) {
                const uint8_t* s = rows[static_cast<size_t>(y)];
                uint8_t* drow = target.rows[static_cast<size_t>(ty)];
                for (int x = 0; x < width; ++x, s += 3) {
                    const int tx0 = static_cast<int>(static_cast<double>(x) * static_cast<double>(fx));
                    const int tx1 = std::min(target.width, tx0 + runX);
                    for (int tx = tx0; tx < tx1; ++tx) {
                        uint8_t* d = drow + 3 * tx;
                        d[0] = s[0];
                        d[1] = s[1];
                        d[2] = s[2];
                    }
                }
            }
        }
        return;
    }
    // Reached when at least one side shrinks, even if the other grows. Steps are 16.16 fixed
    // point, rounded down so the index stays below the source size: 5 columns to 2 gives sx =
    // 163840 (2.5), picking columns 0 and 2. The 64-bit type keeps width * 65536 from overflowing.
    const int64_t sx = (static_cast<int64_t>(width) * 65536) / target.width;
    const int64_t sy = (static_cast<int64_t>(height) * 65536) / target.height;
    for (int i = 0; i < target.height; ++i) {
        const uint8_t* srow = rows[static_cast<size_t>((i * sy) >> 16)];
        uint8_t* d = target.rows[static_cast<size_t>(i)];
        for (int j = 0; j < target.width; ++j, d += 3) {
            const uint8_t* s = srow + 3 * ((j * sx) >> 16);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

void TFastBMP::ResizeBilinear(TFastBMP& target) const {
    if (target.width < 1 || target.height < 1 || empty()) return;
    if (target.width == width && target.height == height) {
        std::memcpy(target.bits, bits, static_cast<size_t>(imageSize));
        return;
    }
    // A single column has no right-hand neighbour for the blend to read.
    if (width == 1) {
        ResizeNearest(target);
        return;
    }
    // 15-bit fixed point. x0 + 1 and y0 + 1 stay inside the source: x0 <= width - 2.
    const int64_t xs = (static_cast<int64_t>(width - 1) * 32768) / target.width;
    // A source of height 1 makes this step 0, so y0 stays 0 for every target row.
    const int64_t ys = (static_cast<int64_t>(height - 1) * 32768) / target.height;
    for (int i = 0; i < target.height; ++i) {
        const int64_t fy = i * ys;
        const int y0 = static_cast<int>(fy >> 15);
        // With one source row both blend rows are the same, which keeps the row index in range.
        const int y1 = height == 1 ? y0 : y0 + 1;
        const int wy = static_cast<int>(fy & 32767);
        const int iwy = 32768 - wy;
        const uint8_t* r0 = rows[static_cast<size_t>(y0)];
        const uint8_t* r1 = rows[static_cast<size_t>(y1)];
        uint8_t* d = target.rows[static_cast<size_t>(i)];
        for (int j = 0; j < target.width; ++j, d += 3) {
            const int64_t fx = j * xs;
            const int x0 = static_cast<int>(fx >> 15);
            const int wx = static_cast<int>(fx & 32767);
            // Each second weight is found by subtraction, so the four sum to exactly 32768 despite
            // the truncating shifts. Flat colour thus keeps its value and no result exceeds 255.
            // Halfway both ways, wx = wy = 16384 gives four weights of 8192.
            const int w10 = (wx * iwy) >> 15; // (x0 + 1, y0)
            const int w00 = iwy - w10;        // (x0, y0)
            const int w11 = (wx * wy) >> 15;  // (x0 + 1, y1)
            const int w01 = wy - w11;         // (x0, y1)
            const uint8_t* a = r0 + 3 * x0;
            const uint8_t* b = r1 + 3 * x0;
            for (int c = 0; c < 3; ++c)
                d[c] =
                    static_cast<uint8_t>((a[c] * w00 + a[c + 3] * w10 + b[c] * w01 + b[c + 3] * w11) >> 15);
        }
    }
}

} // namespace clipmoth::edit
