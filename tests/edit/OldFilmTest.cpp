#include "edit/OldFilm.h"
#include "edit/Effects.h"
#include "tests/edit/Fixtures.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace clipmoth::edit {
namespace {

using test::at;
using test::makeBmp;
using test::pixels;
using test::Px;

// A seed clock that counts up from a start value, so every reseed is known.
uint32_t g_clock = 0;
uint32_t countingClock() {
    return g_clock++;
}

// Restarts the counting clock; generators made with countingClock reseed from it.
struct CountingClock {
    explicit CountingClock(uint32_t start) { g_clock = start; }
};

// A raw BGR clip of the given colours, one frame each (exact colours through the prober).
std::string makeTexture(const clipmoth::test::TempDir& dir, const std::string& name,
                        const std::vector<std::string>& colours) {
    std::string graph, labels;
    for (size_t i = 0; i < colours.size(); ++i) {
        const bool last = i + 1 == colours.size();
        graph += "color=c=" + colours[i] + ":s=8x6:r=25:d=" + (last ? "0.2" : "0.04") + "[c" +
                 std::to_string(i) + "];";
        labels += "[c" + std::to_string(i) + "]";
    }
    graph += labels + "concat=n=" + std::to_string(colours.size()) + ":v=1:a=0";
    const std::string out = dir.file(name);
    EXPECT_TRUE(
        clipmoth::test::Ffmpeg({"-f", "lavfi", "-i", graph, "-frames:v", std::to_string(colours.size()),
                                "-pix_fmt", "bgr24", "-c:v", "rawvideo", out}));
    return out;
}

TFastBMP frame6x3() {
    return makeBmp(6, 3, [](int x, int y) {
        return Px{50 + 10 * x + y, 120 + 10 * x + y, 200 + x + 10 * y};
    });
}

TEST(ScratchLines, CountFollowsTheOldFilmValue) {
    OldFilm film;
    const std::pair<int, size_t> cases[] = {{0, 1}, {1, 1},  {4, 1},  {5, 2},
                                            {9, 2}, {10, 3}, {29, 6}, {30, 7}};
    for (auto [value, count] : cases) {
        film.RebuildScratchLines(value, 100);
        EXPECT_EQ(film.scratchLines().size(), count) << value;
    }
}

TEST(ScratchLines, NewLineDrawsLifeSpeedAndPositionAfterReseeding) {
    CountingClock clock(1000);
    RandomGenerator random(countingClock);
    auto line = NewScratchLine(64, random);
    EXPECT_EQ(line->framesLeft, 44);
    EXPECT_DOUBLE_EQ(line->speed, 0.2);
    EXPECT_DOUBLE_EQ(line->x, 25);
    EXPECT_EQ(line->color, 0u);
    EXPECT_FALSE(line->finished);

    // Over many seeds: 10..99 frames, -1.0..0.8 in fifths, inside the width.
    for (uint32_t seed = 0; seed < 2000; seed += 7) {
        g_clock = seed * 7919u;
        auto l = NewScratchLine(50, random);
        ASSERT_GE(l->framesLeft, 10);
        ASSERT_LE(l->framesLeft, 99);
        ASSERT_GE(l->speed, -1.0);
        ASSERT_LE(l->speed, 0.8 + 1e-12);
        ASSERT_GE(l->x, 0);
        ASSERT_LT(l->x, 50);
    }
}

TEST(ScratchLines, DrawOnRoundsHalvesToEvenClipsAndCountsDown) {
    struct Case {
        double x;
        int column; // -1: outside, nothing drawn
    };
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {1.4999, 1}, {-0.5, 0}, {-0.6, -1}, {5.5, -1}, {4.5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        TOLDLine line(0, 0x00336699u, 0.0, 5);
        line.x = c.x;
        TFastBMP bmp = makeBmp(5, 2, [](int, int) { return Px{200, 200, 200}; });
        line.DrawOn(bmp);
        EXPECT_EQ(line.target, &bmp);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(at(bmp, x, y), x == c.column ? (Px{0x33, 0x66, 0x99}) : (Px{200, 200, 200}));
    }
    TOLDLine moving(3, 0, -0.8, 2);
    TFastBMP bmp = TFastBMP::CreateBlank(4, 1);
    moving.DrawOn(bmp);
    EXPECT_DOUBLE_EQ(moving.x, 2.2);
    EXPECT_EQ(moving.framesLeft, 1);
    EXPECT_FALSE(moving.finished);
    moving.DrawOn(bmp);
    EXPECT_TRUE(moving.finished);
}

TEST(OldFilmPass, FixedSeedScratchesSpeckleAndWhiteTexture) {
    clipmoth::test::TempDir dir;
    OldFilm film(countingClock);
    ASSERT_TRUE(film.openTexture(makeTexture(dir, "white.nut", {"white", "white", "white"})).ok());
    CountingClock clock(1000);
    film.RebuildScratchLines(1, 6); // one line: 44 frames, speed 0.2, x 2
    ASSERT_EQ(film.scratchLines().size(), 1u);

    const TFastBMP frame = frame6x3();
    TFastBMP out = film.OldFilmPass(frame);
    ASSERT_EQ(out.width, 6);
    ASSERT_EQ(out.height, 3);
    // The speckle reseeds from 1001 to 1018 and draws offsets 22, 23, 25, ... 51 of a bottom-up
    // layout with 20-byte rows. Three of them fall on the scratch in column 2: 27 and 28 (green
    // and red of the middle row) and 47 (green of the top row).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            Px expected = at(frame, x, y);
            if (x == 2)
                expected = y == 0   ? Px{0, expected[1], 0}
                           : y == 1 ? Px{0, expected[1], expected[2]}
                                    : Px{0, 0, 0};
            EXPECT_EQ(at(out, x, y), expected);
        }
    EXPECT_DOUBLE_EQ(film.scratchLines()[0]->x, 2.2);
    EXPECT_EQ(film.scratchLines()[0]->framesLeft, 43);
    EXPECT_EQ(film.framesWithoutTexture(), 0);
}

