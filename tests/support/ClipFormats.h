#pragma once
// The containers and codecs our import meets, as clips the ffmpeg program makes: one table shared
// by the prober's and the import's tests.
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace clipmoth::test {

struct ClipFormat {
    const char* name;     // test label
    const char* fileName; // name in the temporary folder (the extension picks the muxer)
    int width;
    int height;
    int fps;
    bool audio;
    std::vector<std::string> args; // codecs and rates for MakeClip
    const char* videoCodec;        // what the prober must name
    const char* audioCodec;        // "" without audio
};

inline const std::vector<ClipFormat>& ClipFormats() {
    // clang-format off
    static const std::vector<ClipFormat> formats = {
        {"Mp4H264Aac", "clip.mp4", 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "aac"}, "h264", "aac"},
        {"AviMpeg4Mp3", "clip.avi", 320, 240, 25, true, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "mpeg4", "mp3"},
        {"MkvH264Vorbis", "clip.mkv", 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "libvorbis"}, "h264", "vorbis"},
        {"ThreeGpH263Aac", "clip.3gp", 176, 144, 15, true, {"-c:v", "h263", "-c:a", "aac", "-ar", "8000", "-ac", "1"},
         "h263", "aac"},
        {"WmvWmv2Wma", "clip.wmv", 320, 240, 25, true, {"-c:v", "wmv2", "-c:a", "wmav2"}, "wmv2", "wmav2"},
        {"FlvFlv1Mp3", "clip.flv", 320, 240, 25, true, {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}, "flv1",
         "mp3"},
        {"MpgMpeg1Mp2", "clip.mpg", 320, 240, 25, true, {"-c:v", "mpeg1video", "-c:a", "mp2"}, "mpeg1video", "mp2"},
        // Wide picture from non-square pixels, and a stream start well after zero.
        {"TsMpeg2Anamorphic", "clip.ts", 720, 576, 25, true,
         {"-c:v", "mpeg2video", "-aspect", "16:9", "-b:v", "2M", "-c:a", "ac3", "-ac", "2"}, "mpeg2video", "ac3"},
        {"Mp4NoAudio", "silent.mp4", 320, 240, 25, false, {"-c:v", "libx264"}, "h264", ""},
    };
    // clang-format on
    return formats;
}

// Test output names the row by its label.
inline void PrintTo(const ClipFormat& f, std::ostream* os) {
    *os << f.name;
}

// Makes the clip of one row of the table in a folder; 2 seconds long.
inline bool MakeFormatClip(const ClipFormat& f, const std::string& path, double seconds = 2.0) {
    return MakeClip(path, seconds, f.width, f.height, f.fps, f.audio, f.args);
}

// A parameterised suite over the table whose clips live in one folder for the whole suite. Each
// clip is made when a test first needs it (ctest runs every test in a process of its own).
// Suite is the deriving class, so that every suite has a folder of its own.
template <typename Suite> class FormatClipSuite : public ::testing::TestWithParam<ClipFormat> {
public:
    static void SetUpTestSuite() { dir = new TempDir; }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        const ClipFormat& f = GetParam();
        if (!std::filesystem::exists(dir->file(f.fileName))) {
            ASSERT_TRUE(MakeFormatClip(f, dir->file(f.fileName))) << f.name;
        }
    }
    static std::string path(const ClipFormat& f) { return dir->file(f.fileName); }
    static inline TempDir* dir = nullptr;
};

} // namespace clipmoth::test
