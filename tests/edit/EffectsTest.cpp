/*
 * Checks the picture effects against exact pixel values, from the random generator up to the chain
 * that runs them together. Single routines run in place on small pictures whose results were
 * worked out beforehand, while the main chain tests replay the steps by hand on a second copy and
 * compare the two. Noise draws from g_random, which carries its state from one test to the next,
 * so a test whose pixels depend on the draws must seed it just before the run, and again before
 * the run it is compared with. Pixels read blue, green, red.
 */
#include "edit/Effects.h"
#include "tests/edit/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace clipmoth::edit {
namespace {

using test::at;
using test::greyBmp;
using test::greyOf;
using test::Grid;
using test::makeBmp;
using test::numbered;
using test::pixels;
using test::Px;

// The generator the tests' noise draws from; each test seeds it as it needs.
RandomGenerator g_random;

// A draw steps the seed to seed * 134775813 + 1 modulo 2^32, then returns (seed * n) >> 32, which
// lies in 0 to n - 1. From seed 0 the first step gives 1, so Random(100) is 0; the second gives
// 134775814, and 13477581400 >> 32 is 3. Seed 0xFFFFFFFF exercises the wrap-around, and n = 1 can
// only yield 0.
TEST(Generator, FollowsItsRecurrence) {
    struct Case {
        uint32_t seed;
        int n;
        std::vector<int> draws;
    };
    const Case cases[] = {
        {0, 100, {0, 3, 86, 20, 27, 67}},
        {12345, 1000, {385, 289, 79, 553}},
        {0xFFFFFFFFu, 256, {247, 51, 132, 33}},
        {99, 1, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        RandomGenerator random;
        random.SetRandSeed(c.seed);
        std::vector<int> got;
        for (size_t i = 0; i < c.draws.size(); ++i)
            got.push_back(random.Random(c.n));
        EXPECT_EQ(got, c.draws);
    }
    RandomGenerator random;
    random.SetRandSeed(0);
    for (int i = 0; i < 6; ++i)
        random.Random(100);
    EXPECT_EQ(random.RandSeed(), 2884733762u);
}

TEST(Generator, RandomizeTakesTheSeedClock) {
    RandomGenerator random([]() -> uint32_t { return 4242; });
    random.SetRandSeed(1);
    random.Randomize();
    EXPECT_EQ(random.RandSeed(), 4242u);
    random.SetSeedClock(nullptr);
    random.Randomize();
    const uint32_t a = random.RandSeed();
    // Without the pause both calls could read the same clock tick and give equal seeds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    random.Randomize();
    EXPECT_NE(random.RandSeed(), a); // the monotonic clock moves on

    // Two generators draw independently: one's draws leave the other's sequence as it was.
    RandomGenerator a1, b1;
    a1.SetRandSeed(7);
    b1.SetRandSeed(7);
    const int first = a1.Random(1000);
    b1.Random(1000);
    b1.Random(1000);
    EXPECT_EQ(a1.RandSeed(), 7u * 134775813u + 1u);
    // The product needs 64 bits: 943430692 * 1000 >> 32 is 219, while 32-bit arithmetic would lose
    // the high part that holds the result.
    EXPECT_EQ(first, static_cast<int>((uint64_t{7u * 134775813u + 1u} * 1000u) >> 32));
}

// One row of grey values through a table routine.
TEST(TableRoutines, BrightnessAndContrastCurves) {
    const std::vector<int> in = {0, 1, 100, 126, 127, 128, 200, 254, 255};
    struct Case {
        const char* name;
        std::function<void(TFastBMP&)> run;
        std::vector<int> out;
    };
    // Positive brightness b adds (255 - v) * b >> 8 and negative takes away v * |b| >> 8, so
    // neither can leave the range: 100 at 60 gains 9300 >> 8 = 36. The shift is also why 255 lifts
    // 0 only to 254 and why 1 changes nothing. Contrast c adds (v - 128) * c / 256 and clamps: 200
    // at 100 gains 28, and 128 stays put.
    const Case cases[] = {
        {"brightness 60",
         [](TFastBMP& b) { FxBrightness(b, 60); },
         {59, 60, 136, 156, 157, 157, 212, 254, 255}},
        {"brightness -60", [](TFastBMP& b) { FxBrightness(b, -60); }, {0, 1, 77, 97, 98, 98, 154, 195, 196}},
        {"brightness 255",
         [](TFastBMP& b) { FxBrightness(b, 255); },
         {254, 254, 254, 254, 254, 254, 254, 254, 255}},
        {"brightness -255", [](TFastBMP& b) { FxBrightness(b, -255); }, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"brightness 1", [](TFastBMP& b) { FxBrightness(b, 1); }, in},
        {"contrast 100", [](TFastBMP& b) { FxContrast(b, 100); }, {0, 0, 90, 126, 127, 128, 228, 255, 255}},
        // Negative products are truncated toward zero, not floored.
        {"contrast -100",
         [](TFastBMP& b) { FxContrast(b, -100); },
         {50, 50, 110, 126, 127, 128, 172, 205, 206}},
        {"contrast 255", [](TFastBMP& b) { FxContrast(b, 255); }, {0, 0, 73, 125, 127, 128, 255, 255, 255}},
        {"contrast -255",
         [](TFastBMP& b) { FxContrast(b, -255); },
         {127, 127, 127, 127, 127, 128, 129, 129, 129}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFastBMP bmp = greyBmp({in});
        c.run(bmp);
        EXPECT_EQ(greyOf(bmp), Grid{c.out});
    }
}

// Px holds blue, green, red while FxColorShift takes red, green, blue, so the cases read
// crosswise: shifts 5, -25, 250 turn {10, 20, 30} into blue 260 clamped to 255, green -5 clamped
// to 0 and red 35.
TEST(TableRoutines, ColorShiftPerChannel) {
    struct Case {
        int r, g, b;
        Px in, out;
    };
    const Case cases[] = {
        {5, -25, 250, {10, 20, 30}, {255, 0, 35}},
        {0, 0, 0, {10, 20, 30}, {10, 20, 30}},
        {-1, 1, 0, {0, 255, 0}, {0, 255, 0}},
    };
    for (const auto& c : cases) {
        TFastBMP bmp = makeBmp(1, 1, [&](int, int) { return c.in; });
        FxColorShift(bmp, c.r, c.g, c.b);
        EXPECT_EQ(at(bmp, 0, 0), c.out);
    }
    // +255 and -255 saturate the channel everywhere.
    for (int channel = 0; channel < 3; ++channel)
        for (int sign : {1, -1}) {
            TFastBMP bmp = makeBmp(16, 16, [](int x, int y) {
                return Px{16 * y + x, 255 - 16 * y - x, (7 * x) % 256};
            });
            const int shift = 255 * sign;
            FxColorShift(bmp, channel == 2 ? shift : 0, channel == 1 ? shift : 0, channel == 0 ? shift : 0);
            for (const Px& p : pixels(bmp))
                ASSERT_EQ(p[static_cast<size_t>(channel)], sign > 0 ? 255 : 0);
        }
}

TEST(TableRoutines, Saturation) {
    struct Case {
        int s;
        Px in, out;
    };
    // With g the truncated mean, a channel c becomes g - (g * s >> 8) + (c * s >> 8), clamped. The
    // two shifts round separately, hence the odd units near 256. For {200, 100, 50} at 510, g is
    // 116 and the grey part 116 - 231 = -115; adding 398, 199 and 99 gives 283, 84 and -16.
    const Case cases[] = {
        {0, {10, 20, 30}, {20, 20, 20}},     // grey: the truncated mean
        {0, {0, 1, 1}, {0, 0, 0}},           //
        {256, {10, 20, 30}, {10, 20, 30}},   // unchanged
        {255, {10, 20, 30}, {10, 20, 30}},   // c - 1 + 1
        {255, {0, 0, 2}, {0, 0, 1}},         // grey level 0: only the -1
        {255, {0, 0, 3}, {1, 1, 3}},         // grey level 1: +1, and -1 where c >= 1
        {510, {10, 20, 30}, {0, 20, 40}},    //
        {510, {200, 100, 50}, {255, 84, 0}}, // clamped both ways
        {600, {10, 20, 30}, {0, 20, 44}},    // beyond the slider's range the formula still holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "s=" << c.s);
        TFastBMP bmp = makeBmp(1, 1, [&](int, int) { return c.in; });
        FxSaturation(bmp, c.s);
        EXPECT_EQ(at(bmp, 0, 0), c.out);
    }
    // 256 is the identity everywhere; 255 moves each channel by at most one unit.
    auto colourful = [] {
        return makeBmp(16, 16, [](int x, int y) {
            return Px{16 * y + x, (37 * x + 11 * y) % 256, 255 - 16 * x};
        });
    };
    TFastBMP a = colourful(), b = colourful(), ref = colourful();
    FxSaturation(a, 256);
    EXPECT_EQ(pixels(a), pixels(ref));
    FxSaturation(b, 255);
    // A routine that did nothing at 255 would also stay within one unit, so a difference is
    // required too. The first pixel supplies one: {0, 0, 255} has mean 85 and becomes {1, 1, 255}.
    bool changed = false;
    for (size_t i = 0; i < pixels(b).size(); ++i)
        for (size_t c = 0; c < 3; ++c) {
            const int d = pixels(b)[i][c] - pixels(ref)[i][c];
            ASSERT_LE(std::abs(d), 1);
            changed |= d != 0;
        }
    EXPECT_TRUE(changed);
}

// The blue channel of test::numbered is 16 * y + x: the grids name the source pixel of each result.
TEST(Mosaic, BlocksTakeTheirSamplePixel) {
    struct Case {
        const char* name;
        int bw, bh;
        Grid blue;
    };
    // The sample lies half a block, rounded up, right of and below the block's corner, then is
    // clamped to the picture: at width 2 the block at x = 4 wants x = 5 and takes 4. The numbers
    // name pixels of the untouched picture although the routine writes in place, so no block may
    // sample what an earlier one has overwritten.
    const Case cases[] = {
        // Block 1: the lower-right neighbour, clamped at the right and bottom edges.
        {"1", 1, 1, {{17, 18, 19, 20, 20}, {33, 34, 35, 36, 36}, {33, 34, 35, 36, 36}}},
        {"2", 2, 2, {{17, 17, 19, 19, 20}, {17, 17, 19, 19, 20}, {33, 33, 35, 35, 36}}},
        {"3", 3, 3, {{34, 34, 34, 36, 36}, {34, 34, 34, 36, 36}, {34, 34, 34, 36, 36}}},
        {"2 x 1", 2, 1, {{17, 17, 19, 19, 20}, {33, 33, 35, 35, 36}, {33, 33, 35, 35, 36}}},
        // Larger than the picture: pixel (min(cx, w-1), min(cy, h-1)) everywhere.
        {"30", 30, 30, {{36, 36, 36, 36, 36}, {36, 36, 36, 36, 36}, {36, 36, 36, 36, 36}}},
        {"0", 0, 0, {{0, 1, 2, 3, 4}, {16, 17, 18, 19, 20}, {32, 33, 34, 35, 36}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFastBMP bmp = numbered(5, 3);
        FxMosaic(bmp, c.bw, c.bh);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const int b = c.blue[static_cast<size_t>(y)][static_cast<size_t>(x)];
                EXPECT_EQ(at(bmp, x, y), (Px{b, 255 - b, 7})) << x << "," << y;
            }
    }
    TFastBMP one = numbered(1, 1);
    FxMosaic(one, 1, 1);
    EXPECT_EQ(at(one, 0, 0), (Px{0, 255, 7}));
}

// A blur pass averages the four diagonal neighbours at the given distance, clamped to the picture,
// and reads results it has already written. In the 2 x 2 case the last pixel sees 60, 75, 83 and
// its own 120, and 338 >> 2 is 84. Changing the order in which pixels are visited would therefore
// change the expected values.
TEST(Neighbourhood, BlurSharpenEmbossInPlace) {
    // Sharpening feeds on its own results as well, with C the pixel and S the sum of the eight
    // around it, clamped at the edges. The 90 in this grid shows it: at strength 1 the pixels
    // above and to the left already hold 255, 0 and 255, so S is 255 + 0 + 0 + 255 + 90 + 10 + 140
    // + 140 = 890, and 180 - 111.25 gives 68. The untouched neighbours would give 72.
    const Grid base = {{0, 100, 200, 50}, {250, 30, 180, 90}, {60, 220, 10, 140}};
    struct Case {
        const char* name;
        Grid in;
        std::function<void(TFastBMP&)> run;
        Grid out;
    };
    // Emboss yields (C + 255 - N) / 2 rounded down, N being the neighbour the cases describe.
    // Equal pixels thus come out as 127, and 10 beside 50 gives 215 / 2 = 107.
    const Case cases[] = {
        // Pixels to the left were already blurred: 50, then (200+200+50+50)>>2, then ...
        {"blur pass 1, one row", {{0, 100, 200}}, [](TFastBMP& b) { FxBlurPass(b, 1); }, {{50, 125, 162}}},
        {"blur pass 1, 2x2",
         {{0, 40}, {80, 120}},
         [](TFastBMP& b) { FxBlurPass(b, 1); },
         {{60, 75}, {83, 84}}},
        {"blur pass 1",
         base,
         [](TFastBMP& b) { FxBlurPass(b, 1); },
         {{95, 181, 87, 101}, {139, 63, 160, 84}, {120, 107, 98, 120}}},
        // The widest pass first.
        {"blur 2",
         base,
         [](TFastBMP& b) { FxBlur(b, 2); },
         {{74, 76, 108, 116}, {74, 82, 99, 107}, {76, 86, 96, 102}}},
        {"blur 1x1", {{77}}, [](TFastBMP& b) { FxBlur(b, 10); }, {{77}}},
        // 2C - S/8 truncated toward zero: (51200 - 20800) / 128 = 237.5.
        {"sharpen 1, one row", {{0, 100, 200}}, [](TFastBMP& b) { FxSharpen(b, 1); }, {{0, 100, 237}}},
        {"sharpen 1",
         base,
         [](TFastBMP& b) { FxSharpen(b, 1); },
         {{0, 80, 255, 0}, {255, 0, 255, 68}, {0, 255, 0, 178}}},
        {"sharpen 2",
         base,
         [](TFastBMP& b) { FxSharpen(b, 2); },
         {{0, 122, 255, 0}, {255, 0, 255, 91}, {63, 255, 0, 148}}},
        {"sharpen flat",
         {{90, 90, 90}, {90, 90, 90}},
         [](TFastBMP& b) { FxSharpen(b, 3); },
         {{90, 90, 90}, {90, 90, 90}}},
        {"sharpen 1x1", {{77}}, [](TFastBMP& b) { FxSharpen(b, 10); }, {{77}}},
        // Interior rows: lower-right neighbour. The last two rows: column 1 of the bottom row as
        // it was before the pass (80 here).
        {"emboss 3x3",
         {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
         [](TFastBMP& b) { FxEmboss(b); },
         {{107, 107, 112}, {107, 112, 117}, {122, 127, 132}}},
        {"emboss",
         base,
         [](TFastBMP& b) { FxEmboss(b); },
         {{112, 87, 182, 107}, {142, 32, 107, 62}, {47, 127, 22, 87}}},
        {"emboss 2x2", {{10, 20}, {30, 40}}, [](TFastBMP& b) { FxEmboss(b); }, {{112, 117}, {122, 127}}},
        // Narrower or lower than 2 x 2: the neighbour clamped to the picture.
        {"emboss 1x1", {{77}}, [](TFastBMP& b) { FxEmboss(b); }, {{127}}},
        {"emboss 3x1", {{0, 100, 200}}, [](TFastBMP& b) { FxEmboss(b); }, {{77, 77, 127}}},
        {"emboss 1x3", {{0}, {100}, {200}}, [](TFastBMP& b) { FxEmboss(b); }, {{77}, {77}, {127}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFastBMP bmp = greyBmp(c.in);
        c.run(bmp);
        EXPECT_EQ(greyOf(bmp), c.out);
    }
}

// A draw d from Random(20) becomes d - 10 and is added to all three channels alike, which keeps
// the noise grey. Clamping is per channel: the second pixel gains 6, and only its 250 stops at
// 255.
TEST(NoiseEffect, OneColourlessDrawPerPixelFromTheTopRow) {
    TFastBMP bmp = makeBmp(3, 1, [](int x, int) {
        const Px in[] = {{10, 20, 30}, {0, 5, 250}, {128, 128, 128}};
        return in[x];
    });
    g_random.SetRandSeed(7);
    FxNoise(bmp, 20, g_random); // draws 4, 16, 5 give -6, +6, -5
    EXPECT_EQ(pixels(bmp), (std::vector<Px>{{4, 14, 24}, {6, 11, 255}, {123, 123, 123}}));

    // Two rows: the top row takes the first draws.
    TFastBMP two = greyBmp({{100}, {100}});
    g_random.SetRandSeed(7);
    FxNoise(two, 20, g_random);
    EXPECT_EQ(greyOf(two), (Grid{{94}, {106}}));
}

// The middle row or column of an odd size has no partner and must stay where it is, so both
// parities are tried in both directions.
TEST(FlipMirror, FlipAndMirrorOnOddAndEvenSizes) {
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 3}, {4, 3}, {3, 4}, {5, 2}, {2, 5}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TFastBMP ref = numbered(w, h);
        TFastBMP flipped = numbered(w, h), mirrored = numbered(w, h);
        FxFlipVertical(flipped);
        FxMirror(mirrored);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(at(flipped, x, y), at(ref, x, h - 1 - y));
                EXPECT_EQ(at(mirrored, x, y), at(ref, w - 1 - x, y));
            }
    }
    TFastBMP odd = greyBmp({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    FxFlipVertical(odd);
    FxMirror(odd);
    EXPECT_EQ(greyOf(odd), (Grid{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}));
}

TEST(MultiplyBlend, TargetPictureAndStrength) {
    struct Case {
        int picture, texture, strength, target, multiplied;
    };
    // Two pictures are written: picture becomes picture * texture / 255 rounded down, and target
    // moves from the texture towards that product by strength / 256. Flooring lets strength 255
    // arrive exactly: 128 + floor(-27.89) is 100, where truncation would stop at 101. At strength
    // 0 the target is the plain texture, yet picture still changes.
    const Case cases[] = {
        {200, 128, 255, 100, 100},                                               // the classic multiply
        {200, 255, 255, 200, 200},                                               // white texture: unchanged
        {200, 0, 255, 0, 0},                                                     // black texture: black
        {255, 255, 255, 255, 255}, {1, 254, 255, 0, 0}, {200, 128, 0, 128, 100}, // no strength: the texture
        {200, 128, 128, 114, 100}, // 128 + floor(128 * -28 / 256)
        {200, 128, 100, 117, 100}, // 128 + floor(-10.9375): floored, not truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " x " << c.texture << " k=" << c.strength);
        TFastBMP target = TFastBMP::CreateBlank(1, 1);
        TFastBMP picture = greyBmp({{c.picture}});
        TFastBMP texture = greyBmp({{c.texture}});
        FxMultiplyBlend(target, picture, texture, c.strength);
        EXPECT_EQ(greyOf(target), (Grid{{c.target}}));
        EXPECT_EQ(greyOf(picture), (Grid{{c.multiplied}}));
    }
}

// Every routine gives the same pixels whatever the row padding holds, and leaves the padding alone.
TEST(EffectRoutines, IgnoreAndKeepRowPadding) {
    struct Routine {
        const char* name;
        std::function<void(TFastBMP&)> run;
    };
    const Routine routines[] = {
        {"flip", [](TFastBMP& b) { FxFlipVertical(b); }},
        {"mirror", [](TFastBMP& b) { FxMirror(b); }},
        {"brightness", [](TFastBMP& b) { FxBrightness(b, 90); }},
        {"contrast", [](TFastBMP& b) { FxContrast(b, -70); }},
        {"saturation", [](TFastBMP& b) { FxSaturation(b, 400); }},
        {"mosaic", [](TFastBMP& b) { FxMosaic(b, 2, 2); }},
        {"blur", [](TFastBMP& b) { FxBlur(b, 3); }},
        {"sharpen", [](TFastBMP& b) { FxSharpen(b, 2); }},
        {"emboss", [](TFastBMP& b) { FxEmboss(b); }},
        {"noise",
         [](TFastBMP& b) {
             // Seeding inside the routine gives both pictures the same draws; otherwise the second
             // run would continue the sequence and differ for reasons unrelated to padding.
             g_random.SetRandSeed(5);
             FxNoise(b, 60, g_random);
         }},
        {"colour shift", [](TFastBMP& b) { FxColorShift(b, 40, -40, 200); }},
    };
    // Widths 1 to 7 cover paddings of 1, 2, 3 and 0 bytes.
    for (int w = 1; w <= 7; ++w)
        for (const auto& r : routines) {
            SCOPED_TRACE(testing::Message() << r.name << " width " << w);
            TFastBMP clean = numbered(w, 5);
            TFastBMP dirty = numbered(w, 5);
            for (int y = 0; y < 5; ++y)
                for (int i = 0; i < dirty.rowPadding; ++i)
                    dirty.rows[static_cast<size_t>(y)][3 * w + i] = 0xAB;
            r.run(clean);
            r.run(dirty);
            EXPECT_EQ(pixels(dirty), pixels(clean));
            for (int y = 0; y < 5; ++y)
                for (int i = 0; i < dirty.rowPadding; ++i)
                    EXPECT_EQ(dirty.rows[static_cast<size_t>(y)][3 * w + i], 0xAB);
        }
}

// Keep w at 29 or below: from x = 29 on, 255 - 9 * x is negative and % keeps the sign, so red
// would leave the channel range.
TFastBMP colourful(int w, int h) {
    return makeBmp(w, h, [](int x, int y) {
        return Px{(16 * y + 5 * x) % 256, (37 * x + 11 * y) % 256, (255 - 9 * x) % 256};
    });
}

TEST(EffectChain, NothingSetLeavesThePictureUnchanged) {
    TFastBMP bmp = colourful(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < bmp.rowPadding; ++i)
            bmp.rows[static_cast<size_t>(y)][21 + i] = 0x5A;
    // The snapshot takes the whole buffer, because comparing pixels alone would miss a change to
    // the padding bytes.
    std::vector<uint8_t> before(bmp.bits, bmp.bits + bmp.imageSize);
    ApplyEffectChain(bmp, EffectValues{}, MirrorSwitches{}, g_random);
    EXPECT_EQ(std::vector<uint8_t>(bmp.bits, bmp.bits + bmp.imageSize), before);
}

TEST(EffectChain, RunsEveryStepInItsFixedOrder) {
    // The chain takes slider values, not routine arguments. Saturation is passed on as value +
    // 255, so 80 becomes 335; oldFilm 4 becomes a saturation of 255 - 100 = 155; and emboss 3
    // still means a single pass.
    EffectValues v;
    v.brightness = 30;
    v.contrast = 60;
    v.saturation = 80;
    v.mosaic = 2;
    v.blur = 2;
    v.sharpen = 1;
    v.emboss = 3;
    v.noise = 25;
    v.oldFilm = 4;
    v.red = 20;
    v.green = -30;
    v.blue = 40;
    // With both switches set, an exchange of the two would go unnoticed, as flip and mirror give
    // the same picture in either order.
    for (MirrorSwitches sw : {MirrorSwitches{true, false}, MirrorSwitches{false, true}}) {
        TFastBMP chain = colourful(9, 7);
        g_random.SetRandSeed(11);
        ApplyEffectChain(chain, v, sw, g_random);

        TFastBMP manual = colourful(9, 7);
        g_random.SetRandSeed(11);
        if (sw.flip) FxFlipVertical(manual);
        if (sw.mirror) FxMirror(manual);
        FxBrightness(manual, 30);
        FxContrast(manual, 60);
        FxSaturation(manual, 80 + 255);
        FxMosaic(manual, 2, 2);
        FxBlur(manual, 2);
        FxSharpen(manual, 1);
        FxEmboss(manual);
        FxNoise(manual, 25, g_random);
        FxSaturation(manual, 255 - 25 * 4);
        FxColorShift(manual, 20, 0, 0);
        FxColorShift(manual, 0, -30, 0);
        FxColorShift(manual, 0, 0, 40);
        EXPECT_EQ(pixels(chain), pixels(manual));
    }
}

// The chain may combine neighbouring table steps into one pass; every combination must give
// what the routines give one by one.
TEST(EffectChain, CombinedStepsMatchTheRoutinesOneByOne) {
    // All three channels pass through all 256 values, so one wrong entry in a combined table
    // shows. The rows shift green against blue, which varies the mean that saturation works from.
    const TFastBMP ramp = makeBmp(256, 3, [](int x, int y) { return Px{x, (x + 85 * y) % 256, 255 - x}; });
    for (int mask = 1; mask < 64; ++mask) {
        SCOPED_TRACE(mask);
        EffectValues v;
        // A combined table must keep the clamp between steps. With contrast 90 and red 200, a red
        // of 0 drops to -45, is held at 0 and then rises to 200, whereas adding up the changes
        // would give 155.
        if (mask & 1) v.brightness = -70;
        if (mask & 2) v.contrast = 90;
        if (mask & 4) v.saturation = 120;
        if (mask & 8) v.red = 200;
        if (mask & 16) v.green = -60;
        if (mask & 32) v.blue = 255;
        TFastBMP chain = TFastBMP::CreateFromBitmap(ramp), manual = TFastBMP::CreateFromBitmap(ramp);
        ApplyEffectChain(chain, v, {}, g_random);
        if (v.brightness) FxBrightness(manual, v.brightness);
        if (v.contrast) FxContrast(manual, v.contrast);
        if (v.saturation) FxSaturation(manual, v.saturation + 255);
        if (v.red) FxColorShift(manual, v.red, 0, 0);
        if (v.green) FxColorShift(manual, 0, v.green, 0);
        if (v.blue) FxColorShift(manual, 0, 0, v.blue);
        ASSERT_EQ(pixels(chain), pixels(manual));
    }
}

TEST(EffectChain, OrderShowsInTheResult) {
    // Flip before mosaic: the mosaic samples the flipped picture.
    TFastBMP a = numbered(3, 3);
    EffectValues mosaic;
    mosaic.mosaic = 1;
    ApplyEffectChain(a, mosaic, MirrorSwitches{true, false}, g_random);
    // The flip leaves the middle row in place, so the sample at (1, 1) has blue 17. Had the mosaic
    // run first, the flip would have brought up its bottom row, whose first block sampled (1, 2)
    // with blue 33.
    EXPECT_EQ(at(a, 0, 0), at(numbered(3, 3), 1, 1));

    // Brightness before contrast.
    const Grid ramp = {{0, 60, 120, 180, 240}};
    EffectValues bc;
    bc.brightness = 80;
    bc.contrast = 120;
    // The first value tells the orders apart: brightness lifts 0 to 79 and contrast lowers that to
    // 57, while the reverse order holds 0 at 0 under contrast and ends at 79.
    TFastBMP chain = greyBmp(ramp), expected = greyBmp(ramp), reversed = greyBmp(ramp);
    ApplyEffectChain(chain, bc, {}, g_random);
    FxBrightness(expected, 80);
    FxContrast(expected, 120);
    FxContrast(reversed, 120);
    FxBrightness(reversed, 80);
    EXPECT_EQ(greyOf(chain), greyOf(expected));
    EXPECT_NE(greyOf(chain), greyOf(reversed));

    // Colour shifts come after the old-film desaturation, so they tint the grey picture.
    EffectValues tinted;
    tinted.oldFilm = 11;
    tinted.red = 40;
    TFastBMP t = colourful(6, 4);
    ApplyEffectChain(t, tinted, {}, g_random);
    for (const Px& p : pixels(t)) {
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[2], std::min(255, p[0] + 40));
    }
}

// The saturation used is 255 - 25 * oldFilm. At 10 that leaves 5, enough for a trace of colour:
// the first pixel {0, 0, 255} becomes {84, 84, 88}. From 11 on it is below 0 and must act like 0,
// since a negative factor would bring back inverted colours.
TEST(EffectChain, OldFilmDesaturatesAndGreysFromEleven) {
    for (int oldFilm = 1; oldFilm <= 30; ++oldFilm) {
        SCOPED_TRACE(oldFilm);
        EffectValues v;
        v.oldFilm = oldFilm;
        TFastBMP bmp = colourful(8, 6);
        ApplyEffectChain(bmp, v, {}, g_random);
        bool allGrey = true;
        for (const Px& p : pixels(bmp))
            allGrey &= p[0] == p[1] && p[1] == p[2];
        EXPECT_EQ(allGrey, oldFilm >= 11);
    }
}

// A slider value of 1 becomes 256, the identity, whereas -1 becomes 254 and turns the first pixel
// {0, 0, 255} into {1, 1, 254}. Value 0 skips the step, so the 255 it would map to is not applied.
TEST(EffectChain, SaturationOneIsANoOpAndMinusOneIsNot) {
    EffectValues plus, minus;
    plus.saturation = 1;
    minus.saturation = -1;
    TFastBMP a = colourful(8, 6), b = colourful(8, 6);
    ApplyEffectChain(a, plus, {}, g_random);
    ApplyEffectChain(b, minus, {}, g_random);
    EXPECT_EQ(pixels(a), pixels(colourful(8, 6)));
    EXPECT_NE(pixels(b), pixels(colourful(8, 6)));
}

TEST(EffectValues, FromItemTakesAllTwelve) {
    // Twelve different values make a swapped or forgotten field visible.
    sources::TDVDItem item;
    item.effects.brightness = 1;
    item.effects.contrast = 2;
    item.effects.saturation = 3;
    item.effects.mosaic = 4;
    item.effects.blur = 5;
    item.effects.sharpen = 6;
    item.effects.emboss = 7;
    item.effects.noise = 8;
    item.effects.oldFilm = 9;
    item.effects.red = 10;
    item.effects.green = 11;
    item.effects.blue = 12;
    const EffectValues v = EffectValues::fromItem(item);
    EXPECT_EQ((std::vector<int>{v.brightness, v.contrast, v.saturation, v.mosaic, v.blur, v.sharpen, v.emboss,
                                v.noise, v.oldFilm, v.red, v.green, v.blue}),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(v.any());
    EXPECT_FALSE(EffectValues{}.any());
}

} // namespace
} // namespace clipmoth::edit
