/*
 * Steps the splash by hand, with no real timers, and checks its opacity, its timing and its answer
 * to clicks. One timer drives both fades and the other the hold between them, so control passes
 * from the first to the second and back. runToEnd() plays a splash to its close and records what
 * it showed; at() brings a new one to a chosen phase, from which the click and close tests go on.
 */
#include "app/core/SplashTiming.h"

#include <gtest/gtest.h>
#include <vector>

namespace clipmoth::app {
namespace {

// Runs the splash on a stepped clock: whichever timer runs fires after its interval.
struct SplashRun {
    std::vector<int> opacities; // shown by each fade tick, in order
    int fadeInTicks = 0;
    int fadeOutTicks = 0;
    int elapsedMs = 0;
};

SplashRun runToEnd(SplashTiming& s) {
    SplashRun r;
    // The guard bounds a splash that would never close, so a test fails on closed() instead of
    // hanging.
    for (int guard = 0; !s.closed() && guard < 1000; ++guard) {
        if (s.timer1Running()) {
            r.elapsedMs += SplashTiming::kFadeMs;
            // Direction and counter are read before the tick, since they must describe the tick
            // about to run and not the state it leaves.
            const bool out = s.fadingOut();
            const bool holdStarts = s.counter() >= 256; // this tick shows nothing new
            s.timer1Tick();
            if (!holdStarts) {
                r.opacities.push_back(s.opacity());
                (out ? r.fadeOutTicks : r.fadeInTicks)++;
            }
        } else if (s.timer2Running()) {
            r.elapsedMs += SplashTiming::kHoldMs;
            s.timer2Tick();
        } else {
            // Not closed and no timer running: nothing would move the splash on by itself.
            break;
        }
    }
    return r;
}

TEST(SplashTiming, FadesInHoldsAndFadesOutWithoutAClick) {
    SplashTiming s;
    EXPECT_EQ(s.opacity(), 0);
    s.start();
    const SplashRun r = runToEnd(s);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(r.fadeInTicks, 18);  // 0, 15, ..., 255
    EXPECT_EQ(r.fadeOutTicks, 26); // 255, 245, ..., 5; the tick that shows 5 also closes
    ASSERT_EQ(r.opacities.size(), 18u + 26u);
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(r.opacities[k], k * 15);
    for (int k = 0; k < 26; ++k)
        EXPECT_EQ(r.opacities[18 + k], 255 - k * 10);
    // 18 fade ticks and the one that starts the hold, the hold, 26 fade-out ticks.
    EXPECT_EQ(r.elapsedMs, 19 * 30 + 2000 + 26 * 30);
    EXPECT_FALSE(s.timer1Running());
    EXPECT_FALSE(s.timer2Running());
}

enum class Phase { FadingIn, Holding, FadingOut };

// Reaches the phase through real ticks, so that counter, opacity and timers agree as they would in
// a running splash.
SplashTiming at(Phase phase) {
    SplashTiming s;
    s.start();
    for (int k = 0; k < 5; ++k)
        s.timer1Tick(); // opacity 60
    if (phase == Phase::FadingIn) return s;
    // The fade timer stops when the hold begins, which ends this loop at opacity 255.
    while (s.timer1Running())
        s.timer1Tick();
    if (phase == Phase::Holding) return s;
    s.timer2Tick();
    // The first fade-out tick still shows full opacity, so three ticks show 255, 245 and 235.
    for (int k = 0; k < 3; ++k)
        s.timer1Tick(); // opacity 235
    return s;
}

// Compared as a whole, so one check covers all four values; the printer below makes a mismatch
// readable.
struct State {
    int opacity;
    bool fadingOut, timer1, timer2;
    bool operator==(const State&) const = default;
};
State stateOf(const SplashTiming& s) {
    return {s.opacity(), s.fadingOut(), s.timer1Running(), s.timer2Running()};
}

std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << "{opacity " << s.opacity << ", fadingOut " << s.fadingOut << ", timer1 " << s.timer1
              << ", timer2 " << s.timer2 << "}";
}

TEST(SplashTiming, PressAndReleaseFollowThePhase) {
    struct Case {
        const char* name;
        Phase phase;
        State afterPress;
        State afterRelease;
    };
    const Case cases[] = {
        // The press jumps to full opacity and holds; the release then starts the fade out.
        {"fading in", Phase::FadingIn, {255, false, false, true}, {255, true, true, false}},
        // The press starts the fade out; the release changes nothing.
        {"holding", Phase::Holding, {255, true, true, false}, {255, true, true, false}},
        // Nothing happens while fading out.
        {"fading out", Phase::FadingOut, {235, true, true, false}, {235, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplashTiming s = at(c.phase);
        const int counterBefore = s.counter();
        // click() is called once for the press and once for the release, so the second call meets
        // the state the first one left.
        s.click();
        EXPECT_EQ(stateOf(s), c.afterPress);
        s.click();
        EXPECT_EQ(stateOf(s), c.afterRelease);
        // Opacity alone could hide a counter that had moved, as the jump would show only at the
        // next tick.
        if (c.phase == Phase::FadingOut) {
            EXPECT_EQ(s.counter(), counterBefore);
        }
        EXPECT_FALSE(s.closed());
    }
}

TEST(SplashTiming, ClickInFadeInThenFadeOutFromFullOpacity) {
    SplashTiming s = at(Phase::FadingIn);
    s.click();
    s.click();
    // The run starts after both clicks, so the opacity of 60 from before them is not recorded and
    // the first entry belongs to the fade out.
    const SplashRun r = runToEnd(s);
    ASSERT_FALSE(r.opacities.empty());
    EXPECT_EQ(r.opacities.front(), 255);
    EXPECT_EQ(r.opacities.back(), 5);
    EXPECT_TRUE(s.closed());
}

TEST(SplashTiming, ClosesAtOnceWhenStartUpFails) {
    for (Phase phase : {Phase::FadingIn, Phase::Holding, Phase::FadingOut}) {
        SplashTiming s = at(phase);
        s.closeNow();
        EXPECT_TRUE(s.closed());
        EXPECT_FALSE(s.timer1Running());
        EXPECT_FALSE(s.timer2Running());
        // A click or tick that comes in after the close must not start a timer again.
        s.click();
        s.timer1Tick();
        s.timer2Tick();
        EXPECT_FALSE(s.timer1Running());
        EXPECT_FALSE(s.timer2Running());
    }
}

} // namespace
} // namespace clipmoth::app
