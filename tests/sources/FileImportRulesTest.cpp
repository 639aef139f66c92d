// The pure rules of the file import: report fields, bit rate, output size and name, aspect,
// thumbnail. No media files here.
#include "sources/FileImport.h"

#include "profiles/Panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace clipmoth::sources {
namespace {

const std::string kReport = "File Size: 12.34 mb\r\n"
                            "Duration: 00:01:02.345, start: 0.000000, bitrate: 950 kb/s\r\n"
                            "Format: mov,mp4,m4a,3gp,3g2,mj2 (QuickTime / MOV)\r\n"
                            "Stream #0: Video: h264, yuv420p, 320x240, 800 kb/s, 25 fps\r\n";

TEST(FileImportRules, SourceVideoBitRate) {
    struct Case {
        const char* label;
        std::string report;
        int64_t streamRate;
        int64_t expected;
    } cases[] = {
        {"stream rate wins over the overall rate", kReport, 800000, 800000},
        {"no stream rate: the overall rate", kReport, 0, 950000},
        {"no \"bitrate: \" in the report", "File Size: 1 KB\r\nDuration: 00:00:01.000\r\n", 0, 1000000},
        {"rate not known", "Duration: 00:00:01.000, start: 0.000000, bitrate: N/A\r\n", 0, 1000000},
        {"stream rate is cut to whole kbit/s", kReport, 812345, 812000},
        {"stream rate 1000 is too small to trust", kReport, 1000, 950000},
        {"stream rate just above 1000", kReport, 1001, 1000},
        {"stream rate 9000000 is too large to trust", kReport, 9000000, 950000},
        {"stream rate just below 9000000", kReport, 8999999, 8999000},
        {"value ends at the comma", "bitrate: 1234 kb/s, more\r\n", 0, 1234000},
        {"value ends at the end of the text", "bitrate: 77 kb/s", 0, 77000},
        {"garbage is no number", "bitrate: 12x4 kb/s\r\n", 0, 1000000},
        {"value further than the scan reaches", "bitrate: " + std::string(60, ' ') + "500 kb/s\r\n", 0,
         1000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceVideoBitRate(c.report, c.streamRate), c.expected) << c.label;
}

TEST(FileImportRules, ReportFields) {
    EXPECT_EQ(ReportDurationText(kReport), "00:01:02.345");
    EXPECT_EQ(ReportSizeText(kReport), "12.34 MB") << "upper case, up to the end of the line";
    EXPECT_EQ(ReportDurationText("nothing"), "");
    EXPECT_EQ(ReportSizeText("nothing"), "");
    EXPECT_EQ(ReportDurationText("Duration: 00:00"), "00:00") << "a short text gives what is there";
    EXPECT_EQ(ReportSizeText("File Size: 3 kb"), "3 KB");
}

TEST(FileImportRules, OutputSizeText) {
    struct Case {
        int64_t durationUs, profileAudio, profileVideo, sourceAudio, sourceVideo;
        const char* expected;
    } cases[] = {
        {60000000, -1, -1, 128000, 872000, "7.5 MB"},        // the source rates stand in for both
        {60000000, 128000, -1, 64000, 872000, "7.5 MB"},     // profile audio, source video
        {60000000, 64000, 500000, 128000, 872000, "4.2 MB"}, // both from the profile: 70.5 kB/s x 60 s
        {0, -1, -1, 128000, 872000, "0.0 MB"},
        {8000000000, 128000, 872000, 0, 0, "1.0 GB"}, // 8000 s at 125 kB/s
        {1500000, 0, 0, 0, 0, "0.0 MB"},
    };
    for (const auto& c : cases) {
        // A new file item with the profile's rates, as the import's caller fills it.
        TDVDItem item;
        item.source.durationUs = c.durationUs;
        item.output.audioBitRate = c.profileAudio;
        item.output.videoBitRate = c.profileVideo;
        item.source.sourceAudioBitRate = c.sourceAudio;
        item.source.sourceVideoBitRate = c.sourceVideo;
        EXPECT_EQ(profiles::OutputSizeEstimate(item, false, "libx264"), c.expected)
            << c.durationUs << " " << c.profileAudio << " " << c.profileVideo;
    }
}

TEST(FileImportRules, NamesAndKinds) {
    struct Case {
        const char* path;
        int listed;
        const char* outputName;
        const char* kind;
    } cases[] = {
        {"/media/a.b.mp4", 0, "a_b_mp4_Output_1", "MP4"},
        {"/media/a.b.mp4", 3, "a_b_mp4_Output_4", "MP4"},
        {"/some.folder/clip", 0, "clip_Output_1", ""},
        {"/v/My Clip 'x' \"y\".Avi", 9, "My Clip 'x' \"y\"_Avi_Output_10", "AVI"},
        {"/v/vidéo ñ.mkv", 1, "vidéo ñ_mkv_Output_2", "MKV"},
        {"/v/.hidden", 0, "_hidden_Output_1", "HIDDEN"},
        {"/v/trailing.", 0, "trailing__Output_1", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputBaseName(c.path, c.listed), c.outputName) << c.path;
        EXPECT_EQ(SourceKindOf(c.path), c.kind) << c.path;
    }
}

TEST(FileImportRules, SourceAspectText) {
    EXPECT_EQ(SourceAspectText(-1, 320, 240), "0") << "stream 0 is no video stream";
    EXPECT_EQ(SourceAspectText(0, 320, 240), "1.33333333333333") << "no aspect stated: the picture's";
    EXPECT_EQ(SourceAspectText(0, 320, 0), "0");
    EXPECT_EQ(SourceAspectText(16.0 / 9.0, 720, 576), "1.77777777777778");
    EXPECT_EQ(SourceAspectText(2.35, 100, 100), "2.35");
}

Image filled(int w, int h, int bpp, uint8_t b, uint8_t g, uint8_t r) {
    Image im = Image::blank(w, h, bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = im.row(y) + x * bpp;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (bpp == 4) p[3] = 255;
        }
    return im;
}

// The rectangle of non-black pixels, as {left, top, width, height}.
std::array<int, 4> litArea(const Image& im) {
    int l = im.width, t = im.height, r = -1, b = -1;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const uint8_t* p = im.row(y) + x * 3;
            if (p[0] || p[1] || p[2]) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
        }
    return r < 0 ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{l, t, r - l + 1, b - t + 1};
}

TEST(FileImportRules, ThumbnailFitsThePictureOnBlackKeepingItsAspect) {
    struct Case {
        int w, h, bpp;
        std::array<int, 4> area;
    } cases[] = {
        {320, 240, 3, {0, 0, 50, 38}},  // 4:3 fills the frame (37.5 rounds up)
        {1280, 720, 3, {0, 5, 50, 28}}, // 16:9: bars above and below
        {200, 400, 4, {15, 0, 19, 38}}, // portrait, 32-bit source
        {20, 10, 3, {15, 14, 20, 10}},  // smaller than the frame: not enlarged, centred
        {4000, 10, 3, {0, 18, 50, 1}},  // a line stays at least one pixel high
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Image t = MakeThumbnail(filled(c.w, c.h, c.bpp, 200, 150, 100));
        ASSERT_EQ(t.width, 50);
        ASSERT_EQ(t.height, 38);
        ASSERT_EQ(t.bytesPerPixel, 3);
        EXPECT_EQ(litArea(t), c.area);
        // Colour kept, channel order kept.
        const uint8_t* mid = t.row(c.area[1] + c.area[3] / 2) + (c.area[0] + c.area[2] / 2) * 3;
        EXPECT_EQ(mid[0], 200);
        EXPECT_EQ(mid[1], 150);
        EXPECT_EQ(mid[2], 100);
    }
    EXPECT_TRUE(MakeThumbnail(Image{}).empty());
}

TEST(FileImportRules, ThumbnailAveragesRatherThanPicksPixels) {
    // One-pixel black and white checks: every thumbnail pixel covers as much black as white, so
    // an averaging filter gives grey where picking pixels would give black or white.
    Image checks = Image::blank(100, 76, 3);
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 100; ++x)
            if ((x + y) % 2) std::fill_n(checks.row(y) + x * 3, 3, uint8_t{255});
    const Image t = MakeThumbnail(checks);
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width * 3; ++x)
            ASSERT_NEAR(t.row(y)[x], 128, 1) << x << "," << y;

    // A thin bright line in a large picture leaves a trace instead of vanishing between samples.
    Image dark = Image::blank(1000, 760, 3);
    std::fill_n(dark.row(381), 1000 * 3, uint8_t{255});
    const Image u = MakeThumbnail(dark);
    int brightest = 0;
    for (int y = 0; y < u.height; ++y)
        brightest = std::max<int>(brightest, u.row(y)[25 * 3]);
    EXPECT_GE(brightest, 10);
    EXPECT_LE(brightest, 15) << "one line of twenty averaged";
}

} // namespace
} // namespace clipmoth::sources
