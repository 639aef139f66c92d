// clipmoth-cli snapshot, run as a program on clips made by the ffmpeg program.
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace clipmoth::test {
namespace {

// The program name is appended without a separator, so ProgramDir() has to end with one.
std::string cli() {
    return ProgramDir() + "clipmoth-cli";
}

// Binary mode keeps every byte as stored, which the size and pixel comparisons rely on. A file
// that cannot be opened reads as an empty string, so callers notice it by its size.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each byte goes through uint8_t first because char may be signed: 0xF0 would otherwise widen to
// 0xFFFFFFF0 and overwrite the higher bytes. There is no bounds check, so at + 3 must lie inside
// the string.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// Top-down BGR rows without padding.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;
    // Channel c is 0 for blue, 1 for green and 2 for red, and y counts from the top. Nothing is
    // range-checked here, so tests compare sizes before they use it.
    uint8_t& at(int x, int y, int c) { return bgr[static_cast<size_t>((y * width + x) * 3 + c)]; }
};

Picture readBmp(const std::string& path) {
    const std::string s = readFile(path);
    Picture p;
    // Too short a file or a wrong signature gives a 0 x 0 picture, which the callers' size checks
    // then reject. The 54 bytes are the 14-byte file header plus the 40-byte info header, so the
    // header reads below stay in range.
    if (s.size() < 54 || s[0] != 'B' || s[1] != 'M') return p;
    EXPECT_EQ(le32(s, 2), s.size());
    EXPECT_EQ(le32(s, 14), 40u);
    EXPECT_EQ(static_cast<uint8_t>(s[28]), 24);
    p.width = static_cast<int>(le32(s, 18));
    p.height = static_cast<int>(le32(s, 22)); // positive: bottom-up
    // Bitmap rows are padded to a multiple of 4 bytes: 30 pixels take 90 bytes, and (90 + 3) & ~3
    // gives 92.
    const size_t stride = static_cast<size_t>((3 * p.width + 3) & ~3);
    EXPECT_EQ(s.size(), 54 + stride * static_cast<size_t>(p.height));
    // The file stores the bottom row first, so walking from its last row puts the top row first in
    // Picture. For 30 x 20 the top row starts at 54 + 92 * 19 = 1802.
    for (int y = p.height - 1; y >= 0; --y) {
        const size_t row = 54 + stride * static_cast<size_t>(y);
        p.bgr.insert(p.bgr.end(), s.begin() + static_cast<std::ptrdiff_t>(row),
                     s.begin() + static_cast<std::ptrdiff_t>(row + 3 * static_cast<size_t>(p.width)));
    }
    return p;
}

// The frame the ffmpeg program decodes as number n, as raw BGR.
Picture ffmpegFrame(const TempDir& dir, const std::string& clip, int n, int w, int h) {
    const std::string raw = dir.file("frame" + std::to_string(n) + ".bgr");
    // The backslash reaches ffmpeg and keeps the comma inside eq(); a bare comma would end the
    // select filter there. Frames count from 0.
    EXPECT_TRUE(Ffmpeg({"-i", clip, "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f",
                        "rawvideo", "-pix_fmt", "bgr24", raw}));
    const std::string s = readFile(raw);
    Picture p;
    p.width = w;
    p.height = h;
    p.bgr.assign(s.begin(), s.end());
    // Raw video has no header, so the byte count is the only sign that one whole frame arrived:
    // 1800 bytes for 30 x 20.
    EXPECT_EQ(p.bgr.size(), static_cast<size_t>(w * h * 3));
    return p;
}

// A lossless 30 x 20 clip (rows need 2 bytes of padding in a bitmap), 10 frames/s, 2 s.
std::string losslessClip(const TempDir& dir) {
    // Frame n is shown from n / 10 s, for n from 0 to 19. Raw BGR video avoids both compression
    // loss and colour conversion, which is what lets tests demand equal bytes.
    const std::string clip = dir.file("clip.nut");
    EXPECT_TRUE(Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=s=30x20:r=10:d=2", "-pix_fmt", "bgr24", "-c:v", "rawvideo", clip}));
    return clip;
}

int clamp255(int v) {
    return std::clamp(v, 0, 255);
}

TEST(Snapshot, BitmapHoldsTheFrameAtThatTimeExactly) {
    TempDir dir;
    const std::string clip = losslessClip(dir);
    // 0.75 s lies between frame 7 (0.7 s) and frame 8 (0.8 s): frame 7 is on screen.
    auto r = test::Run({cli(), "snapshot", clip, "--at", "0.75", "-o", dir.file("plain.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Picture got = readBmp(dir.file("plain.bmp"));
    Picture want = ffmpegFrame(dir, clip, 7, 30, 20);
    ASSERT_EQ(got.width, 30);
    ASSERT_EQ(got.height, 20);
    EXPECT_EQ(got.bgr, want.bgr);
}

TEST(Snapshot, EffectsAndFlipAreApplied) {
    TempDir dir;
    const std::string clip = losslessClip(dir);
    // The upper-case RED also checks that effect names are accepted in either case. At 10
    // frames/s, 1 s is frame 10.
    auto r = test::Run({cli(), "snapshot", clip, "--at", "1", "--set", "brightness=60", "--set", "RED=-255",
                        "--flip", "-o", dir.file("fx.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Picture got = readBmp(dir.file("fx.bmp"));
    Picture frame = ffmpegFrame(dir, clip, 10, 30, 20);
    ASSERT_EQ(got.bgr.size(), frame.bgr.size());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = frame.at(x, 19 - y, c); // flipped
                // Brightness moves a value towards 255 by 60/256 of the distance left: 100 becomes
                // 100 + (155 * 60 >> 8) = 136, and 255 stays 255.
                const int bright = clamp255(v + (((255 - v) * 60) >> 8));
                // Red at -255 pushes the red channel to 0 whatever brightness made of it, so only
                // blue and green show the brightness formula.
                ASSERT_EQ(got.at(x, y, c), c == 2 ? 0 : bright) << x << "," << y << " channel " << c;
            }
}

TEST(Snapshot, JpegIsCloseToTheBitmap) {
    TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(MakeClip(clip, 2, 160, 120, 25, false));
    // Both snapshots use the same time and effect, so the bitmap serves as the reference for what
    // the JPEG should show.
    ASSERT_EQ(
        test::Run({cli(), "snapshot", clip, "--at", "1.2", "--set", "contrast=40", "-o", dir.file("a.bmp")})
            .exitCode,
        0);
    auto r =
        test::Run({cli(), "snapshot", clip, "--at", "1.2", "--set", "contrast=40", "-o", dir.file("a.jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(Ffprobe(dir.file("a.jpg"), "stream=codec_name"), "mjpeg");
    EXPECT_EQ(Ffprobe(dir.file("a.jpg"), "stream=width"), "160");
    Picture bmp = readBmp(dir.file("a.bmp"));
    ASSERT_TRUE(
        Ffmpeg({"-i", dir.file("a.jpg"), "-f", "rawvideo", "-pix_fmt", "bgr24", dir.file("jpg.bgr")}));
    // The decoded JPEG has the same layout as Picture, top-down BGR without padding, so equal
    // indexes mean the same pixel and channel.
    const std::string jpg = readFile(dir.file("jpg.bgr"));
    ASSERT_EQ(jpg.size(), bmp.bgr.size());
    double diff = 0;
    for (size_t i = 0; i < jpg.size(); ++i)
        diff += std::abs(static_cast<uint8_t>(jpg[i]) - bmp.bgr[i]);
    // This limits the mean over all bytes, not the worst pixel: for 160 x 120 the 57600
    // differences must add up to less than 115200.
    EXPECT_LT(diff / static_cast<double>(jpg.size()), 2.0); // the highest quality
}

// Exit code 2 marks a command line that is refused, and 1 a request that is well formed but cannot
// be carried out, such as a time past the end of the 2 s clip or a missing input.
TEST(Snapshot, BadRequestsFailClearlyAndWriteNothing) {
    TempDir dir;
    const std::string clip = losslessClip(dir);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const std::string out = dir.file("out.bmp");
    const Case cases[] = {
        {{clip, "--at", "5", "-o", out}, 1, "past the end"},
        {{clip, "--at", "-1", "-o", out}, 2, "--at needs"},
        {{clip, "--at", "x", "-o", out}, 2, "--at needs"},
        {{clip, "-o", out}, 2, "--at is required"},
        {{clip, "--at", "1"}, 2, "-o is required"},
        {{clip, "--at", "1", "--set", "sparkle=3", "-o", out}, 2, "unknown effect"},
        {{clip, "--at", "1", "--set", "mosaic=31", "-o", out}, 2, "mosaic takes a whole number from 0 to 30"},
        {{clip, "--at", "1", "--set", "red=1.5", "-o", out}, 2, "red takes"},
        {{clip, "--at", "1", "--set", "blur", "-o", out}, 2, "EFFECT=VALUE"},
        {{clip, "--at", "1", "--flip", "--mirror", "-o", out}, 2, "cannot be combined"},
        {{clip, "--at", "1", "-o", dir.file("out.png")}, 2, ".bmp or .jpg"},
        {{dir.file("missing.mp4"), "--at", "1", "-o", out}, 1, "cannot open"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {cli(), "snapshot"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = test::Run(argv);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
    // Nothing written, not even a partial file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // An existing file is left as it is.
    { std::ofstream(out) << "mine"; }
    // The request itself is valid, so only the existing file can make it fail.
    auto r = test::Run({cli(), "snapshot", clip, "--at", "1", "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("already exists"), std::string::npos);
    EXPECT_EQ(readFile(out), "mine");
}

TEST(Snapshot, OldFilmUsesTheShippedTexture) {
    TempDir dir;
    const std::string clip = losslessClip(dir);
    auto r =
        test::Run({cli(), "snapshot", clip, "--at", "1", "--set", "oldfilm=11", "-o", dir.file("old.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Picture p = readBmp(dir.file("old.bmp"));
    // An unreadable bitmap would give no pixels and let the loop below pass without checking
    // anything.
    ASSERT_EQ(p.width, 30);
    for (size_t i = 0; i < p.bgr.size(); i += 3) {
        ASSERT_EQ(p.bgr[i], p.bgr[i + 1]); // grey from 11 up
        ASSERT_EQ(p.bgr[i + 1], p.bgr[i + 2]);
    }
}

} // namespace
} // namespace clipmoth::test
