// The picture at a time (snapshots, thumbnails, the edit dialog): the exact picture in every
// container, MPEG-TS and MPEG-PS too, whose seeks land near the time rather than on the key frame
// before it, with key frames far apart or only at the start.
#include "media/FrameAt.h"
#include "media/Prober.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace clipmoth::media {
namespace {

// Pictures that carry their number n: the left half's luma is 32 + 8 (n mod 25), the right
// half's 32 + 16 (n div 25); 25 fps, 6 s.
const char* kNumbered = "color=c=black:size=320x240:rate=25:duration=6,"
                        "geq=lum='if(lt(X\\,W/2)\\,32+8*mod(N\\,25)\\,32+16*floor(N/25))':cb=128:cr=128";

// The number from the red values (full range) of the two halves.
int NumberOf(double left, double right) {
    const double yl = left * 219 / 255 + 16, yr = right * 219 / 255 + 16;
    return 25 * static_cast<int>(std::lround((yr - 32) / 16)) + static_cast<int>(std::lround((yl - 32) / 8));
}

// The numbers of every picture of a file, decoded from its start by the ffmpeg program.
std::vector<int> NumbersFromStart(const std::string& file) {
    auto r = test::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-vf", "scale=4:1:flags=area", "-f",
                        "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<int> out;
    for (size_t i = 0; i + 12 <= r.output.size(); i += 12)
        out.push_back(
            NumberOf(static_cast<unsigned char>(r.output[i]), static_cast<unsigned char>(r.output[i + 9])));
    return out;
}

// The number of a BGR picture: the mean red of a block inside each half.
int NumberOf(const Image& im) {
    auto mean = [&](int x0) {
        double sum = 0;
        int n = 0;
        for (int y = im.height / 4; y < im.height * 3 / 4; ++y)
            for (int x = x0; x < x0 + im.width / 4; ++x, ++n)
                sum += im.row(y)[x * 3 + 2];
        return sum / n;
    };
    return NumberOf(mean(im.width / 8), mean(im.width * 5 / 8));
}

TEST(FrameAt, ThePictureAtTheTimeInEveryContainer) {
    test::TempDir dir;
    struct Case {
        const char* file;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"mpeg2_keys50.ts", {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-f", "mpegts"}},
        {"mpeg2_onekey.ts", {"-c:v", "mpeg2video", "-g", "1000", "-q:v", "2", "-f", "mpegts"}},
        {"h264_keys50.ts", {"-c:v", "libx264", "-g", "50", "-f", "mpegts"}},
        {"h264_onekey.ts", {"-c:v", "libx264", "-g", "1000", "-keyint_min", "1000", "-f", "mpegts"}},
        {"mpeg2_keys50.mpg", {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-f", "mpeg"}},
        {"mpeg2_onekey.mpg", {"-c:v", "mpeg2video", "-g", "1000", "-q:v", "2", "-f", "mpeg"}},
        {"h264_keys50.mp4", {"-c:v", "libx264", "-g", "50"}}, // an index: the control
    };
    // 0, between key frames, on a key frame, and after the last key frame (at 4 s).
    const double times[] = {0, 1.0, 2.0, 2.5, 5.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string src = dir.file(c.file);
        std::vector<std::string> argv = {"-f", "lavfi", "-i", kNumbered, "-pix_fmt", "yuv420p"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(src);
        ASSERT_TRUE(test::Ffmpeg(argv));
        // The picture shown at t is picture floor(25 t) of the file read from its start. The
        // MPEG-PS muxer repeats the first picture and states few times: read from the start,
        // picture k carries the number k - 1, while read from a later key frame the times that
        // follow the repeat are one picture earlier, so there either number is the picture.
        const bool ps = std::filesystem::path(src).extension() == ".mpg";
        const auto all = NumbersFromStart(src);
        ASSERT_GE(all.size(), 150u);
        Prober p;
        ASSERT_TRUE(p.open(src).ok());
        for (double t : times) {
            SCOPED_TRACE("at " + std::to_string(t) + " s");
            const int64_t us = std::llround(t * 1e6);
            auto at = DecodePictureAt(p, us);
            ASSERT_TRUE(at) << at.error().message;
            const int want = all[static_cast<size_t>(std::floor(t * 25 + 1e-6))];
            const int got = NumberOf(at->picture);
            EXPECT_TRUE(got == want || (ps && got == want + 1)) << "picture " << got << ", want " << want;
            EXPECT_LE(at->ptsUs, us);
            EXPECT_GT(at->ptsUs, us - 40000);
        }
    }
}

} // namespace
} // namespace clipmoth::media
