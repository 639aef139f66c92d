#include "edit/FrameEffects.h"
#include "tests/edit/Fixtures.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace clipmoth::edit {
namespace {

using test::at;
using test::makeBmp;
using test::pixels;
using test::Px;

// A hook frame over its own memory, rows `stride` bytes apart, padding filled with 0xCD.
struct OwnedHookFrame {
    std::vector<uint8_t> memory;
    media::HookFrame frame;

    OwnedHookFrame(int task, const TFastBMP& picture, int stride)
        : memory(static_cast<size_t>(stride * picture.height), 0xCD) {
        picture.DrawTo(memory.data(), picture.width, picture.height, stride, 0, 0);
        frame.task = task;
        frame.data = memory.data();
        frame.width = picture.width;
        frame.height = picture.height;
        frame.stride = stride;
    }
    TFastBMP picture() const {
        return TFastBMP::CreateFromPixels(memory.data(), frame.width, frame.height, frame.stride);
    }
    bool paddingIntact() const {
        for (int y = 0; y < frame.height; ++y)
            for (int i = 3 * frame.width; i < frame.stride; ++i)
                if (memory[static_cast<size_t>(y * frame.stride + i)] != 0xCD) return false;
        return true;
    }
};

TFastBMP colourful(int w, int h) {
    return makeBmp(w, h, [](int x, int y) {
        return Px{(16 * y + 5 * x) % 256, (37 * x + 11 * y) % 256, (255 - 9 * x) % 256};
    });
}

EffectValues some() {
    EffectValues v;
    v.brightness = 40;
    v.saturation = -100;
    v.blur = 1;
    v.blue = 30;
    return v;
}

TEST(ProcessFrame, HookFramesOfAnyStrideGetTheChain) {
    OldFilm film;
    for (int w : {5, 6, 8}) {
        TFastBMP expected = colourful(w, 4);
        ApplyEffectChain(expected, some(), MirrorSwitches{false, true});
        for (int stride : {TFastRGB::strideFor(w), 64}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " stride " << stride);
            OwnedHookFrame hook(0, colourful(w, 4), stride);
            ProcessFrame(hook.frame, some(), MirrorSwitches{false, true}, film);
            EXPECT_EQ(pixels(hook.picture()), pixels(expected));
            EXPECT_TRUE(hook.paddingIntact());
        }
    }
}

TEST(ProcessFrame, OldFilmMakesItsLinesForTheFrameWhenNoneExist) {
    OldFilm film; // no texture: scratches and speckle only
    EffectValues v;
    v.oldFilm = 12;
    TFastBMP frame = colourful(40, 10);
    ProcessFrame(frame, v, {}, film);
    EXPECT_EQ(film.scratchLines().size(), 3u);
    for (const auto& line : film.scratchLines()) {
        EXPECT_GE(line->x, -1.0);
        EXPECT_LT(line->x, 41.0);
    }
    for (const Px& p : pixels(frame))
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]); // grey from 11 up
    // Lines already set (by the dialog) are kept, whatever the value of this frame.
    ProcessFrame(frame, v, {}, film);
    v.oldFilm = 30;
    ProcessFrame(frame, v, {}, film);
    EXPECT_EQ(film.scratchLines().size(), 3u);
}

TEST(FrameEffects, EachFrameGetsItsOwnTasksValues) {
    OldFilm film;
    FrameEffects effects(film);
    EffectValues bright, red;
    bright.brightness = 60;
    red.red = 255;
    effects.setTaskEffects(0, bright);
    effects.setTaskEffects(1, red);
    EXPECT_EQ(effects.taskEffects(1), red);

    media::TranscoderEvents events;
    effects.connect(events);
    ASSERT_TRUE(events.onVideoInputHook && events.onVideoOutputHook);

    TFastBMP brightExpected = colourful(6, 3), redExpected = colourful(6, 3);
    FxBrightness(brightExpected, 60);
    FxColorShift(redExpected, 255, 0, 0);
    // Frames of the two jobs interleave, through either hook.
    for (int round = 0; round < 3; ++round) {
        OwnedHookFrame a(0, colourful(6, 3), 20), b(1, colourful(6, 3), 20), c(7, colourful(6, 3), 20);
        events.onVideoOutputHook(a.frame);
        events.onVideoInputHook(b.frame);
        events.onVideoOutputHook(c.frame);
        EXPECT_EQ(pixels(a.picture()), pixels(brightExpected));
        EXPECT_EQ(pixels(b.picture()), pixels(redExpected));
        EXPECT_EQ(pixels(c.picture()), pixels(colourful(6, 3))); // a task without values
    }

    effects.removeTask(0);
    OwnedHookFrame again(0, colourful(6, 3), 20);
    effects.onVideoHook(again.frame);
    EXPECT_EQ(pixels(again.picture()), pixels(colourful(6, 3)));
    effects.clear();
    EXPECT_FALSE(effects.taskEffects(1).any());
}

TEST(FrameEffects, MirrorSwitchesApplyOnlyToJobsWithEffects) {
    OldFilm film;
    FrameEffects effects(film);
    EffectValues v;
    v.contrast = 10;
    effects.setTaskEffects(0, v);
    effects.setTaskEffects(1, EffectValues{});
    effects.setMirrorSwitches({false, true});
    EXPECT_TRUE(effects.mirrorSwitches().mirror);

    TFastBMP expected = colourful(5, 3);
    FxMirror(expected);
    FxContrast(expected, 10);
    OwnedHookFrame withEffects(0, colourful(5, 3), 16), without(1, colourful(5, 3), 16);
    effects.onVideoHook(withEffects.frame);
    effects.onVideoHook(without.frame);
    EXPECT_EQ(pixels(withEffects.picture()), pixels(expected));
    EXPECT_EQ(pixels(without.picture()), pixels(colourful(5, 3)));

    effects.setMirrorSwitches({true, false});
    TFastBMP flipped = colourful(5, 3);
    FxFlipVertical(flipped);
    FxContrast(flipped, 10);
    OwnedHookFrame f(0, colourful(5, 3), 16);
    effects.onVideoHook(f.frame);
    EXPECT_EQ(pixels(f.picture()), pixels(flipped));
}

TEST(FrameEffects, TableChangesWhileHooksRun) {
    FrameEffects effects;
    EffectValues v;
    v.brightness = 10;
    effects.setTaskEffects(0, v);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            OwnedHookFrame f(0, colourful(8, 8), 24);
            effects.onVideoHook(f.frame);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        effects.setTaskEffects(i % 5 + 1, v);
        if (i % 7 == 0) effects.removeTask(i % 5 + 1);
    }
    stop = true;
    worker.join();
    EXPECT_EQ(effects.taskEffects(0), v);
}

TEST(FrameEffects, OwnOldFilmOpensTheShippedTextureOnDemand) {
    FrameEffects effects(OldFilm::TexturePathIn(clipmoth::test::ProgramDir()));
    EXPECT_FALSE(effects.oldFilm().textureOpen());
    EffectValues v;
    v.oldFilm = 3;
    effects.setTaskEffects(2, v);
    OwnedHookFrame f(2, makeBmp(64, 48, [](int, int) { return Px{255, 255, 255}; }), TFastRGB::strideFor(64));
    effects.onVideoHook(f.frame);
    EXPECT_TRUE(effects.oldFilm().textureOpen());
    EXPECT_EQ(effects.oldFilm().framesWithoutTexture(), 0);
    EXPECT_EQ(effects.oldFilm().scratchLines().size(), 1u);
}

} // namespace
} // namespace clipmoth::edit
