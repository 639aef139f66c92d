/*
 * Checks Prober against outside witnesses: what ffprobe reports about a clip and what the ffmpeg
 * program decodes from it. The parameterised tests run once per entry of the clip format table,
 * while the plain tests build their own clips in a temporary folder and damage, rotate or truncate
 * them as needed. Prober is driven in a fixed order: open, then decode a frame, then read its
 * position or copy its picture, with seek restarting the decoding elsewhere. ASSERT is used where
 * later lines depend on the result, EXPECT where the test can usefully go on.
 */
#include "media/Prober.h"

#include "tests/support/ClipFormats.h"
#include "tests/support/FfprobeFacts.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sys/stat.h>

namespace clipmoth::media {
namespace {

using test::ClipFormat;
using test::FfprobeFacts;

// Rounds to the nearest millisecond before splitting into fields, so a carry reaches the seconds
// and minutes: 59999600 us becomes 60000 ms and prints as 00:01:00.000. Hours are not wrapped at
// 24.
std::string expectedClock(int64_t us) {
    const int64_t ms = (us + 500) / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before the caller opens it. An existing file is replaced.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The generator's sequence is fixed by the C++ standard, so the same seed gives the same bytes on
// each run and a failure can be repeated.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Every clip of the format table, in one folder for the suite.
class ProberFormats : public test::FormatClipSuite<ProberFormats> {};

TEST_P(ProberFormats, DescribesTheFileAsFfprobeDoes) {
    const ClipFormat& f = GetParam();
    const auto facts = FfprobeFacts::of(path(f));
    ASSERT_TRUE(facts.ok());
    Prober p;
    auto opened = p.open(path(f));
    ASSERT_TRUE(opened.ok()) << opened.error().full();

    EXPECT_EQ(p.durationUs(), FfprobeFacts::micros(facts.format, "duration"));
    EXPECT_EQ(p.fileSize(), FfprobeFacts::integer(facts.format, "size"));
    EXPECT_EQ(p.overallBitRate(), FfprobeFacts::integer(facts.format, "bit_rate"));
    EXPECT_EQ(static_cast<int>(p.videoStreams().size()), facts.count("video"));
    EXPECT_EQ(static_cast<int>(p.audioStreams().size()), facts.count("audio"));

    const VideoStreamInfo* v = p.defaultVideoStream();
    const auto* fv = facts.first("video");
    // Both pointers are dereferenced below, so the test has to stop here if either side found no
    // video stream.
    ASSERT_TRUE(v && fv);
    EXPECT_EQ(v->codecName, f.videoCodec);
    EXPECT_EQ(v->codecName, FfprobeFacts::get(*fv, "codec_name"));
    EXPECT_EQ(v->width, f.width);
    EXPECT_EQ(v->height, f.height);
    EXPECT_EQ(v->bitRate, FfprobeFacts::integer(*fv, "bit_rate"));
    // An average rate that reads as 0 gives nothing to compare, so r_frame_rate takes its place.
    double rate = FfprobeFacts::ratio(*fv, "avg_frame_rate");
    if (rate == 0) rate = FfprobeFacts::ratio(*fv, "r_frame_rate");
    ASSERT_NE(v->frameRateDen, 0);
    // The cast makes this a floating point division: 30000/1001 must give about 29.97, not 29.
    EXPECT_DOUBLE_EQ(static_cast<double>(v->frameRateNum) / v->frameRateDen, rate);
    // Ties ffprobe's rate to the format table, so a clip that was made at the wrong rate is
    // noticed too.
    EXPECT_DOUBLE_EQ(rate, f.fps);

    const AudioStreamInfo* a = p.defaultAudioStream();
    const auto* fa = facts.first("audio");
    // Works in both directions: a clip listed without audio must give a null stream, and one
    // listed with audio must not.
    ASSERT_EQ(a != nullptr, f.audio);
    if (a) {
        ASSERT_TRUE(fa);
        EXPECT_EQ(a->codecName, f.audioCodec);
        EXPECT_EQ(a->codecName, FfprobeFacts::get(*fa, "codec_name"));
        EXPECT_EQ(a->sampleRate, FfprobeFacts::integer(*fa, "sample_rate"));
        EXPECT_EQ(a->channels, FfprobeFacts::integer(*fa, "channels"));
        EXPECT_EQ(a->bitRate, FfprobeFacts::integer(*fa, "bit_rate"));
    }

    // Stream 0's display aspect: -1 when it is no video stream, 0 when no aspect is stated.
    const auto& s0 = facts.streams.at(0);
    if (FfprobeFacts::get(s0, "codec_type") != "video") {
        EXPECT_EQ(p.stream0DisplayAspect(), -1);
    } else {
        EXPECT_NEAR(p.stream0DisplayAspect(), FfprobeFacts::ratio(s0, "display_aspect_ratio"), 1e-9);
    }
}

TEST_P(ProberFormats, InformationTextHasTheLayoutTheImportReads) {
    const ClipFormat& f = GetParam();
    Prober p;
    ASSERT_TRUE(p.open(path(f)).ok());
    const std::string info = p.fileInfoText();
    // Sizes in KB, MB or GB carry exactly two decimals, plain byte counts none: "1.50 MB" but "512
    // Bytes". The text is searched rather than matched whole because the stream lines follow this
    // header.
    const std::regex layout("^File Size: [0-9]+(\\.[0-9]{2} (KB|MB|GB)| Bytes)\r\n"
                            "Duration: [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}, start: -?[0-9]+\\.[0-9]{6}, "
                            "bitrate: [0-9]+ kb/s\r\n");
    EXPECT_TRUE(std::regex_search(info, layout)) << info;
    // The comma closes the pattern, so the clock must end right after its milliseconds.
    EXPECT_NE(info.find("Duration: " + expectedClock(p.durationUs()) + ","), std::string::npos) << info;
    // The rate is cut down to whole kilobits, not rounded: 1234567 becomes 1234.
    EXPECT_NE(info.find(", bitrate: " + std::to_string(p.overallBitRate() / 1000) + " kb/s\r\n"),
              std::string::npos);
    // One line per stream, each ended by CR LF.
    size_t streamLines = 0;
    // Including the preceding CR LF counts "Stream #" at line starts alone. Moving on by one
    // character keeps the CR LF that ends one stream line available as the start of the next.
    for (size_t at = info.find("\r\nStream #"); at != std::string::npos;
         at = info.find("\r\nStream #", at + 1))
        ++streamLines;
    EXPECT_EQ(streamLines, p.videoStreams().size() + p.audioStreams().size());
    EXPECT_EQ(info.substr(info.size() - 2), "\r\n");
}

TEST_P(ProberFormats, DecodesEveryFrameInOrderAndRewinds) {
    const ClipFormat& f = GetParam();
    const int64_t expectedFrames = test::FfprobeVideoFrameCount(path(f));
    ASSERT_GT(expectedFrames, 0);
    Prober p;
    ASSERT_TRUE(p.open(path(f)).ok());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "from open" : "after seek to 0");
        int64_t frames = 0;
        // Lower than any real position, so the first frame passes the ordering check even if its
        // time is slightly negative.
        int64_t last = INT64_MIN;
        // The bound ends the loop if the decoder never reports the end. The surplus frames then
        // make the count below fail instead of hanging the test.
        while (frames <= expectedFrames + 10 && p.decodeNextVideoFrame()) {
            if (frames == 0) {
                EXPECT_LT(std::llabs(p.positionUs()), 100000) << "times count from the file's start";
            }
            // Strictly greater, so frames handed out in decoding order or delivered twice are both
            // caught.
            EXPECT_GT(p.positionUs(), last);
            last = p.positionUs();
            EXPECT_EQ(p.pictureWidth(), f.width);
            EXPECT_EQ(p.pictureHeight(), f.height);
            ++frames;
        }
        EXPECT_EQ(frames, expectedFrames);
        EXPECT_TRUE(p.endOfStream());
        EXPECT_FALSE(p.decodeNextVideoFrame()) << "stays at the end";
        // The seek of the first pass sets up the second one. The end flag has to be cleared by the
        // seek itself, before another frame is decoded.
        EXPECT_TRUE(p.seek(0));
        EXPECT_FALSE(p.endOfStream());
    }
}

TEST_P(ProberFormats, CopiesThePictureIn24And32Bits) {
    const ClipFormat& f = GetParam();
    Prober p;
    ASSERT_TRUE(p.open(path(f)).ok());
    Image none;
    EXPECT_FALSE(p.copyPicture(none)) << "no picture before the first decode";
    ASSERT_TRUE(p.decodeNextVideoFrame());
    // Both copies come from the same decoded frame, so copying must not use the picture up.
    for (int bpp : {3, 4}) {
        Image im;
        ASSERT_TRUE(p.copyPicture(im, bpp));
        EXPECT_EQ(im.width, f.width);
        EXPECT_EQ(im.height, f.height);
        EXPECT_EQ(im.bytesPerPixel, bpp);
        EXPECT_EQ(im.stride, Image::strideFor(f.width, bpp));
        // The size is counted in whole strides, so any padding at the row ends is included.
        EXPECT_EQ(im.data.size(), static_cast<size_t>(im.stride) * static_cast<size_t>(im.height));
        if (bpp == 4) {
            // The fourth byte of each pixel is its alpha. Folding the checks into one flag gives a
            // single failure instead of one per pixel.
            bool opaque = true;
            for (int y = 0; y < im.height; ++y)
                for (int x = 0; x < im.width; ++x)
                    opaque = opaque && im.row(y)[x * 4 + 3] == 255;
            EXPECT_TRUE(opaque);
        }
    }
    // A picture is available by now, so this refusal can come from the pixel size of 2 alone.
    EXPECT_FALSE(p.copyPicture(none, 2));
}

// GoogleTest builds test names from these strings, so names in the table must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ProberFormats, ::testing::ValuesIn(test::ClipFormats()),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy shrunk into a box keeps the aspect and is the full copy averaged down; a picture shown
// turned fits the box upright; a picture already inside the box comes at its own size.
TEST(Prober, AShrunkCopyFitsTheBoxUprightAndAveragesThePicture) {
    test::TempDir dir;
    const std::string wide = dir.file("wide.mp4"), turned = dir.file("turned.mp4");
    ASSERT_TRUE(test::MakeClip(wide, 1, 640, 360, 25, false, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    // Copies the stream without encoding it again. The coded picture stays 640x360 and just the
    // rotation mark makes it show as 360x640.
    ASSERT_TRUE(test::Ffmpeg({"-i", wide, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    // 640x360 in a box of 160 shrinks by 4 to 160x90, and the turned clip to 90x160. The box of
    // 1000 is larger than the picture, which must not be enlarged.
    struct Case {
        const std::string* file;
        int boxWidth, boxHeight, width, height;
    } cases[] = {{&wide, 160, 160, 160, 90}, {&turned, 160, 160, 90, 160}, {&wide, 1000, 1000, 640, 360}};
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.file + " in " + std::to_string(c.boxWidth));
        Prober p;
        ASSERT_TRUE(p.open(*c.file).ok());
        ASSERT_TRUE(p.decodeNextVideoFrame());
        Image full, small;
        ASSERT_TRUE(p.copyPicture(full, 3));
        ASSERT_TRUE(p.copyPicture(small, 3, c.boxWidth, c.boxHeight));
        // Sizes are asserted because the block factors below divide by them.
        ASSERT_EQ(small.width, c.width);
        ASSERT_EQ(small.height, c.height);
        // Each small pixel against the mean of the full-size block it covers.
        const int fx = full.width / small.width, fy = full.height / small.height;
        double diff = 0;
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    int sum = 0;
                    for (int dy = 0; dy < fy; ++dy)
                        for (int dx = 0; dx < fx; ++dx)
                            sum += full.row(y * fy + dy)[(x * fx + dx) * 3 + ch];
                    diff += std::abs(sum / (fx * fy) - int(small.row(y)[x * 3 + ch]));
                }
        // The mean difference per colour byte must stay under 4 of 255 levels, which leaves room
        // for a scaling filter that is not an exact block average.
        EXPECT_LT(diff / (small.width * small.height * 3.0), 4.0);
    }
}

// The picture must match what the ffmpeg program itself converts to BGR, standard and HD matrix.
TEST(Prober, PictureColoursMatchTheFfmpegProgram) {
    test::TempDir dir;
    // The cases differ in what the conversion must respect: the HD clip is converted to and tagged
    // as bt709, and the MJPEG clip uses full range samples where the H.264 clips use limited
    // range.
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::string> args;
    } cases[] = {
        {"sd.mp4", 320, 240, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        {"hd.mp4",
         1280,
         720,
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", "scale=out_color_matrix=bt709", "-colorspace",
          "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}},
        {"full.avi", 320, 240, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = dir.file(c.name);
        ASSERT_TRUE(test::MakeClip(clip, 1, c.width, c.height, 25, false, c.args));
        const std::string raw = dir.file(std::string(c.name) + ".bgr");
        ASSERT_TRUE(test::Ffmpeg({"-i", clip, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24", raw}));
        const std::string ref = readBytes(raw);
        // Raw bgr24 has no row padding, so 320x240 must give 230400 bytes. This also keeps the
        // indexing below inside the string.
        ASSERT_EQ(ref.size(), static_cast<size_t>(c.width) * c.height * 3);

        Prober p;
        ASSERT_TRUE(p.open(clip).ok());
        ASSERT_TRUE(p.decodeNextVideoFrame());
        Image im;
        ASSERT_TRUE(p.copyPicture(im, 3));
        double diff = 0;
        // Here x counts bytes, not pixels. The reference is addressed as tightly packed rows, the
        // copy through row() because its stride may differ. The cast to uint8_t matters where char
        // is signed, as 0xFF would otherwise read as -1.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 3; ++x)
                diff += std::abs(int(im.row(y)[x]) -
                                 int(static_cast<uint8_t>(ref[static_cast<size_t>(y * c.width * 3 + x)])));
        EXPECT_LT(diff / (c.width * c.height * 3.0), 2.0);
    }
}

TEST(Prober, SeekGoesToTheKeyFrameAtOrBeforeTheTarget) {
    test::TempDir dir;
    struct Case {
        int gop;
        int64_t target;
        int64_t expected;
    } cases[] = {
        {1, 1000000, 1000000},  // every frame a key frame: exact
        {1, 1020000, 1000000},  // between frames: the one before
        {25, 1500000, 1000000}, // key frames each second: back to 1 s
        {25, 900000, 0},        {25, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("gop " + std::to_string(c.gop) + " target " + std::to_string(c.target));
        const std::string clip = dir.file("gop" + std::to_string(c.gop) + ".mp4");
        // The clip is named after its key frame distance, so cases with the same distance share
        // one file.
        if (!std::filesystem::exists(clip)) {
            // Equal -g and -keyint_min with scene cut detection off put key frames at fixed
            // distances. At 25 frames per second a distance of 25 places them at 0, 1 and 2 s.
            ASSERT_TRUE(test::MakeClip(clip, 3, 160, 120, 25, false,
                                       {"-c:v", "libx264", "-g", std::to_string(c.gop), "-keyint_min",
                                        std::to_string(c.gop), "-sc_threshold", "0", "-bf", "0"}));
        }
        Prober p;
        ASSERT_TRUE(p.open(clip).ok());
        // Decode past the target first, so the seek really has to go back.
        for (int i = 0; i < 60; ++i)
            p.decodeNextVideoFrame();
        // The 60 frames decoded above reach 59 * 40 ms = 2.36 s, beyond the largest target of 1.5
        // s.
        EXPECT_TRUE(p.seek(c.target));
        ASSERT_TRUE(p.decodeNextVideoFrame());
        EXPECT_EQ(p.positionUs(), c.expected);
    }
}

TEST(Prober, RefusesWhatIsNoMediaFileWithAReason) {
    test::TempDir dir;
    std::string mp4;
    {
        mp4 = dir.file("good.mp4");
        ASSERT_TRUE(test::MakeClip(mp4, 2));
    }
    const std::string whole = readBytes(mp4);
    writeBytes(dir.file("zero.mp4"), "");
    writeBytes(dir.file("random.mp4"), randomBytes(300000, 7));
    // The index of this MP4 sits at the end: without it nothing can be read.
    writeBytes(dir.file("truncated.mp4"), whole.substr(0, whole.size() / 2));
    std::filesystem::create_directory(dir.file("folder.mp4"));
    // Opening a pipe that has no writer normally blocks, so open has to turn it down without
    // waiting for data.
    ASSERT_EQ(::mkfifo(dir.file("pipe.mp4").c_str(), 0600), 0);

    for (const char* name :
         {"zero.mp4", "random.mp4", "truncated.mp4", "folder.mp4", "pipe.mp4", "missing.mp4"}) {
        SCOPED_TRACE(name);
        Prober p;
        auto r = p.open(dir.file(name));
        // Asserted because the error is read next, which needs a failed result.
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "Cannot open the file");
        EXPECT_FALSE(r.error().detail.empty());
        EXPECT_FALSE(p.isOpen());
        EXPECT_EQ(p.fileInfoText(), "");
        // Everything else answers "nothing" rather than touching a missing file.
        EXPECT_FALSE(p.seek(0));
        EXPECT_FALSE(p.decodeNextVideoFrame());
        Image im;
        EXPECT_FALSE(p.copyPicture(im));
        EXPECT_TRUE(p.videoStreams().empty());
        EXPECT_EQ(p.stream0DisplayAspect(), -1);
    }
}

TEST(Prober, DamagedFilesDecodeWhatTheyCanAndEnd) {
    test::TempDir dir;
    const std::string mpg = dir.file("good.mpg");
    ASSERT_TRUE(test::MakeClip(mpg, 4, 320, 240, 25, true, {"-c:v", "mpeg1video", "-c:a", "mp2"}));
    const std::string whole = readBytes(mpg);
    // Keeps the first 60 percent. An MPEG program stream has no index at its end, so the remaining
    // part can still be read.
    writeBytes(dir.file("cut.mpg"), whole.substr(0, whole.size() * 6 / 10));
    std::string holed = whole;
    const std::string noise = randomBytes(whole.size() / 5, 11);
    // The noise replaces the same number of bytes, so what follows keeps its offset. It covers the
    // file from about 33 to 53 percent, leaving good data on both sides.
    holed.replace(whole.size() / 3, noise.size(), noise);
    writeBytes(dir.file("holed.mpg"), holed);

    for (const char* name : {"cut.mpg", "holed.mpg"}) {
        SCOPED_TRACE(name);
        Prober p;
        ASSERT_TRUE(p.open(dir.file(name)).ok());
        int frames = 0;
        // The limit of 1000 is far above the 100 frames of the whole clip and only stops a decoder
        // that never ends.
        while (frames < 1000 && p.decodeNextVideoFrame())
            ++frames;
        EXPECT_GT(frames, 10);
        EXPECT_LT(frames, 100) << "4 s at 25 frames per second, with a part missing";
        EXPECT_TRUE(p.endOfStream());
    }
}

TEST(Prober, AudioOnlyFilesHaveNoVideoEvenWithACoverPicture) {
    test::TempDir dir;
    const std::string cover = dir.file("cover.png");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", cover}));
    const std::string m4a = dir.file("tone.m4a");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", m4a}));
    const std::string mp3 = dir.file("song.mp3");
    // The maps put the tone first and the cover second, so stream 0 is audio. The attached_pic
    // mark is what tells the cover from real video.
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-i", cover, "-map", "0", "-map", "1",
                              "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", mp3}));
    for (const auto& file : {m4a, mp3}) {
        SCOPED_TRACE(file);
        Prober p;
        ASSERT_TRUE(p.open(file).ok());
        EXPECT_TRUE(p.videoStreams().empty());
        EXPECT_EQ(p.defaultVideoStream(), nullptr);
        ASSERT_EQ(p.audioStreams().size(), 1u);
        EXPECT_EQ(p.stream0DisplayAspect(), -1);
        EXPECT_FALSE(p.decodeNextVideoFrame());
        EXPECT_GT(p.durationUs(), 1900000);
    }
}

TEST(Prober, PictureFilesReportOneFrameOfDuration) {
    test::TempDir dir;
    for (const char* name : {"still.png", "still.jpg", "still.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", file}));
        Prober p;
        ASSERT_TRUE(p.open(file).ok());
        // One frame at 25 per second lasts 40000 us.
        EXPECT_EQ(p.durationUs(), 40000);
        EXPECT_NE(p.fileInfoText().find("Duration: 00:00:00.040,"), std::string::npos);
        EXPECT_EQ(p.fileSize(), static_cast<int64_t>(std::filesystem::file_size(file)));
        // A failed seek past the only picture leaves the picture to be decoded.
        p.seek(100000);
        EXPECT_TRUE(p.decodeNextVideoFrame());
        EXPECT_EQ(p.pictureWidth(), 160);
        EXPECT_FALSE(p.decodeNextVideoFrame());
    }
}

TEST(Prober, OpeningAgainForgetsTheFirstFile) {
    test::TempDir dir;
    const std::string a = dir.file("a.mp4");
    const std::string b = dir.file("b.avi");
    ASSERT_TRUE(test::MakeClip(a, 1, 320, 240));
    ASSERT_TRUE(test::MakeClip(b, 2, 176, 144, 25, false, {"-c:v", "mpeg4"}));
    Prober p;
    ASSERT_TRUE(p.open(a).ok());
    ASSERT_TRUE(p.decodeNextVideoFrame());
    ASSERT_TRUE(p.open(b).ok());
    EXPECT_EQ(p.videoStreams().at(0).width, 176);
    EXPECT_TRUE(p.audioStreams().empty());
    // The 320 pixel picture of the first file must be dropped by open itself, not merely
    // overwritten by the next decode.
    EXPECT_EQ(p.pictureWidth(), 0) << "no picture of b decoded yet";
    ASSERT_TRUE(p.decodeNextVideoFrame());
    EXPECT_EQ(p.pictureWidth(), 176);
    // A failed open also lets go of the file that was open before, so b does not stay in use.
    EXPECT_FALSE(p.open(dir.file("none.mp4")).ok());
    EXPECT_FALSE(p.isOpen());
    EXPECT_TRUE(p.videoStreams().empty());
    // Nothing is open at this point, so both calls check that closing without a file, and closing
    // repeatedly, does no harm.
    p.close();
    p.close();
    EXPECT_EQ(p.durationUs(), 0);
}

} // namespace
} // namespace clipmoth::media
