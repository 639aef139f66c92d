/*
 * Checks the hover fade of a button as plain state, without a window or a real timer. The pointer
 * and press calls set the direction or the frame, and each tick() then shows a blend at the
 * current level before moving the level by 10. At either end the look becomes a plain frame and
 * the timer stops. The blend table supplies the byte arithmetic for mixing the normal and hover
 * frames.
 */
#include "controls/ButtonFade.h"

#include <gtest/gtest.h>
#include <vector>

namespace clipmoth::controls {
namespace {

using Look = ButtonFade::Look;

Look blended(int level) {
    return Look{true, ButtonFade::Normal, level};
}
Look frame(int k) {
    return Look{false, k, 0};
}

// Each entry is level * diff >> 8, rounded towards minus infinity: 10 * 100 gives 3, but 10 * -100
// = -1000 gives -4.
TEST(BlendTable, ProductShiftedRightWithTheSignKept) {
    const BlendTable& t = ButtonFade::table();
    struct Case {
        int level, diff, expected;
    };
    const Case cases[] = {
        {0, 255, 0},       {0, -255, 0}, {255, 255, 254}, {255, -255, -255}, {128, 1, 0},
        {128, -1, -1},     {1, -1, -1},  {1, 1, 0},       {10, 100, 3},      {10, -100, -4},
        {200, -128, -100}, {255, 0, 0},  {17, 15, 0},     {17, -15, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.at(c.level, c.diff), c.expected) << "level " << c.level << " diff " << c.diff;
}

TEST(BlendTable, BlendKeepsNormalAtZeroAndReachesHoverWithinOneStepAtFull) {
    const BlendTable& t = ButtonFade::table();
    const std::vector<uint8_t> normal{0, 255, 10, 200, 77, 128};
    const std::vector<uint8_t> hover{255, 0, 200, 10, 77, 129};
    // blend() works in place, with the normal bytes as its input, so work has to be reset before
    // each call.
    std::vector<uint8_t> work = normal;
    t.blend(work.data(), hover.data(), work.size(), 0);
    EXPECT_EQ(work, normal);
    work = normal;
    t.blend(work.data(), hover.data(), work.size(), 255);
    // Full level is 255/256, so rising bytes end one short (0 to 255 gives 254), while falling
    // ones arrive exactly because of the rounding.
    for (size_t k = 0; k < work.size(); ++k)
        EXPECT_LE(std::abs(int(work[k]) - int(hover[k])), 1) << "byte " << k;
    work = normal;
    t.blend(work.data(), hover.data(), work.size(), 128);
    EXPECT_EQ(work[0], 127); // 0 + (128 * 255 >> 8)
    EXPECT_EQ(work[1], 127); // 255 + floor(-127.5): rounds towards minus infinity
}

TEST(ButtonFade, FadeInStepsByTenEveryTickThenSettlesOnHover) {
    ButtonFade f;
    f.enter(true, true);
    ASSERT_TRUE(f.timerRunning());
    EXPECT_TRUE(f.fadingIn());
    for (int k = 0; k < 25; ++k) {
        f.tick();
        // The look holds the level from before the step: tick 1 draws 0 and leaves 10, tick 25
        // draws 240 and leaves 250.
        EXPECT_EQ(f.look(), blended(k * 10)) << "tick " << k + 1;
        EXPECT_EQ(f.level(), (k + 1) * 10);
        EXPECT_TRUE(f.timerRunning());
    }
    f.tick(); // draws 250, the level passes 255: the hover frame shows and the timer stops
    EXPECT_EQ(f.look(), frame(ButtonFade::Hover));
    EXPECT_EQ(f.level(), 255);
    EXPECT_FALSE(f.timerRunning());
    EXPECT_FALSE(f.fadingIn());

    f.leave(true, true);
    std::vector<int> levels;
    while (f.timerRunning()) {
        f.tick();
        if (f.look().blended) levels.push_back(f.look().level);
    }
    ASSERT_EQ(levels.size(), 25u); // 255, 245, ..., 15; the tick that draws 5 ends on the normal frame
    EXPECT_EQ(levels.front(), 255);
    EXPECT_EQ(levels.back(), 15);
    EXPECT_EQ(f.look(), frame(ButtonFade::Normal));
    EXPECT_EQ(f.level(), 0);
}

TEST(ButtonFade, ReversedFadeContinuesFromTheLevelReached) {
    ButtonFade f;
    f.enter(true, true);
    for (int k = 0; k < 10; ++k)
        f.tick();
    ASSERT_EQ(f.level(), 100);
    // Turning round keeps the level, so the next tick draws 100 again instead of jumping to 255.
    f.leave(true, true);
    EXPECT_TRUE(f.fadingOut());
    EXPECT_FALSE(f.fadingIn());
    f.tick();
    EXPECT_EQ(f.look(), blended(100));
    EXPECT_EQ(f.level(), 90);
    // And back again before it ends.
    f.tick();
    f.enter(true, true);
    f.tick();
    EXPECT_EQ(f.look(), blended(80));
    EXPECT_EQ(f.level(), 90);
    int ticks = 0;
    // The limit of 100 ticks keeps a fade that never ends from hanging the test.
    while (f.timerRunning() && ticks < 100) {
        f.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 17); // 90 .. 250, then hover
    EXPECT_EQ(f.look(), frame(ButtonFade::Hover));
}

TEST(ButtonFade, PressStopsTheFadeAndShowsThePressedFrame) {
    ButtonFade f;
    f.enter(true, true);
    f.tick();
    f.tick();
    // A press drops the fade at level 20 and sets the level to 255, so that a later leave fades
    // from the full hover picture.
    f.press();
    EXPECT_FALSE(f.timerRunning());
    EXPECT_FALSE(f.fadingIn());
    EXPECT_EQ(f.look(), frame(ButtonFade::Pressed));
    EXPECT_EQ(f.level(), 255);
    f.release();
    EXPECT_EQ(f.look(), frame(ButtonFade::Hover));
    f.leave(true, true); // the fade out starts at full level
    f.tick();
    EXPECT_EQ(f.look(), blended(255));
}

TEST(ButtonFade, WithoutFadeOrWhenDisabled) {
    ButtonFade f;
    f.enter(false, true);
    EXPECT_FALSE(f.timerRunning());
    EXPECT_EQ(f.look(), frame(ButtonFade::Hover));
    f.leave(false, true);
    EXPECT_EQ(f.look(), frame(ButtonFade::Normal));

    // The first argument asks for a fade, the second says whether the button is enabled. A fresh
    // object shows that a disabled button stays on Normal with or without the fade.
    ButtonFade d;
    d.enter(true, false);
    EXPECT_FALSE(d.timerRunning());
    EXPECT_EQ(d.look(), frame(ButtonFade::Normal));
    d.enter(false, false);
    EXPECT_EQ(d.look(), frame(ButtonFade::Normal));
    d.leave(true, false);
    EXPECT_FALSE(d.timerRunning());
}

} // namespace
} // namespace clipmoth::controls
