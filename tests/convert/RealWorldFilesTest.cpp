// Files as users bring them (portrait phone clips, web downloads, recordings, raw streams) on the
// user's own path: import, the profile's job, the transcoder; each checked with ffprobe or the
// ffmpeg program. One small generated file per fault that once made such a file come out wrong.
#include "convert/OptionBuilder.h"
#include "convert/PlanBatch.h"
#include "media/TranscodeOptions.h"
#include "profiles/ApplyProfile.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/FileImport.h"
#include "tests/media/TranscoderTestSupport.h"
#include "tests/support/FfprobeFacts.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace clipmoth::convert {
namespace {

using test::Ffmpeg;
using test::TempDir;
using test::TranscoderRun;

constexpr int kLumia510 = 0; // .mp4, 800 x 480, H.264 and AAC
constexpr int kDvPal = 89;   // .dv, 720 x 576, dvvideo and PCM
constexpr int kPsp = 98;     // .psp, 320 x 240, MPEG-4 and AAC

const profiles::Catalogue& catalogue() {
    static const profiles::Catalogue c = *profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    return c;
}

// A display matrix of 16.16 and 2.30 fixed-point entries written into the first track header
// (the video's) of an MP4 the ffmpeg program made: as a phone stores a portrait clip.
bool setTrackMatrix(const std::string& path, const int32_t (&m)[9]) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    const auto tkhd = bytes.find("tkhd");
    if (tkhd == std::string::npos) return false;
    // Version 0: flags, two times, track id, reserved, duration, reserved, layer, group, volume,
    // reserved, then the matrix.
    size_t at = tkhd + 4 + 40;
    for (int32_t v : m) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[at++] = static_cast<char>((u >> shift) & 0xff);
    }
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Four quadrants of different colours, so that any turn or mirror shows.
bool makeQuadrantClip(const std::string& path, double seconds) {
    return Ffmpeg({"-f", "lavfi", "-i",
                   "color=c=black:size=320x240:rate=25:duration=" + std::to_string(seconds) +
                       ",format=rgb24,geq=r='if(lt(X,W/2),255,0)':g='if(lt(Y,H/2),255,0)':b=64",
                   "-f", "lavfi", "-i", "sine=duration=" + std::to_string(seconds), "-c:v", "libx264",
                   "-pix_fmt", "yuv420p", "-c:a", "aac", path});
}

// Frames that carry their number: frame n has the flat luma 20 + n (n below 200).
std::string numberedVideo(double seconds) {
    return "color=c=black:size=64x48:rate=25:duration=" + std::to_string(seconds) +
           ",geq=lum='20+N':cb=128:cr=128";
}

// The numbers of the frames of a file's video, read from the centre of each picture.
std::vector<int> frameNumbers(const std::string& file) {
    // The luma as stored (video range), one 4:4:4 pixel a picture: Y, Cb, Cr.
    auto r = test::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                        "crop=iw/4:ih/4,scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "yuv444p", "-"});
    std::vector<int> out;
    for (size_t i = 0; i + 2 < r.output.size(); i += 3)
        out.push_back(static_cast<unsigned char>(r.output[i]) - 20);
    return out;
}

// 2 x 2 mean colours (RGB, row by row) of the picture at a time.
std::vector<int> quadrants(const std::string& file, double at) {
    auto r =
        test::Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(at), "-i", file, "-frames:v",
                   "1", "-vf", "scale=2:2:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    std::vector<int> out;
    for (unsigned char c : r.output)
        out.push_back(c);
    return out;
}

class RealWorldFiles : public ::testing::Test {
protected:
    TempDir dir;

    // The import of one file; fails the test when the file is skipped.
    std::unique_ptr<sources::TDVDItem> import(const std::string& path, int profile) {
        auto item = sources::ProbeFile(path);
        EXPECT_TRUE(item) << path << ": " << (item ? std::string() : item.error().message);
        if (!item) return nullptr;
        profiles::ApplyProfileToItem(catalogue().at(profile), profile, **item, false);
        return std::move(*item);
    }

    // Imports files into a list under a profile, as the window does.
    bool importAll(const std::vector<std::string>& paths, int profile, sources::SourceList& list,
                   profiles::PanelModel& panel) {
        sources::ImportOptions options;
        options.prepareItem = [profile](sources::TDVDItem& it) {
            profiles::ApplyProfileToItem(catalogue().at(profile), profile, it, false);
        };
        sources::ImportFiles(paths, list, options);
        profiles::Catalogue cat = catalogue();
        return list.count() == static_cast<int>(paths.size()) && sources::MakeListReady(list) &&
               profiles::ApplyProfile(list, cat, profile, panel);
    }