TEST(OldFilmPass, FinishedLinesAreReplacedAtTheEnd) {
    CountingClock clock(2000);
    OldFilm film(countingClock);
    film.RebuildScratchLines(5, 6);
    auto& lines = film.scratchLines();
    ASSERT_EQ(lines.size(), 2u);
    lines[0] = std::make_unique<TOLDLine>(0, 0, 0.0, 1); // ends after this frame
    lines[1] = std::make_unique<TOLDLine>(5, 0, 0.0, 50);
    TOLDLine* second = lines[1].get();
    TFastBMP out = film.OldFilmPass(makeBmp(6, 2, [](int, int) { return Px{255, 255, 255}; }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].get(), second);
    // The line that moved into the freed place is not drawn this frame ...
    EXPECT_EQ(second->framesLeft, 50);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(at(out, 5, y), (Px{255, 255, 255}));
    // ... the new one at the end is (reseeded from 2002: 84 frames, speed -1, column 3).
    EXPECT_EQ(lines[1]->framesLeft, 83);
    EXPECT_DOUBLE_EQ(lines[1]->x, 2.0);
    EXPECT_DOUBLE_EQ(lines[1]->speed, -1.0);
    int darkBytes = 0;
    for (int y = 0; y < 2; ++y)
        for (int c = 0; c < 3; ++c)
            darkBytes += at(out, 3, y)[static_cast<size_t>(c)] == 0;
    EXPECT_GT(darkBytes, 0);
    EXPECT_EQ(film.framesWithoutTexture(), 1); // no texture open
}

TEST(OldFilmPass, TextureFramesAreConsumedTwoAtATimeAndLoop) {
    clipmoth::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> colours;
        std::vector<int> levels; // the texture level each video frame gets
    };
    const Case cases[] = {
        // Frames 1 and 3 are used; then the clip rewinds and frame 1 comes again.
        {"four frames", {"0x808080", "white", "0x404040", "black"}, {255, 0, 255, 0}},
        // Exactly two frames: every video frame rewinds and uses the second.
        {"two frames", {"black", "white"}, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OldFilm film;
        ASSERT_TRUE(film.openTexture(makeTexture(dir, std::string(c.name) + ".nut", c.colours)).ok());
        film.RebuildScratchLines(0, 6);
        film.scratchLines()[0]->x = -10; // out of the picture
        film.scratchLines()[0]->framesLeft = 1000;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            TFastBMP out = film.OldFilmPass(frame6x3());
            if (c.levels[i] == 255) {
                EXPECT_EQ(pixels(out), pixels(frame6x3())) << i;
            } else {
                EXPECT_EQ(pixels(out), std::vector<Px>(18, Px{0, 0, 0})) << i;
            }
        }
        EXPECT_EQ(film.framesWithoutTexture(), 0);
    }
}

