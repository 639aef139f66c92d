#pragma once
// The working bitmap of the effect engine: 24-bit BGR (first byte blue, third red), top-down
// (row 0 is the top row), every row padded to a multiple of 4 bytes. Here it is a plain buffer:
// it either owns its pixel memory or is a view over memory that someone else owns (a hook
// frame), in exactly the same layout.
// Thread: no shared state; one owner at a time.
#include "common/Image.h"

#include <cstdint>
#include <vector>

namespace clipmoth::edit {

// The pixel geometry. Every routine of the engine walks the pixels through these fields.
class TFastRGB {
public:
    int rowPadding = 0; // width mod 4: bytes after each row
    int rowStride = 0;  // 3 * width + rowPadding, a multiple of 4
    int imageSize = 0;  // rowStride * height
    int width = 0;
    int height = 0;
    std::vector<uint8_t*> rows; // start of each row, top row first
    uint8_t* bits = nullptr;    // start of the pixel memory (rows[0])

    uint8_t* pixel(int x, int y) { return rows[static_cast<size_t>(y)] + 3 * x; }
    const uint8_t* pixel(int x, int y) const { return rows[static_cast<size_t>(y)] + 3 * x; }
    bool empty() const { return width <= 0 || height <= 0; }

    // 3 * width + width mod 4: the row stride of this layout for a width.
    static int strideFor(int width) { return 3 * width + width % 4; }

protected:
    void setGeometry(int w, int h, uint8_t* memory);
};

class TFastBMP : public TFastRGB {
public:
    TFastBMP() = default; // 0 x 0
    TFastBMP(TFastBMP&& other) noexcept;
    TFastBMP& operator=(TFastBMP&& other) noexcept;
    TFastBMP(const TFastBMP&) = delete;
    TFastBMP& operator=(const TFastBMP&) = delete;

    // A bitmap of that size with zeroed pixels (sizes below 1 give an empty bitmap).
    static TFastBMP CreateBlank(int width, int height);
    // A copy of another bitmap.
    static TFastBMP CreateFromBitmap(const TFastBMP& source);
    // A copy of a 24-bit (BGR) or 32-bit (BGRA, alpha dropped) picture.
    static TFastBMP CreateFromImage(const Image& picture);
    // A copy of 24-bit BGR rows of any stride.
    static TFastBMP CreateFromPixels(const uint8_t* data, int width, int height, int stride);
    // A view over memory in this class's own layout (stride 3 * width + width mod 4); the memory
    // is not owned and must outlive the view.
    static TFastBMP Wrap(uint8_t* data, int width, int height);

    bool ownsPixels() const { return !m_memory.empty() || empty(); }

    // Copies the whole bitmap, unscaled, with its top-left corner at (x, y) of the target,
    // clipped to the target.
    void DrawTo(TFastBMP& target, int x, int y) const;
    // The same into 24-bit BGR rows of any stride.
    void DrawTo(uint8_t* data, int targetWidth, int targetHeight, int stride, int x, int y) const;
    // A 24-bit picture of this bitmap.
    Image toImage() const;

    // Fill the target with this picture scaled to the target's size. Nothing happens when the
    // target is empty; equal sizes copy the pixel memory whole.
    void ResizeNearest(TFastBMP& target) const;
    void ResizeBilinear(TFastBMP& target) const;

private:
    std::vector<uint8_t> m_memory; // empty for a view
};

} // namespace clipmoth::edit