    // The job of one imported item under a profile, as a batch builds it.
    std::optional<Job> plan(const std::string& path, int profile, const std::string& outDir,
                            const std::function<void(sources::TDVDItem&)>& edit = {}) {
        sources::SourceList list;
        profiles::PanelModel panel;
        if (!importAll({path}, profile, list, panel)) {
            ADD_FAILURE() << path << " could not be imported";
            return std::nullopt;
        }
        if (edit) edit(list.at(0));
        BatchContext batch;
        batch.processorCount = 2;
        std::filesystem::create_directories(outDir);
        auto output =
            BuildOutputOptions(list.at(0), catalogue(), PanelChoicesOf(panel, outDir, false, false), batch);
        if (!output) {
            ADD_FAILURE() << "no options for " << path;
            return std::nullopt;
        }
        return Job{BuildInputOptions(list.at(0)), *output};
    }

    // Runs a job to its end; the output file, or empty with a test failure.
    std::string run(const Job& job) {
        TranscoderRun r;
        const int t = r.add(job.input.fileName, job.input.options, job.output.fileName, job.output.options);
        if (t < 0) {
            ADD_FAILURE() << "refused: " << r.error() << "\n" << job.output.options;
            return {};
        }
        if (!r.runAll(1) || !r.finished(t)) {
            ADD_FAILURE() << "failed: " << r.transcoder.taskError(t) << "\n" << job.output.options;
            return {};
        }
        return job.output.fileName;
    }
};

// Portrait phone clips are stored landscape with a display matrix; they come out as the ffmpeg
// program turns them, and the import sees the upright picture.
TEST_F(RealWorldFiles, TurnedPhoneClipsComeOutUpright) {
    struct Case {
        const char* name;
        int32_t matrix[9];
        bool portrait;
    };
    const Case cases[] = {
        {"90 (portrait phone)", {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000}, true},
        {"270", {0, -0x10000, 0, 0x10000, 0, 0, 0, 0, 0x40000000}, true},
        {"180", {-0x10000, 0, 0, 0, -0x10000, 0, 0, 0, 0x40000000}, false},
    };
    const std::string plain = dir.file("plain.mp4");
    ASSERT_TRUE(makeQuadrantClip(plain, 1));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir.file("turned" + std::to_string(++n) + ".mp4");
        std::filesystem::copy_file(plain, src);
        ASSERT_TRUE(setTrackMatrix(src, c.matrix));

        auto item = import(src, kLumia510);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->source.sourceWidth, c.portrait ? 240 : 320);
        EXPECT_EQ(item->source.sourceHeight, c.portrait ? 320 : 240);
        EXPECT_EQ(item->source.sourceAspectText, c.portrait ? "0.75" : "1.33333333333333");
        // The thumbnail is the upright picture: its top-left corner has the colour of the
        // ffmpeg program's upright top-left quadrant.
        const std::string upright = dir.file("upright" + std::to_string(n) + ".png");
        ASSERT_TRUE(Ffmpeg({"-i", src, "-frames:v", "1", upright}));
        const auto want = quadrants(upright, 0);
        ASSERT_EQ(want.size(), 12u);
        const int x = c.portrait ? 25 - 14 : 2; // inside the picture, off the bars
        const uint8_t* px = item->texts.thumbnail.row(2) + x * 3;
        EXPECT_NEAR(px[2], want[0], 40);
        EXPECT_NEAR(px[1], want[1], 40);

        // The conversion: the same picture as the ffmpeg program makes with the same options.
        auto job = plan(src, kLumia510, dir.file("out" + std::to_string(n)));
        ASSERT_TRUE(job);
        const std::string ours = run(*job);
        ASSERT_FALSE(ours.empty());
        auto args = media::SplitOptions(job->output.options);
        ASSERT_TRUE(args);
        std::vector<std::string> argv = {"-i", src};
        argv.insert(argv.end(), args->begin(), args->end());
        const std::string theirs = dir.file("ffmpeg" + std::to_string(n) + ".mp4");
        argv.push_back(theirs);
        ASSERT_TRUE(Ffmpeg(argv));
        const auto a = quadrants(ours, 0.5), b = quadrants(theirs, 0.5);
        ASSERT_EQ(a.size(), 12u);
        ASSERT_EQ(b.size(), 12u);
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 12) << "value " << i;
        // No matrix left to turn it again in a player.
        EXPECT_EQ(test::Run({"ffprobe", "-v", "error", "-show_streams", ours}).output.find("rotation"),
                  std::string::npos);
    }
}