TEST(OldFilmPass, GivesUpOnAClipThatNeverDeliversASecondFrame) {
    clipmoth::test::TempDir dir;
    OldFilm film;
    ASSERT_TRUE(film.openTexture(makeTexture(dir, "one.nut", {"black"})).ok());
    film.RebuildScratchLines(0, 6);
    film.scratchLines()[0]->x = 100;
    film.scratchLines()[0]->framesLeft = 1000;
    for (int i = 0; i < 3; ++i) {
        TFastBMP out = film.OldFilmPass(frame6x3());
        // No texture for the frame: the scratched, speckled picture as it is (not black).
        EXPECT_EQ(pixels(out), pixels(frame6x3()));
    }
    EXPECT_EQ(film.framesWithoutTexture(), 3);
}

TEST(OldFilmPass, TextureIsScaledToTheFrame) {
    clipmoth::test::TempDir dir;
    OldFilm film;
    // 8 x 6 grey 0x80 scaled bilinearly to 6 x 3 stays 128 everywhere: m = p * 128 / 255.
    ASSERT_TRUE(film.openTexture(makeTexture(dir, "grey.nut", {"0x808080", "0x808080"})).ok());
    film.RebuildScratchLines(0, 6);
    film.scratchLines()[0]->x = -5;
    film.scratchLines()[0]->framesLeft = 1000;
    TFastBMP out = film.OldFilmPass(frame6x3());
    const auto in = pixels(frame6x3());
    const auto got = pixels(out);
    for (size_t i = 0; i < in.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            ASSERT_EQ(got[i][c], in[i][c] * 128 / 255);
}

// The pass written the plain way: a division per speckle draw, the texture scaled into a bitmap
// of the frame's size and blended into a third.
TFastBMP plainOldFilmPass(OldFilm& lines, TextureClip& clip, const TFastBMP& frame) {
    TFastBMP work = TFastBMP::CreateFromBitmap(frame);
    auto& list = lines.scratchLines();
    const size_t walk = list.size();
    for (size_t i = 0; i < walk && i < list.size(); ++i) {
        list[i]->DrawOn(work);
        if (list[i]->finished) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            list.push_back(NewScratchLine(frame.width, lines.random()));
        }
    }
    const int n = frame.width * frame.height * 3;
    for (int i = frame.width * frame.height; i > 0; --i) {
        lines.random().Randomize();
        const int p = lines.random().Random(n);
        const int row = p / frame.rowStride, column = p % frame.rowStride;
        if (column >= 3 * frame.width) continue;
        const size_t y = static_cast<size_t>(frame.height - 1 - row);
        work.rows[y][column] = frame.rows[y][column];
    }
    Image picture;
    if (!clip.next(picture)) return work;
    TFastBMP texture0 = TFastBMP::CreateFromImage(picture);
    TFastBMP texture = TFastBMP::CreateBlank(frame.width, frame.height);
    texture0.ResizeBilinear(texture);
    TFastBMP result = TFastBMP::CreateBlank(frame.width, frame.height);
    FxMultiplyBlend(result, work, texture, 255);
    return result;
}

