#include "edit/FrameEffects.h"
#include "tests/edit/Fixtures.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
        ApplyEffectChain(expected, some(), MirrorSwitches{false, true}, film.random());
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
    FrameEffects effects;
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

TEST(FrameEffects, FlipAndMirrorAreEachJobsOwn) {
    FrameEffects effects;
    EffectValues contrast;
    contrast.contrast = 10;
    // A job with effects and mirror, one with flip alone, one with nothing: no job's switch
    // reaches another.
    effects.setTaskEffects(0, contrast, MirrorSwitches{false, true});
    effects.setTaskEffects(1, EffectValues{}, MirrorSwitches{true, false});
    effects.setTaskEffects(2, EffectValues{});
    EXPECT_TRUE(effects.taskSwitches(0).mirror);
    EXPECT_FALSE(effects.taskSwitches(2).any());

    TFastBMP mirrored = colourful(5, 3), flipped = colourful(5, 3);
    FxMirror(mirrored);
    FxContrast(mirrored, 10);
    FxFlipVertical(flipped);
    OwnedHookFrame a(0, colourful(5, 3), 16), b(1, colourful(5, 3), 16), c(2, colourful(5, 3), 16);
    effects.onVideoHook(a.frame);
    effects.onVideoHook(b.frame);
    effects.onVideoHook(c.frame);
    EXPECT_EQ(pixels(a.picture()), pixels(mirrored));
    EXPECT_EQ(pixels(b.picture()), pixels(flipped));
    EXPECT_EQ(pixels(c.picture()), pixels(colourful(5, 3)));

    // From the item, as the batch runner hands a job over.
    sources::TDVDItem item;
    item.effects.mirror = true;
    EXPECT_TRUE(item.effects.anyEffect());
    effects.setTaskEffects(3, item);
    EXPECT_EQ(effects.taskSwitches(3), (MirrorSwitches{false, true}));
}

TEST(FrameEffects, JobsRunTheirHooksAtTheSameTimeEachWithItsOwnOldFilm) {
    // Two jobs' hooks on two threads at once, old film and noise on: each job draws from a
    // generator and scratch lines of its own, so the frames of a job come out the same as when
    // that job runs alone, whatever the other does meanwhile.
    EffectValues v;
    v.oldFilm = 12;
    v.noise = 40;
    auto runJob = [&](FrameEffects& effects, int task, int frames) {
        std::vector<std::vector<test::Px>> out;
        for (int i = 0; i < frames; ++i) {
            OwnedHookFrame f(task, colourful(40, 30), TFastRGB::strideFor(40));
            effects.onVideoHook(f.frame);
            out.push_back(pixels(f.picture()));
        }
        return out;
    };
    // Seeds from a clock that always says the same: every job's generator is the same sequence.
    FrameEffects alone(nullptr, {}, [] { return uint32_t{12345}; });
    alone.setTaskEffects(0, v);
    const auto expected = runJob(alone, 0, 30);

    FrameEffects both(nullptr, {}, [] { return uint32_t{12345}; });
    both.setTaskEffects(0, v);
    both.setTaskEffects(1, v);
    std::vector<std::vector<test::Px>> got0, got1;
    std::thread t0([&] { got0 = runJob(both, 0, 30); });
    std::thread t1([&] { got1 = runJob(both, 1, 30); });
    t0.join();
    t1.join();
    EXPECT_EQ(got0, expected);
    EXPECT_EQ(got1, expected);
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

TEST(FrameEffects, OwnTextureClipOpensTheShippedClipOnDemand) {
    FrameEffects effects(OldFilm::TexturePathIn(clipmoth::test::ProgramDir()));
    EXPECT_FALSE(effects.texture().isOpen());
    EffectValues v;
    v.oldFilm = 3;
    effects.setTaskEffects(2, v);
    // White in, and a white texture would leave it white: the clip's darker marks show it was used.
    OwnedHookFrame f(2, makeBmp(64, 48, [](int, int) { return Px{255, 255, 255}; }), TFastRGB::strideFor(64));
    effects.onVideoHook(f.frame);
    EXPECT_TRUE(effects.texture().isOpen());
}

TEST(FrameEffects, JobsShareTheTextureClipsOneSequence) {
    // The clip plays on from one user to the next: the preview's state and a job's draw
    // consecutive texture frames, as one user drawing twice would.
    auto clipAt = [](int skipPairs) {
        TextureClip clip;
        EXPECT_TRUE(clip.open(OldFilm::TexturePathIn(clipmoth::test::ProgramDir())).ok());
        Image picture;
        for (int i = 0; i <= skipPairs; ++i)
            EXPECT_TRUE(clip.next(picture));
        return picture;
    };
    auto shared = std::make_shared<TextureClip>();
    ASSERT_TRUE(shared->open(OldFilm::TexturePathIn(clipmoth::test::ProgramDir())).ok());
    OldFilm preview(nullptr, shared);
    FrameEffects effects(shared);
    EXPECT_EQ(&effects.texture(), shared.get());
    Image first, second;
    ASSERT_TRUE(preview.texture()->next(first));
    ASSERT_TRUE(effects.texture().next(second));
    EXPECT_EQ(first.data, clipAt(0).data);
    EXPECT_EQ(second.data, clipAt(1).data);
    EXPECT_NE(first.data, second.data);
}

} // namespace
} // namespace clipmoth::edit
