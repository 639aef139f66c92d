// The snapshot rules: saved sizes, the Hermite stretch, the proposed name, folder and extensions.
#include "preview/Snapshot.h"

#include <gtest/gtest.h>

namespace clipmoth::test {
namespace {

using namespace clipmoth::preview;

// Checks the pure snapshot rules, with neither player nor files. A display aspect or pixel shape
// gives the saved width, the frame is resampled to that width at its old height, and the name,
// folder and extension are worked out as text. Most tests run a table of inputs with the wanted
// results, so a new rule is best added as a row.
TEST(SnapshotTest, SavedWidthFollowsTheDisplayAspect) {
    struct Case {
        int w, h;
        const char* aspect;
        int sarNum, sarDen;
        int want;
    } cases[] = {
        {720, 576, "HDTV(16:9)", 0, 1, 1024},
        {720, 576, "TV(4:3)", 0, 1, 768},
        {720, 480, "HDTV(16:9)", 0, 1, 852}, // round(480 x 16 / 9) = 853, made even
        {720, 480, "TV(4:3)", 0, 1, 640},
        {704, 576, "HDTV(16:9)", 64, 45, 1024}, // a DVD title: the title's aspect, not the stream's
        // Files ("Unknown"): square pixels keep their size, non-square ones are mended.
        {1920, 1080, "Unknown", 1, 1, 1920},
        {320, 240, "Unknown", 0, 1, 320},
        {721, 480, "Unknown", 1, 1, 721},
        {720, 576, "Unknown", 16, 15, 768},
        {720, 576, "Unknown", 64, 45, 1024},
        {720, 480, "Unknown", 8, 9, 640},
        {720, 480, "Unknown", 32, 27, 852},
        // Aspect texts that cannot be read leave the frame as captured.
        {720, 576, "HDTV(16-9)", 0, 1, 720},
        {720, 576, "Wide", 0, 1, 720},
        {720, 576, "HDTV(0:9)", 0, 1, 720},
    };
    // For files the pixel shape is applied to the width: 720 x 8 / 9 = 640, and 720 x 32 / 27 =
    // 853.3, which becomes 853 and then 852 to be even. Square pixels skip this step, so the odd
    // 721 stays.
    for (const auto& c : cases)
        EXPECT_EQ(SnapshotWidth(c.w, c.h, c.aspect, c.sarNum, c.sarDen), c.want)
            << c.w << "x" << c.h << " " << c.aspect << " sar " << c.sarNum << ":" << c.sarDen;
}

// Left half 0, right half 200 in every channel, the fourth included, which gives one sharp
// vertical edge in the middle.
Image halves(int w, int h, int bpp) {
    Image im = Image::blank(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            for (int c = 0; c < bpp; ++c)
                im.row(y)[x * bpp + c] = 200;
    return im;
}

TEST(SnapshotTest, StretchResamplesToTheSavedSize) {
    struct Case {
        int w, h, bpp;
        const char* aspect;
        int sarNum, sarDen;
        int wantW;
    } cases[] = {
        {720, 576, 3, "HDTV(16:9)", 0, 1, 1024}, {720, 576, 3, "TV(4:3)", 0, 1, 768},
        {720, 480, 3, "HDTV(16:9)", 0, 1, 852},  {720, 576, 3, "Unknown", 16, 15, 768},
        {320, 240, 3, "Unknown", 1, 1, 320},     {720, 576, 4, "TV(4:3)", 0, 1, 768},
    };
    for (const auto& c : cases) {
        const Image in = halves(c.w, c.h, c.bpp);
        const Image out = StretchForSnapshot(in, c.aspect, c.sarNum, c.sarDen);
        ASSERT_EQ(out.width, c.wantW) << c.aspect;
        EXPECT_EQ(out.height, c.h);
        EXPECT_EQ(out.bytesPerPixel, c.bpp);
        EXPECT_EQ(out.stride, Image::strideFor(out.width, c.bpp));
        // Flat areas stay flat; the edge moves with the stretch.
        EXPECT_EQ(out.row(c.h / 2)[0], 0);
        EXPECT_EQ(out.row(c.h / 2)[(out.width - 1) * c.bpp], 200);
        // Columns close to the edge are blended, so the checks stay three away from it: at width
        // 1024 column 509 must still be 0 and column 515 already 200.
        EXPECT_EQ(out.row(0)[(out.width / 2 - 3) * c.bpp], 0) << c.aspect;
        EXPECT_EQ(out.row(c.h - 1)[(out.width / 2 + 3) * c.bpp], 200) << c.aspect;
    }
}

TEST(SnapshotTest, HermiteIsSmoothAndKeepsFlatColour) {
    Image flat = Image::blank(7, 5, 3);
    for (auto& b : flat.data)
        b = 77;
    // Wider only, smaller both ways, and taller only. Weights that did not add up to one would
    // shift the 77 in at least one of them.
    for (auto [w, h] : {std::pair{13, 5}, std::pair{3, 2}, std::pair{7, 11}}) {
        const Image out = ResampleHermite(flat, w, h);
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                ASSERT_EQ(out.row(y)[x], 77) << w << "x" << h;
    }
    // An edge widened twice: values between the two sides, rising left to right.
    const Image edge = ResampleHermite(halves(8, 1, 3), 16, 1);
    for (int x = 1; x < 16; ++x)
        EXPECT_GE(edge.row(0)[x * 3], edge.row(0)[(x - 1) * 3]);
    // The edge between columns 3 and 4 lands between 7 and 8 after doubling. The bounds are loose
    // on purpose of the blend: neither side may have swapped over completely.
    EXPECT_GT(edge.row(0)[8 * 3], 0);
    EXPECT_LT(edge.row(0)[7 * 3], 200);
}

TEST(SnapshotTest, ProposedNameAndFolder) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 2;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(ProposedSnapshotName(2, t), "Title3(2026-03-02 14.05.09)");
    EXPECT_EQ(ProposedSnapshotName(0, t), "Title1(2026-03-02 14.05.09)");
    EXPECT_EQ(SnapshotFolder("/home/me/Pictures"), "/home/me/Pictures/");
    EXPECT_EQ(SnapshotFolder("/home/me/Pictures/"), "/home/me/Pictures/");
}

TEST(SnapshotTest, ExtensionOfTheChosenFilter) {
    struct Case {
        const char* chosen;
        int filter;
        const char* want;
        bool bitmap;
    } cases[] = {
        {"/p/Title3(2026-03-02 14.05.09)", kJpegFilter, "/p/Title3(2026-03-02 14.05.09).jpg", false},
        {"/p/Title3(2026-03-02 14.05.09)", kBmpFilter, "/p/Title3(2026-03-02 14.05.09).bmp", true},
        {"/p/shot.JPG", kBmpFilter, "/p/shot.bmp", true},
        {"/p/shot.Bmp", kJpegFilter, "/p/shot.jpg", false},
        {"/p/shot.jpg", kJpegFilter, "/p/shot.jpg", false},
        {"/p/shot.jpeg", kJpegFilter, "/p/shot.jpeg.jpg", false},
        {"/p/shot.png", kBmpFilter, "/p/shot.png.bmp", true},
        {"/p/a.b", kJpegFilter, "/p/a.b.jpg", false},
    };
    // Only .jpg and .bmp, in any letter case, are taken off before the filter's extension is
    // added. Other endings count as part of the name, so shot.jpeg becomes shot.jpeg.jpg and a.b
    // becomes a.b.jpg.
    for (const auto& c : cases) {
        const std::string got = WithSnapshotExtension(c.chosen, c.filter);
        EXPECT_EQ(got, c.want) << c.chosen;
        EXPECT_EQ(IsBitmapName(got), c.bitmap) << c.chosen;
    }
    EXPECT_TRUE(IsBitmapName("X.BMP"));
    // Without the dot, bmp is the whole name and not an extension.
    EXPECT_FALSE(IsBitmapName("bmp"));
}

} // namespace
} // namespace clipmoth::test