// A start of 0 does not seek: an FLV file (no index) keeps its first seconds.
TEST_F(RealWorldFiles, FlvKeepsItsFirstPictures) {
    const std::string src = dir.file("web.flv");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", numberedVideo(4), "-c:v", "libx264", "-g", "50", "-an", src}));
    auto job = plan(src, kLumia510, dir.file("out"));
    ASSERT_TRUE(job);
    EXPECT_NE(job->input.options.find("-ss 0"), std::string::npos);
    const std::string out = run(*job);
    ASSERT_FALSE(out.empty());
    const auto numbers = frameNumbers(out);
    ASSERT_EQ(numbers.size(), 100u);
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), 99);
}

// A file whose first stream is its sound: the aspect comes from its video stream.
TEST_F(RealWorldFiles, AudioFirstFilesKeepTheirAspect) {
    const std::string src = dir.file("audiofirst.mp4");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                        "testsrc2=size=320x240:rate=25:duration=2", "-map", "0:a", "-map", "1:v", "-c:a",
                        "aac", "-c:v", "libx264", src}));
    ASSERT_EQ(test::Ffprobe(src, "stream=codec_type", "0"), "audio");
    auto item = import(src, kLumia510);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->source.sourceAspectText, "1.33333333333333");

    auto job = plan(src, kLumia510, dir.file("out"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->output.options.find("-aspect 0 "), std::string::npos) << job->output.options;
    const std::string out = run(*job);
    ASSERT_FALSE(out.empty());
    auto v = test::ProbeEntries(out, "v:0");
    EXPECT_EQ(v["width"], "800");
    EXPECT_EQ(v["display_aspect_ratio"], "5:3");

    // An audio output of it gets no aspect at all.
    auto audioJob = plan(src, kLumia510, dir.file("audio"), [](sources::TDVDItem& it) {
        it.output.outputWidth = 0;
        it.output.outputHeight = 0;
    });
    ASSERT_TRUE(audioJob);
    EXPECT_EQ(audioJob->output.options.find("-aspect"), std::string::npos) << audioJob->output.options;
}

// Raw elementary streams state no length: the import finds it by reading the stream, and the
// job never asks for "-t 0".
TEST_F(RealWorldFiles, RawStreamsHaveTheirLength) {
    struct Case {
        const char* file;
        const char* codec;
        const char* muxer;
    };
    const Case cases[] = {{"raw.h264", "libx264", "h264"},
                          {"raw.m4v", "mpeg4", "m4v"},
                          {"raw.mpv", "mpeg2video", "mpeg2video"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string src = dir.file(c.file);
        // The extension alone does not name a muxer for every raw stream.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v", c.codec,
                            "-f", c.muxer, src}));
        auto item = import(src, kLumia510);
        ASSERT_TRUE(item);
        EXPECT_NEAR(static_cast<double>(item->source.durationUs), 3e6, 40000);
        EXPECT_EQ(item->texts.durationText, "00:00:03");

        auto job = plan(src, kLumia510, dir.file(std::string("out_") + c.file));
        ASSERT_TRUE(job);
        EXPECT_EQ(job->output.options.find("-t 0 "), std::string::npos) << job->output.options;
        const std::string out = run(*job);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(test::FfprobeDuration(out), 3.0, 0.1);
    }
    // When nothing tells the length the job has none, rather than a length of 0.
    auto job = plan(dir.file("raw.h264"), kLumia510, dir.file("unknown"), [](sources::TDVDItem& it) {
        it.source.durationUs = 0;
        it.trim.trimEnd = 0;
    });
    ASSERT_TRUE(job);
    EXPECT_EQ(job->output.options.find("-t "), std::string::npos) << job->output.options;
    const std::string out = run(*job);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(test::FfprobeDuration(out), 3.0, 0.1);
}

