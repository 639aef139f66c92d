#pragma once
// Clips whose pictures carry their number, in the containers whose seeks land near a time rather
// than on the key frame before it (MPEG-TS, MPEG-PS), with key frames far apart or only at the
// start, and MP4 (which has an index) as the control. For the tests of the picture at a time.
#include "common/Image.h"
#include "tests/support/TestMedia.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace clipmoth::test {

// Pictures that carry their number n: the left half's luma is 32 + 8 (n mod 25), the right
// half's 32 + 16 (n div 25); 25 fps, 6 s, key frames (where there are several) every 2 s. The
// expression is worked out for a picture of 2 x 2 and each half is then blown up to 160 x 240:
// the same pictures, without evaluating it for every pixel.
inline const char* const kNumberedPictures =
    "color=c=black:size=2x2:rate=25:duration=6,"
    "geq=lum='if(lt(X\\,W/2)\\,32+8*mod(N\\,25)\\,32+16*floor(N/25))':cb=128:cr=128,"
    "scale=320:240:flags=neighbor";

struct NumberedContainer {
    const char* file; // its name, whose extension says the container
    std::vector<std::string> args;
};

inline const std::vector<NumberedContainer>& NumberedContainers() {
    static const std::vector<NumberedContainer> all = {
        {"mpeg2_keys50.ts", {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-f", "mpegts"}},
        {"mpeg2_onekey.ts", {"-c:v", "mpeg2video", "-g", "1000", "-q:v", "2", "-f", "mpegts"}},
        {"h264_keys50.ts", {"-c:v", "libx264", "-g", "50", "-f", "mpegts"}},
        {"h264_onekey.ts", {"-c:v", "libx264", "-g", "1000", "-keyint_min", "1000", "-f", "mpegts"}},
        {"mpeg2_keys50.mpg", {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-f", "mpeg"}},
        {"mpeg2_onekey.mpg", {"-c:v", "mpeg2video", "-g", "1000", "-q:v", "2", "-f", "mpeg"}},
        {"h264_keys50.mp4", {"-c:v", "libx264", "-g", "50"}}, // an index: the control
    };
    return all;
}

inline bool MakeNumberedClip(const NumberedContainer& c, const std::string& path) {
    std::vector<std::string> argv = {"-f", "lavfi", "-i", kNumberedPictures, "-pix_fmt", "yuv420p"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(path);
    return Ffmpeg(argv);
}

// The MPEG-PS muxer repeats the first picture and states few times: read from the start,
// picture k carries the number k - 1, while read from a later key frame the times that follow
// the repeat are one picture earlier, so there the number may be one more than the picture's.
inline bool IsProgramStream(const std::string& path) {
    return std::filesystem::path(path).extension() == ".mpg";
}

// The number from the red values (full range) of the two halves.
inline int PictureNumber(double left, double right) {
    const double yl = left * 219 / 255 + 16, yr = right * 219 / 255 + 16;
    return 25 * static_cast<int>(std::lround((yr - 32) / 16)) + static_cast<int>(std::lround((yl - 32) / 8));
}

// The numbers of every picture of a file, decoded from its start by the ffmpeg program.
inline std::vector<int> PictureNumbersFromStart(const std::string& file) {
    auto r = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-vf", "scale=4:1:flags=area", "-f",
                  "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<int> out;
    for (size_t i = 0; i + 12 <= r.output.size(); i += 12)
        out.push_back(PictureNumber(static_cast<unsigned char>(r.output[i]),
                                    static_cast<unsigned char>(r.output[i + 9])));
    return out;
}

// The number of a BGR or BGRA picture: the mean red of a block inside each half.
inline int PictureNumber(const Image& im) {
    auto mean = [&](int x0) {
        double sum = 0;
        int n = 0;
        for (int y = im.height / 4; y < im.height * 3 / 4; ++y)
            for (int x = x0; x < x0 + im.width / 4; ++x, ++n)
                sum += im.row(y)[x * im.bytesPerPixel + 2];
        return sum / n;
    };
    return PictureNumber(mean(im.width / 8), mean(im.width * 5 / 8));
}

} // namespace clipmoth::test
