/*
 * Checks how a picture's size is scaled to a box in whole pixels, keeping its shape. FitInBox
 * enlarges or shrinks until one side meets the box, while ShrinkIntoBox leaves a picture that
 * already fits alone. Both round to the nearest pixel, and input without a positive size gives 0.
 */
#include "common/FitInBox.h"

#include <gtest/gtest.h>

#include <tuple>

namespace clipmoth {
namespace {

struct FitCase {
    double width, height;
    int boxWidth, boxHeight;
    int wantWidth, wantHeight;
    const char* why;
};

TEST(FitInBox, KeepsTheShapeAndFillsTheSideThatMeetsTheBoxFirst) {
    // The side that meets the box first sets the scale, and the other side follows: 1920 x 1080
    // takes the full 290 and 290 * 1080 / 1920 = 163.125, so 163. For 5000 x 1 the height would be
    // 0.01, which is raised to 1.
    const FitCase cases[] = {
        {1920, 1080, 290, 166, 290, 163, "wider than the box: bars above and below"},
        {768, 576, 290, 166, 221, 166, "narrower than the box: bars at the sides"},
        {1920, 1080, 40, 30, 40, 23, "an exact half rounds up (22.5)"},
        {1080, 1920, 30, 40, 23, 40, "the same turned upright"},
        {400, 300, 800, 600, 800, 600, "the same shape as the box: the whole box, enlarged"},
        {100, 100, 50, 38, 38, 38, "square into a wide box"},
        {5000, 1, 50, 38, 50, 1, "a thin line keeps one pixel"},
        {1, 5000, 50, 38, 1, 38, "a thin column keeps one pixel"},
        {1024, 576, 290, 166, 290, 163, "stretched pixels given as the shown width"},
        {700.5, 300.25, 100, 100, 100, 43, "sizes that are not whole numbers"},
    };
    for (const FitCase& c : cases) {
        const FittedSize f = FitInBox(c.width, c.height, c.boxWidth, c.boxHeight);
        EXPECT_EQ(f.width, c.wantWidth) << c.why;
        EXPECT_EQ(f.height, c.wantHeight) << c.why;
    }
}

TEST(FitInBox, NothingToFitGivesNoSize) {
    // One value at a time is zero or negative, in the picture or in the box, and both results must
    // be 0.
    for (const auto& [w, h, bw, bh] : {std::tuple{0.0, 10.0, 10, 10}, std::tuple{10.0, -1.0, 10, 10},
                                       std::tuple{10.0, 10.0, 0, 10}, std::tuple{10.0, 10.0, 10, -5}}) {
        const FittedSize f = FitInBox(w, h, bw, bh);
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.height, 0);
    }
}

TEST(FitInBox, ShrinkingLeavesAPictureTheBoxHoldsAtItsOwnSize) {
    const FitCase cases[] = {
        {40, 30, 50, 38, 40, 30, "smaller: its own size"},
        {50, 38, 50, 38, 50, 38, "exactly the box"},
        {51, 38, 50, 38, 50, 37, "one pixel too wide: shrunk (37.25)"},
        {640, 480, 50, 38, 50, 38, "4:3 into nearly 4:3 (37.5 rounds up)"},
        {1280, 720, 50, 38, 50, 28, "wide"},
    };
    for (const FitCase& c : cases) {
        const FittedSize f =
            ShrinkIntoBox(static_cast<int>(c.width), static_cast<int>(c.height), c.boxWidth, c.boxHeight);
        EXPECT_EQ(f.width, c.wantWidth) << c.why;
        EXPECT_EQ(f.height, c.wantHeight) << c.why;
    }
    EXPECT_EQ(ShrinkIntoBox(0, 10, 50, 38).width, 0);
}

} // namespace
} // namespace clipmoth