TEST(OldFilmPass, SameResultAsThePlainPassForTheSameSeeds) {
    // The shipped clip scaled up and down, widths with every row padding, many frames so that
    // lines end and are replaced: byte for byte what the plain pass gives from the same clock.
    const std::string clipFile = OldFilm::TexturePathIn(clipmoth::test::ProgramDir());
    for (const auto& [w, h] : {std::pair{333, 181}, std::pair{97, 31}, std::pair{400, 260}, std::pair{12, 400}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const TFastBMP frame = makeBmp(w, h, [](int x, int y) {
            return Px{(x * 7 + y) & 255, (x ^ y) & 255, (255 - y / 2) & 255};
        });
        std::vector<std::vector<Px>> fast, plain;
        {
            CountingClock clock(77);
            OldFilm film(countingClock);
            ASSERT_TRUE(film.openTexture(clipFile).ok());
            film.RebuildScratchLines(30, w);
            for (int i = 0; i < 24; ++i)
                fast.push_back(pixels(film.OldFilmPass(frame)));
        }
        {
            CountingClock clock(77);
            OldFilm lines(countingClock);
            TextureClip clip;
            ASSERT_TRUE(clip.open(clipFile).ok());
            lines.RebuildScratchLines(30, w);
            for (int i = 0; i < 24; ++i)
                plain.push_back(pixels(plainOldFilmPass(lines, clip, frame)));
        }
        ASSERT_EQ(fast.size(), plain.size());
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i], plain[i]) << "frame " << i;
    }
}

TEST(OldFilmPass, ProcessorCounterCountsOneTickPerSpeckleDraw) {
    // Without a clock of its own the pass reads the counter once a frame and counts on from it:
    // the same picture as reading a counting clock at every draw, from that first reading.
    const std::string clipFile = OldFilm::TexturePathIn(clipmoth::test::ProgramDir());
    const int w = 211, h = 97;
    const TFastBMP frame = makeBmp(w, h, [](int x, int y) { return Px{(x * 5) & 255, (y * 3) & 255, 200}; });
    OldFilm film;
    ASSERT_TRUE(film.openTexture(clipFile).ok());
    film.RebuildScratchLines(30, w);
    for (auto& line : film.scratchLines())
        line->framesLeft = 1000; // none ends: no line is made during the pass
    OldFilm lines(countingClock);
    for (const auto& line : film.scratchLines())
        lines.scratchLines().push_back(std::make_unique<TOLDLine>(0, line->color, line->speed, line->framesLeft));
    for (size_t i = 0; i < film.scratchLines().size(); ++i)
        lines.scratchLines()[i]->x = film.scratchLines()[i]->x;
    const auto fast = pixels(film.OldFilmPass(frame));
    // The last draw's state gives the first reading: s = (c0 + N - 1) * a + 1 (mod 2^32).
    uint32_t inverse = 134775813u; // right in its low 3 bits; each Newton step doubles them
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 134775813u * inverse;
    ASSERT_EQ(inverse * 134775813u, 1u);
    const uint32_t last = (film.random().RandSeed() - 1u) * inverse;
    CountingClock clock(last - static_cast<uint32_t>(w * h - 1));
    TextureClip clip;
    ASSERT_TRUE(clip.open(clipFile).ok());
    EXPECT_EQ(fast, pixels(plainOldFilmPass(lines, clip, frame)));
}

TEST(OldFilmTexture, OpenFailsCleanlyAndTheShippedClipOpens) {
    clipmoth::test::TempDir dir;
    OldFilm film;
    EXPECT_FALSE(film.openTexture(dir.file("missing.dat")).ok());
    EXPECT_FALSE(film.textureOpen());
    {
        std::FILE* f = std::fopen(dir.file("junk.dat").c_str(), "wb");
        std::fputs("not a video at all", f);
        std::fclose(f);
    }
    EXPECT_FALSE(film.openTexture(dir.file("junk.dat")).ok());

    const std::string shipped = clipmoth::test::ProgramDir() + "Data/oldfilm.dat";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    ASSERT_TRUE(film.openTexture(shipped).ok());
    // Near-white film: a frame through the pass keeps most of a white picture's light.
    film.RebuildScratchLines(0, 64);
    film.scratchLines()[0]->x = -5;
    TFastBMP white = makeBmp(64, 48, [](int, int) { return Px{255, 255, 255}; });
    for (int i = 0; i < 60; ++i) { // past the end of the clip: it loops
        TFastBMP out = film.OldFilmPass(white);
        long sum = 0;
        for (const Px& p : pixels(out))
            sum += p[0];
        const double mean = static_cast<double>(sum) / (64 * 48);
        ASSERT_GT(mean, 170) << i;
        ASSERT_LT(mean, 255) << i; // grain, dust and vignette darken it somewhat
    }
    EXPECT_EQ(film.framesWithoutTexture(), 0);
}

} // namespace
} // namespace clipmoth::edit
