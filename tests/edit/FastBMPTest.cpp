/*
 * Checks the bitmap type beneath the effects: its row layout, copies in and out, clipped drawing,
 * the two resize methods and views on memory it does not own. Rows lie top down at a stride
 * rounded up to four bytes, and the copy and wrap tests rely on that layout. The resize tests fix
 * the exact rounding, so a change of arithmetic shows even where the picture would look the same.
 */
#include "edit/FastBMP.h"
#include "tests/edit/Fixtures.h"

#include <gtest/gtest.h>

namespace clipmoth::edit {
namespace {

using test::at;
using test::greyBmp;
using test::greyOf;
using test::Grid;
using test::numbered;
using test::Px;

TEST(FastBMP, GeometryPadsRowsToFourBytes) {
    struct Case {
        int w, h, padding, stride;
    };
    // The padding equals the width modulo 4, since 3 * w bytes need that many more to reach a
    // multiple of four: width 5 takes 15 + 1 = 16. The image size counts the padding too.
    const Case cases[] = {{1, 1, 1, 4},  {2, 3, 2, 8},  {3, 2, 3, 12},
                          {4, 2, 0, 12}, {5, 1, 1, 16}, {7, 2, 3, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TFastBMP bmp = TFastBMP::CreateBlank(c.w, c.h);
        EXPECT_EQ(bmp.rowPadding, c.padding);
        EXPECT_EQ(bmp.rowStride, c.stride);
        EXPECT_EQ(bmp.rowStride % 4, 0);
        EXPECT_EQ(bmp.imageSize, c.stride * c.h);
        ASSERT_EQ(bmp.rows.size(), static_cast<size_t>(c.h));
        EXPECT_EQ(bmp.bits, bmp.rows[0]);
        for (int y = 1; y < c.h; ++y)
            EXPECT_EQ(bmp.rows[static_cast<size_t>(y)] - bmp.rows[0], y * c.stride);
    }
    EXPECT_TRUE(TFastBMP::CreateBlank(0, 5).empty());
    EXPECT_TRUE(TFastBMP::CreateBlank(3, -1).empty());
}

TEST(FastBMP, CopiesFromPicturesOfAnyStrideAndDepth) {
    Image bgra = Image::blank(3, 2, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = bgra.row(y) + 4 * x;
            p[0] = static_cast<uint8_t>(10 * x + y);
            p[1] = 100;
            p[2] = 200;
            p[3] = 9;
        }
    TFastBMP fromBgra = TFastBMP::CreateFromImage(bgra);
    ASSERT_EQ(fromBgra.width, 3);
    // Blue is 10 * 2 + 1 = 21; the fourth byte, 9, is dropped.
    EXPECT_EQ(at(fromBgra, 2, 1), (Px{21, 100, 200}));

    TFastBMP n = numbered(5, 3);
    Image bgr = n.toImage();
    EXPECT_EQ(bgr.stride, 16);
    TFastBMP back = TFastBMP::CreateFromImage(bgr);
    EXPECT_EQ(test::pixels(back), test::pixels(n));

    // Rows 32 bytes apart, as a frame from a decoder may be.
    std::vector<uint8_t> wide(32 * 3, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                wide[static_cast<size_t>(32 * y + 3 * x + c)] = n.pixel(x, y)[c];
    EXPECT_EQ(test::pixels(TFastBMP::CreateFromPixels(wide.data(), 5, 3, 32)), test::pixels(n));
}

TEST(FastBMP, DrawToClipsAtTheTargetEdges) {
    TFastBMP target = greyBmp({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    // At (2, -1) only the source's lower-left pixel, 3, falls inside the target, at column 2 of
    // the top row.
    greyBmp({{1, 2}, {3, 4}}).DrawTo(target, 2, -1);
    EXPECT_EQ(greyOf(target), (Grid{{0, 0, 3}, {0, 0, 0}, {0, 0, 0}}));
    greyBmp({{5, 6}, {7, 8}}).DrawTo(target, 0, 1);
    EXPECT_EQ(greyOf(target), (Grid{{0, 0, 3}, {5, 6, 0}, {7, 8, 0}}));
}

TEST(FastBMP, ResizeNearest) {
    struct Case {
        const char* name;
        Grid source;
        int w, h;
        Grid expected;
    };
    // From 2 to 5 columns f is 2.5, so runs of 3 start at 0 and 2, and the second covers column 2.
    // From 4 to 3 columns the step is 4 * 65536 / 3 = 87381, whose multiples shifted right by 16
    // give columns 0, 1 and 2.
    const Case cases[] = {
        // Enlarging: runs of round(f + 0.5) starting at trunc(x * f), later runs on top.
        {"2x2 to 5x3",
         {{10, 20}, {30, 40}},
         5,
         3,
         {{10, 10, 20, 20, 20}, {30, 30, 40, 40, 40}, {30, 30, 40, 40, 40}}},
        {"1x1 to 3x2", {{9}}, 3, 2, {{9, 9, 9}, {9, 9, 9}}},
        // Shrinking: 16-bit fixed-point steps.
        {"4x1 to 3x1", {{1, 2, 3, 4}}, 3, 1, {{1, 2, 3}}},
        {"5x3 to 2x2", {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}, 2, 2, {{1, 3}, {6, 8}}},
        // Wider but lower: not larger in both directions, so the fixed-point path.
        {"2x4 to 3x2", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, 3, 2, {{1, 1, 2}, {5, 5, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFastBMP target = TFastBMP::CreateBlank(c.w, c.h);
        greyBmp(c.source).ResizeNearest(target);
        EXPECT_EQ(greyOf(target), c.expected);
    }
}

TEST(FastBMP, ResizeBilinear) {
    struct Case {
        const char* name;
        Grid source;
        int w, h;
        Grid expected;
    };
    const Grid s = {{0, 100, 200}, {50, 150, 250}};
    // The step is (source size - 1) / target size, so the last source column is approached but not
    // reached: from 3 to 4 columns the positions are 0, 0.5, 1 and 1.5, and the top row ends at
    // 150, not 200. Results are truncated.
    const Case cases[] = {
        {"3x2 to 4x3", s, 4, 3, {{0, 50, 100, 150}, {16, 66, 116, 166}, {33, 83, 133, 183}}},
        // A third of the way to the next column weighs the next column by a third.
        {"3x2 to 3x3", s, 3, 3, {{0, 66, 133}, {16, 83, 149}, {33, 99, 166}}},
        // One source row: both rows of the weights are that row.
        {"4x1 to 6x2", {{0, 90, 200, 30}}, 6, 2, {{0, 45, 90, 145, 200, 115}, {0, 45, 90, 145, 200, 115}}},
        // One source column: nearest neighbour instead.
        {"1x2 to 2x4", {{10}, {20}}, 2, 4, {{10, 10}, {10, 10}, {20, 20}, {20, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFastBMP target = TFastBMP::CreateBlank(c.w, c.h);
        greyBmp(c.source).ResizeBilinear(target);
        EXPECT_EQ(greyOf(target), c.expected);
    }
}

// Equal sizes need a path of their own: the bilinear step for 5 columns would be 4 / 5, which
// blends neighbours even though nothing is scaled.
TEST(FastBMP, ResizeEqualSizeCopiesAndEmptyTargetIsLeftAlone) {
    TFastBMP n = numbered(5, 2);
    for (bool bilinear : {false, true}) {
        TFastBMP same = TFastBMP::CreateBlank(5, 2);
        bilinear ? n.ResizeBilinear(same) : n.ResizeNearest(same);
        EXPECT_EQ(test::pixels(same), test::pixels(n));
        TFastBMP none;
        bilinear ? n.ResizeBilinear(none) : n.ResizeNearest(none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(FastBMP, WrapWorksOnForeignMemoryInPlace) {
    // The view only borrows this buffer, so the vector must outlive it and must not be resized
    // meanwhile. Moving the view hands over the same pointer and leaves the old object empty.
    std::vector<uint8_t> memory(static_cast<size_t>(TFastRGB::strideFor(3) * 2), 0);
    TFastBMP view = TFastBMP::Wrap(memory.data(), 3, 2);
    EXPECT_FALSE(view.ownsPixels());
    view.pixel(2, 1)[1] = 77;
    EXPECT_EQ(memory[static_cast<size_t>(12 + 6 + 1)], 77);
    TFastBMP moved = std::move(view);
    EXPECT_EQ(moved.bits, memory.data());
    EXPECT_TRUE(view.empty());
}

} // namespace
} // namespace clipmoth::edit