// Trims start at the exact frame in every container, MPEG-TS and MPEG-PS too, where a seek lands
// after the key frame the first pictures need.
TEST_F(RealWorldFiles, TrimsAreFrameExactInEveryContainer) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"numbered.ts", {"-c:v", "libx264", "-g", "50", "-f", "mpegts"}},
        {"numbered.m2ts", {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-f", "mpegts"}},
        {"numbered.mpg", {"-c:v", "mpeg2video", "-g", "50", "-q:v", "2", "-f", "mpeg"}},
        {"numbered.mp4", {"-c:v", "libx264", "-g", "50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string src = dir.file(c.file);
        std::vector<std::string> argv = {"-f", "lavfi", "-i", numberedVideo(6)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(src);
        ASSERT_TRUE(Ffmpeg(argv));
        // 3.2 s to 4.2 s: frames 80 to 104, the key frames at 50 and 100.
        auto job = plan(src, kLumia510, dir.file(std::string("out_") + c.file), [](sources::TDVDItem& it) {
            it.trim.trimStart = 3200000;
            it.trim.trimEnd = 4200000;
        });
        ASSERT_TRUE(job);
        const std::string out = run(*job);
        ASSERT_FALSE(out.empty());
        // The pictures 80 to 104 of the file read from its start (the MPEG-PS muxer repeats the
        // first picture, so there they carry the numbers 79 to 103).
        const auto all = frameNumbers(src);
        ASSERT_GE(all.size(), 105u);
        const std::vector<int> want(all.begin() + 80, all.begin() + 105);
        EXPECT_EQ(frameNumbers(out), want);
    }
}

// DV carries its sound inside each picture: sources whose sound starts late, ends early, is mono
// at another rate, surround or at the NTSC picture rate all give whole DV with sound throughout.
TEST_F(RealWorldFiles, DvTakesItsSoundWithEveryPicture) {
    struct Case {
        const char* file;
        const char* video;
        std::vector<std::string> audio; // the sound's filters and codec
    };
    const Case cases[] = {
        {"late.mp4", "rate=25", {"-af", "adelay=800:all=1", "-c:a", "aac"}},
        {"short.mp4", "rate=25", {"-af", "atrim=0:1.5", "-c:a", "aac"}},
        {"mono22k.mp4", "rate=25", {"-ac", "1", "-ar", "22050", "-c:a", "aac"}},
        {"surround.mkv", "rate=25", {"-ac", "6", "-c:a", "ac3"}},
        {"ntsc.mp4", "rate=30000/1001", {"-c:a", "aac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string src = dir.file(c.file);
        std::vector<std::string> argv = {
            "-f",   "lavfi",  "-i", std::string("testsrc2=size=320x240:") + c.video + ":duration=3",
            "-f",   "lavfi",  "-i", "sine=duration=3:sample_rate=48000",
            "-c:v", "libx264"};
        argv.insert(argv.end(), c.audio.begin(), c.audio.end());
        argv.push_back(src);
        ASSERT_TRUE(Ffmpeg(argv));
        auto job = plan(src, kDvPal, dir.file(std::string("dv_") + c.file));
        ASSERT_TRUE(job);
        const std::string out = run(*job);
        ASSERT_FALSE(out.empty());
        auto v = test::ProbeEntries(out, "v:0");
        auto a = test::ProbeEntries(out, "a:0");
        EXPECT_EQ(v["codec_name"], "dvvideo");
        EXPECT_EQ(a["codec_name"], "pcm_s16le");
        EXPECT_EQ(a["sample_rate"], "48000");
        EXPECT_EQ(a["channels"], "2");
        // Every picture of the three seconds is there.
        EXPECT_EQ(test::FfprobeVideoFrameCount(out), 75);
        EXPECT_NEAR(test::FfprobeDuration(out), 3.0, 0.05);
    }
}

// A target that needs a sound track (PSP) gets a silent one from a source without sound.
TEST_F(RealWorldFiles, SilentSourcesGetASilentTrackWhereTheTargetNeedsSound) {
    const std::string src = dir.file("silent.mp4");
    ASSERT_TRUE(
        Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v", "libx264", src}));
    auto job = plan(src, kPsp, dir.file("psp"));
    ASSERT_TRUE(job);
    const std::string out = run(*job);
    ASSERT_FALSE(out.empty());
    auto a = test::ProbeEntries(out, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "24000");
    EXPECT_NEAR(std::atof(a["duration"].c_str()), 3.0, 0.1);
    EXPECT_EQ(test::AudioRms(out), 0);
    EXPECT_EQ(test::Ffprobe(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_NEAR(test::FfprobeDuration(out), 3.0, 0.1);
}

// A merged batch of three sizes, rates and sound states, one of them without sound and one
// trimmed: one file as long as the trims together, each part in the frame as its own job would
// place it, silence where the silent file plays.
TEST_F(RealWorldFiles, MergeOfAnyMixFillsTheFrame) {
    const std::string wide = dir.file("wide.mp4");     // 16:9, 30 fps, 48 kHz mono
    const std::string silent = dir.file("silent.mp4"); // 4:3, no sound
    const std::string small = dir.file("small.avi");   // 176 x 144, 15 fps, 22.05 kHz
    ASSERT_TRUE(test::MakeClip(wide, 2, 640, 360, 30, true,
                               {"-c:v", "libx264", "-c:a", "aac", "-ac", "1", "-ar", "48000"}));
    ASSERT_TRUE(test::MakeClip(silent, 2, 320, 240, 25, false, {"-c:v", "libx264"}));
    ASSERT_TRUE(test::MakeClip(small, 2, 176, 144, 15, true,
                               {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-ar", "22050"}));
    sources::SourceList list;
    profiles::PanelModel panel;
    ASSERT_TRUE(importAll({wide, silent, small}, kLumia510, list, panel));
    list.at(0).trim.trimStart = 500000;
    list.at(0).trim.trimEnd = 1500000;
    BatchContext batch;
    batch.processorCount = 2;
    const std::string outDir = dir.file("merged");
    std::filesystem::create_directories(outDir);
    const auto jobs = PlanBatch(list, catalogue(), PanelChoicesOf(panel, outDir, true, false), batch);
    ASSERT_EQ(jobs.size(), 1u);
    const PlannedJob& job = jobs[0];
    ASSERT_EQ(job.inputs.size(), 3u);

    TranscoderRun r;
    const int t = r.transcoder.AddTask(job.inputs[0].fileName, job.inputs[0]);
    ASSERT_GE(t, 0) << r.error();
    for (size_t k = 1; k < job.inputs.size(); ++k)
        ASSERT_GE(r.transcoder.AddInput(t, job.inputs[k].fileName, job.inputs[k]), 0) << r.error();
    ASSERT_GE(r.transcoder.SetOutput(t, job.output().fileName, job.output()), 0) << r.error() << "\n"
                                                                                 << job.output().options;
    ASSERT_TRUE(r.runAll(1));
    ASSERT_TRUE(r.finished(t)) << r.transcoder.taskError(t);
    const std::string out = job.output().fileName;

    auto v = test::ProbeEntries(out, "v:0");
    auto a = test::ProbeEntries(out, "a:0");
    EXPECT_EQ(v["width"], "800");
    EXPECT_EQ(v["height"], "480");
    // The trims together (1 s, 2 s and the AVI's 2.067 s), within one picture of the output's
    // 15 fps (the last file's rate).
    const double video = std::atof(v["duration"].c_str());
    const double trims = 1.0 + 2.0 + 2.066667;
    EXPECT_NEAR(video, trims, 1 / 15.0 + 0.001);
    EXPECT_NEAR(std::atof(a["duration"].c_str()), trims, 1 / 15.0 + 0.001);
    // Every part reaches well out to the sides (a part drawn as a small box in the middle does
    // not); only the wide part has bars above and below.
    for (double at : {0.5, 2.0, 4.0}) {
        EXPECT_GT(test::SumOf(test::MeanColourOf(out, at, "crop=16:80:200:200")), 60) << "at " << at << " s";
        EXPECT_GT(test::SumOf(test::MeanColourOf(out, at, "crop=16:80:584:200")), 60) << "at " << at << " s";
    }
    EXPECT_LT(test::SumOf(test::MeanColourOf(out, 0.5, "crop=800:20:0:0")), 30);
    EXPECT_GT(test::SumOf(test::MeanColourOf(out, 2.0, "crop=200:20:300:0")), 60);
    // Silence exactly where the silent file plays.
    EXPECT_GT(test::AudioRmsBetween(out, 0.1, 0.9), 1000);
    EXPECT_LT(test::AudioRmsBetween(out, 1.1, 2.9), 1);
    EXPECT_GT(test::AudioRmsBetween(out, 3.1, 4.9), 1000);
}

} // namespace
} // namespace clipmoth::convert
