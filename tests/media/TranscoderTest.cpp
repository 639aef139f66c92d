// Real conversions through the transcoder, checked with ffprobe: one per container family, the
// audio-only outputs, stream copy, trims, volume, the refusals before a byte is written, and the
// output file rules (no partial file, nothing overwritten).
#include "tests/media/TranscoderTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <thread>

using namespace clipmoth;
using namespace clipmoth::test;

namespace {

// Checks conversions from end to end. The source clips are built once with ffmpeg and shared by
// the whole suite, while every test writes to an output folder of its own. A test adds a task
// through TranscoderRun, which refuses bad options at that point, then starts it and handles
// queued events until the final one arrives. Only then does it read the result back with ffprobe
// or ffmpeg, so the checks don't rest on what the transcoder reports about itself.
class TranscoderTest : public ::testing::Test {
protected:
    // The order matters: the path helpers dereference s_dir, so the folder comes first, and the
    // Matroska clip is made from the finished MP4 clip. A failed ASSERT leaves the function at
    // once, and the later clips are then not made.
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        // 2 s, 320x240 at 25 fps, H.264 and stereo AAC at 44.1 kHz.
        ASSERT_TRUE(MakeClip(clip(), 2, 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "aac", "-ac", "2"}));
        // 2 s, 640x360 at 29.97 fps, MPEG-4 and MP3 at 48 kHz, in AVI (its time base tells NTSC).
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30000/1001:duration=2", "-f",
                            "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=2", "-ac", "2",
                            "-c:v", "mpeg4", "-c:a", "libmp3lame", ntscClip()}));
        // The first clip with a subtitle stream, in Matroska.
        {
            // The inner block closes the stream, so the subtitles are flushed to disk before
            // ffmpeg reads them.
            std::ofstream srt(s_dir->file("sub.srt"));
            srt << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n";
        }
        // Video and audio are copied, not encoded again, so this clip holds the same coded
        // pictures as clip.mp4. StreamCopyKeepsThePackets depends on that when it compares its
        // result with clip().
        ASSERT_TRUE(Ffmpeg({"-i", clip(), "-i", s_dir->file("sub.srt"), "-map", "0", "-map", "1", "-c:v",
                            "copy", "-c:a", "copy", "-c:s", "srt", subtitleClip()}));
    }
    static void TearDownTestSuite() {
        // From here on clip(), ntscClip() and subtitleClip() must not be called, since they go
        // through this pointer.
        delete s_dir;
        s_dir = nullptr;
    }

    static std::string clip() { return s_dir->file("clip.mp4"); }
    static std::string ntscClip() { return s_dir->file("clip29.avi"); }
    static std::string subtitleClip() { return s_dir->file("sub.mkv"); }

    // Gives a path only and creates nothing; the tests that expect an empty folder rely on this.
    std::string out(const std::string& name) { return m_out.file(name); }

    // Files left in the output folder besides the expected ones.
    std::vector<std::string> filesIn(const TempDir& dir) {
        std::vector<std::string> names;
        // The iterator goes through one level in no fixed order, so a caller that compares several
        // names has to sort them first.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename());
        return names;
    }

    // Shared by all tests of the suite, so they only read from it; a changed source clip would
    // affect whichever tests run later.
    static TempDir* s_dir;
    // GoogleTest builds a new fixture object for each test, so two tests may use the same output
    // name without meeting each other's files.
    TempDir m_out;
};

TempDir* TranscoderTest::s_dir = nullptr;

// One row of the conversion table: what goes in, the options, and what ffprobe must say about the
// result.
struct ContainerCase {
    const char* name;
    // Any text other than "ntsc" and "sub" selects the MP4 clip.
    const char* source; // "mp4", "ntsc" or "sub"
    // Must be unique within the table, because all rows share one folder and the transcoder
    // refuses a file that exists. That is why the second AVI row writes b.avi.
    const char* file;   // output file name
    const char* options;
    const char* video; // codec, empty: no video stream
    const char* audio;
    // Used twice: the size goes into the scale filter added to the options and is also the size
    // expected in the result.
    int width, height;
    // Compared to within 0.01, and also used to work out how far the duration may be off.
    double fps;
    int sampleRate, channels;
    const char* aspect; // display aspect, empty: not checked
    // Holds at most one expectation: the prefix picks the check and all the text after it is the
    // value. The space in "brand=M4V " counts, since a brand is four characters long.
    const char* extra;  // "tag=DIVX", "subtitle=subrip", "format=mpeg", "brand=M4V "
};

// Starts with a space because it is appended to a row's options. It takes the video and the first
// audio stream; subtitles come along only where a row maps them itself.
constexpr const char* kMaps = " -t 2 -map 0:v -map 0:a:0";

TEST_F(TranscoderTest, EachContainerFamilyConverts) {
    const std::string m = kMaps;
    // Rows that name no codec check what the container or target chooses: flv must give flv1 and
    // mp3, and the rm rows must give ac3 sound. The disc rows also leave out the frame rate, which
    // -target has to settle.
    const ContainerCase cases[] = {
        {"mp4 H.264", "mp4", "a.mp4",
         " -b:v 300k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264 -aspect "
         "16:9",
         "h264", "aac", 480, 272, 25, 44100, 2, "16:9", ""},
        {"3gp", "mp4", "a.3gp",
         " -b:v 200k -b:a 128k -ac 1 -ar 8000 -r 15 -c:a aac -astrict experimental -b:a 12.2k", "h263", "aac",
         176, 144, 15, 8000, 1, "", ""},
        {"3g2", "mp4", "a.3g2",
         " -b:v 200k -b:a 128k -ac 1 -ar 8000 -r 15 -c:a aac -astrict experimental -b:a 12.2k", "h263", "aac",
         176, 144, 15, 8000, 1, "", "brand=3g2a"},
        {"avi xvid", "mp4", "a.avi", " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:v libxvid -aspect 4:3",
         "mpeg4", "mp3", 320, 240, 25, 44100, 2, "4:3", ""},
        {"avi divx", "mp4", "b.avi",
         " -b:v 400k -b:a 128k -ac 2 -ar 44100 -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001",
         "mpeg4", "mp3", 320, 240, 15000.0 / 1001, 44100, 2, "", "tag=DIVX"},
        {"wmv", "mp4", "a.wmv", " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a wmav2 -c:v wmv2", "wmv2",
         "wmav2", 320, 240, 25, 44100, 2, "", ""},
        {"flv", "ntsc", "a.flv", " -b:v 400k -b:a 128k -ac 2 -ar 22050 -r 25", "flv1", "mp3", 320, 240, 25,
         22050, 2, "", ""},
        {"mkv with its subtitles copied", "sub", "a.mkv",
         " -b:v 400k -b:a 128k -ac 2 -ar 48000 -r 25 -c:a ac3 -c:v libx264 -c:s copy -map 0:s?", "h264",
         "ac3", 320, 240, 25, 48000, 2, "", "subtitle=subrip"},
        {"mov", "ntsc", "a.mov",
         " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 29.97 -c:a aac -astrict experimental", "h264", "aac", 320,
         240, 29.97, 44100, 2, "", ""},
        {"m4v (ipod)", "mp4", "a.m4v",
         " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 15000/1001 -c:a aac -astrict experimental -c:v mpeg4",
         "mpeg4", "aac", 320, 240, 15000.0 / 1001, 44100, 2, "", "brand=M4V "},
        {"webm", "mp4", "a.webm",
         " -f webm -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libvorbis -c:v libvpx", "vp8", "vorbis",
         320, 240, 25, 44100, 2, "", ""},
        {"ogg", "mp4", "a.ogg", " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libvorbis -c:v libtheora",
         "theora", "vorbis", 320, 240, 25, 44100, 2, "", ""},
        {"rm rv10", "mp4", "a_rv10.rm", " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:v rv10", "rv10", "ac3",
         320, 240, 25, 44100, 2, "", ""},
        {"rm rv20", "mp4", "a_rv20.rm", " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:v rv20", "rv20", "ac3",
         320, 240, 25, 44100, 2, "", ""},
        {"psp", "mp4", "a_psp.mp4",
         " -f psp -b:v 400k -b:a 128k -ac 2 -ar 24000 -r 15000/1001 -c:a aac -astrict experimental -c:v "
         "mpeg4",
         "mpeg4", "aac", 320, 240, 15000.0 / 1001, 24000, 2, "", ""},
        {"mpg", "mp4", "a.mpg", " -b:v 800k -b:a 128k -ac 2 -ar 44100 -r 25", "mpeg1video", "mp2", 320, 240,
         25, 44100, 2, "", "format=mpeg"},
        {"dvd PAL", "mp4", "a_pal_dvd.mpg",
         " -b:v 3000k -b:a 128k -ac 2 -ar 48000 -target pal-dvd -aspect 4:3", "mpeg2video", "ac3", 720, 576,
         25, 48000, 2, "4:3", "format=mpeg"},
        {"dvd NTSC", "ntsc", "a_ntsc_dvd.mpg", " -b:a 128k -ac 2 -target ntsc-dvd -aspect 16:9", "mpeg2video",
         "ac3", 720, 480, 30000.0 / 1001, 48000, 2, "16:9", "format=mpeg"},
        {"vob", "ntsc", "a.vob", " -b:v 2000k -b:a 128k -ac 2 -target ntsc-dvd -aspect 16:9", "mpeg2video",
         "ac3", 720, 480, 30000.0 / 1001, 48000, 2, "16:9", "format=mpeg"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. A failed EXPECT lets the other rows run, but a
        // failed ASSERT ends the whole test.
        SCOPED_TRACE(c.name);
        // The texts are compared as std::string because == on two char pointers would compare
        // addresses.
        const std::string src = std::string(c.source) == "ntsc"  ? ntscClip()
                                : std::string(c.source) == "sub" ? subtitleClip()
                                                                 : clip();
        // For the first row the options end in -t 2 -map 0:v -map 0:a:0 -vf "scale=480:272".
        std::string options = std::string(c.options) + m + " -vf \"scale=" + std::to_string(c.width) + ":" +
                              std::to_string(c.height) + "\"";
        // Each row needs a new run: the ended flag is never reset, so a second runAll() on the
        // same object would return before its task was done.
        TranscoderRun run;
        const std::string file = out(c.file);
        int t = run.add(src, " -ss 0", file, options);
        ASSERT_GE(t, 0) << run.error();
        // True means only that the final event came before the timeout, even if the task failed.
        // The result of the task itself is checked by finished() on the next line.
        ASSERT_TRUE(run.runAll(1));
        ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);

        // The maps are read with [], which yields an empty string for a missing entry, so an
        // absent stream shows up as a failed comparison and not as a crash.
        auto v = ProbeEntries(file, "v:0");
        auto a = ProbeEntries(file, "a:0");
        auto f = ProbeEntries(file, "");
        EXPECT_EQ(v["codec_name"], c.video);
        EXPECT_EQ(a["codec_name"], c.audio);
        EXPECT_EQ(std::atoi(v["width"].c_str()), c.width);
        EXPECT_EQ(std::atoi(v["height"].c_str()), c.height);
        // Falls back to r_frame_rate where the average is missing or "0/0". The tolerance lets the
        // 29.97 of the mov row match 30000/1001, which is 29.97003.
        EXPECT_NEAR(RatioValue(v["avg_frame_rate"].empty() || v["avg_frame_rate"] == "0/0"
                                   ? v["r_frame_rate"]
                                   : v["avg_frame_rate"]),
                    c.fps, 0.01);
        EXPECT_EQ(std::atoi(a["sample_rate"].c_str()), c.sampleRate);
        EXPECT_EQ(std::atoi(a["channels"].c_str()), c.channels);
        if (*c.aspect) {
            EXPECT_EQ(v["display_aspect_ratio"], c.aspect);
        }
        if (std::string(c.video) == "h264") {
            EXPECT_EQ(v["pix_fmt"], "yuv420p");
        }
        // Within a frame of the asked length; containers count their last audio packet whole (ASF's are 46
        // ms).
        EXPECT_NEAR(std::atof(f["duration"].c_str()), 2.0, 1.0 / c.fps + 0.1);
        const std::string extra = c.extra;
        // rfind with position 0 tests for a prefix, and each substr offset is that prefix's
        // length, such as 4 for "tag=". An empty text matches no branch.
        if (extra.rfind("tag=", 0) == 0) {
            EXPECT_EQ(v["codec_tag_string"], extra.substr(4));
        } else if (extra.rfind("brand=", 0) == 0) {
            EXPECT_EQ(f["TAG:major_brand"], extra.substr(6));
        } else if (extra.rfind("format=", 0) == 0) {
            EXPECT_EQ(f["format_name"], extra.substr(7));
        } else if (extra.rfind("subtitle=", 0) == 0) {
            EXPECT_EQ(ProbeEntries(file, "s:0")["codec_name"], extra.substr(9));
        }
    }
}

// The source has a video stream, so a stream count of 1 shows that -vn really dropped it. The ac3
// and wav rows name no codec and check the one chosen for the file type.
TEST_F(TranscoderTest, AudioOnlyOutputs) {
    struct Case {
        const char* file;
        const char* options;
        const char* codec;
        const char* format;
    };
    const Case cases[] = {
        {"a.mp3", " -vn -b:a 128k -ac 2 -ar 44100 -c:a libmp3lame -t 2", "mp3", "mp3"},
        {"a.wma", " -vn -b:a 128k -ac 2 -ar 44100 -c:a wmav2 -t 2", "wmav2", "asf"},
        {"a.aac", " -vn -b:a 128k -ac 2 -ar 44100 -c:a aac -astrict experimental -t 2", "aac", "aac"},
        {"a.ac3", " -vn -b:a 128k -ac 2 -ar 48000 -t 2", "ac3", "ac3"},
        {"a.wav", " -vn -b:a 128k -ac 1 -ar 22050 -t 2", "pcm_s16le", "wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TranscoderRun run;
        const std::string file = out(c.file);
        int t = run.add(clip(), " -ss 0", file, c.options);
        ASSERT_GE(t, 0) << run.error();
        ASSERT_TRUE(run.runAll(1));
        ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
        auto f = ProbeEntries(file, "");
        EXPECT_EQ(f["format_name"], c.format);
        EXPECT_EQ(f["nb_streams"], "1");
        EXPECT_EQ(ProbeEntries(file, "a:0")["codec_name"], c.codec);
        // The slack is wider than one audio packet, since a packet is not split: an MP3 frame of
        // 1152 samples lasts about 26 ms at 44100 Hz.
        EXPECT_NEAR(std::atof(f["duration"].c_str()), 2.0, 0.07);
    }
}

// Copies from Matroska to MP4, so the container changes while the coded data must not. The audio
// bit rate given beside -c:a copy must not make the job fail.
TEST_F(TranscoderTest, StreamCopyKeepsThePackets) {
    TranscoderRun run;
    const std::string file = out("copy.mp4");
    int t =
        run.add(subtitleClip(), " -ss 0", file, " -b:a 128k -c:v copy -c:a copy -t 2 -map 0:v -map 0:a:0");
    ASSERT_GE(t, 0) << run.error();
    ASSERT_TRUE(run.runAll(1));
    ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
    auto v = ProbeEntries(file, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(ProbeEntries(file, "a:0")["codec_name"], "aac");
    // The same coded pictures as the source.
    auto hashes = [](const std::string& f) {
        // Prints one checksum per video packet in file order, so equal texts mean the same
        // packets, in the same number and order.
        return clipmoth::test::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "packet=data_hash", "-show_data_hash", "crc32", "-of", "csv=p=0", f})
            .output;
    };
    EXPECT_EQ(hashes(file), hashes(clip()));
}

// A clip whose frame N has the uniform luma 16 + 4N, so a picture tells which source frame it is.
int stepLuma(int frame) {
    // Must agree with the geq formula in makeStepClip(). Frame 13 gives 68 and frame 49, the last
    // of a 2 s clip, gives 212. Frame 60 would give 256, which doesn't fit in 8 bits, so a step
    // clip can last 2.4 s at most.
    return 16 + 4 * frame;
}

void makeStepClip(const std::string& file, double seconds) {
    // Key frames are at most 10 frames apart, so a trim can fall between two of them. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                        "nullsrc=size=160x120:rate=25:duration=" + std::to_string(seconds) +
                            ",geq=lum='16+4*N':cb=128:cr=128",
                        "-f", "lavfi", "-i",
                        "sine=frequency=500:sample_rate=44100:duration=" + std::to_string(seconds), "-c:v",
                        "libx264", "-g", "10", "-c:a", "aac", file}));
}

// At 25 fps, 0.52 s is frame 13. Both ways of trimming must show it first, whether the frames are
// encoded again or copied.
TEST_F(TranscoderTest, TrimStartsAtTheExactFrameAndLastsTheGivenTime) {
    const std::string step = out("step.mp4");
    makeStepClip(step, 2);
    struct Case {
        const char* name;
        const char* options;
        int firstFrame;
    };
    // Frame 13 is at 0.52 s, between two key frames. The copy starts at the key frame before it and
    // the file's edit list hides the frames before 0.52 s.
    const Case cases[] = {
        {"encoded", " -b:v 500k -c:v libx264 -c:a aac -t 1 -map 0:v -map 0:a:0 -vf \"scale=160:120\"", 13},
        {"copied", " -c:v copy -c:a copy -t 1 -map 0:v -map 0:a:0", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscoderRun run;
        // The case name keeps the two outputs apart, as the second would be refused if the file
        // already existed.
        const std::string file = out(std::string("trim_") + c.name + ".mp4");
        int t = run.add(step, " -ss 0.52", file, c.options);
        ASSERT_GE(t, 0) << run.error();
        ASSERT_TRUE(run.runAll(1));
        ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
        auto lumas = FrameLumas(file);
        ASSERT_FALSE(lumas.empty());
        // Neighbouring frames differ by 4, so a tolerance of 2 allows for coding loss and still
        // tells them apart: 66 to 70 passes, while frames 12 and 14 would be near 64 and 72.
        EXPECT_NEAR(lumas.front(), stepLuma(c.firstFrame), 2);
        // One second at 25 fps is exactly 25 frames. The count is not checked for the copy, which
        // takes whole packets starting at an earlier key frame.
        if (std::string(c.name) == "encoded") {
            EXPECT_EQ(lumas.size(), 25u);
            EXPECT_NEAR(FfprobeDuration(file), 1.0, 0.05);
        }
    }
}

TEST_F(TranscoderTest, VolumeScalesTheSound) {
    TranscoderRun run;
    const std::string plain = out("plain.wav"), louder = out("louder.wav");
    int a = run.add(clip(), "", plain, " -vn -ac 1 -t 2");
    // A volume of 256 leaves the sound as it is, so 512 doubles it. WAV output keeps a lossy
    // encoder from changing the levels being compared.
    int b = run.add(clip(), "", louder, " -vol 512 -vn -ac 1 -t 2");
    ASSERT_GE(a, 0) << run.error();
    ASSERT_GE(b, 0) << run.error();
    // Both tasks may run at the same time here, each with its own input and output.
    ASSERT_TRUE(run.runAll(2));
    ASSERT_TRUE(run.finished(a) && run.finished(b));
    const double p = AudioRms(plain), l = AudioRms(louder);
    // Guards the division below: with a silent or nearly silent source the ratio would mean
    // nothing.
    ASSERT_GT(p, 100);
    EXPECT_NEAR(l / p, 2.0, 0.05);
}

// None of these tasks is started: the refusal has to come from add(), while the output is being
// set up.
TEST_F(TranscoderTest, RefusesBeforeWritingAByte) {
    struct Case {
        const char* file;
        const char* options;
        const char* message;
    };
    // Each message is a part of the expected text, enough to show that the right check refused.
    // The 3gp row leaves the picture at 320x240, which H.263 doesn't offer among its fixed sizes;
    // the 3gp row that converts scales to 176x144.
    const Case cases[] = {
        {"r.avi", " -vf \"scale=nonsense\" -t 1", "Error configuring filters."},
        {"r.avi", " -vf \"nosuchfilter\" -t 1", "Error configuring filters."},
        {"r.mp4", " -c:v mpeg4 -tag:v DIVX -t 1", "Tag DIVX incompatible"},
        {"r.webm", " -f webm -c:v libx264 -t 1", "WebM"},
        {"r.mp4", " -c:v nosuchencoder", "Unknown encoder 'nosuchencoder'"},
        {"r.mpg", " -r 15 -c:v mpeg1video -t 1", "does not support"},
        {"r.3gp", " -c:a aac -t 1", "H.263"},
        {"r.mp4", " -c:v copy -vf \"scale=100:100\"", "Filtering and streamcopy cannot be used together"},
        {"r.mp4", " -c:a copy -vol 300", "-vol are incompatible"},
        {"r.mp4", " -map 0:s", "matches no streams"},
        {"r.mpg", " -target dvd", "Could not determine norm"},
        {"r.mp4", " -bogus 1", "Unrecognized option '-bogus'."},
        {"r.mp4", " -f psp -map 0:v -map 0:a -map 0:a", "PSP mode need one video and one audio stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TranscoderRun run;
        // Several rows reuse one file name. If a refused row left its file behind, the next would
        // fail with "already exists" and not with its own message.
        EXPECT_LT(run.add(clip(), "", out(c.file), c.options), 0);
        EXPECT_NE(run.error().find(c.message), std::string::npos) << run.error();
        // The task exists before its output is set, so add() has to remove it again after a
        // refusal.
        EXPECT_EQ(run.transcoder.taskCount(), 0);
    }
    // Checked here because the last add() below is accepted.
    EXPECT_TRUE(filesIn(m_out).empty());

    TranscoderRun run;
    // Calls AddTask() directly, as the input can't be opened and no output is ever reached.
    EXPECT_LT(run.transcoder.AddTask(out("missing.mp4"), {out("missing.mp4"), ""}), 0);
    EXPECT_NE(run.error().find("Cannot open"), std::string::npos);
    // An audio file's input "-vn" disables its video: mapping it fails, mapping audio works.
    EXPECT_LT(run.add(clip(), " -vn", out("v.mp4"), " -map 0:v -t 1"), 0);
    EXPECT_NE(run.error().find("matches disabled streams"), std::string::npos);
    EXPECT_GE(run.add(clip(), " -vn", out("v.m4a"), " -map 0:a:0 -t 1"), 0) << run.error();
}

TEST_F(TranscoderTest, DiscTargetGuessesTheNormFromTheInput) {
    TranscoderRun run;
    const std::string file = out("guess.mpg");
    // The same target is refused for the MP4 clip in RefusesBeforeWritingAByte. The AVI clip's
    // time base settles the norm, and a height of 480 shows NTSC, where PAL would give 576.
    int t = run.add(ntscClip(), "", file, " -target dvd -t 1");
    ASSERT_GE(t, 0) << run.error();
    ASSERT_TRUE(run.runAll(1));
    ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
    auto v = ProbeEntries(file, "v:0");
    EXPECT_EQ(v["height"], "480");
    EXPECT_EQ(v["codec_name"], "mpeg2video");
}

TEST_F(TranscoderTest, NeverOverwritesAndLeavesNoPartialFile) {
    // Already there when the output is set: refused at once.
    const std::string taken = out("taken.mp4");
    { std::ofstream(taken) << "keep"; }
    TranscoderRun run;
    EXPECT_LT(run.add(clip(), "", taken, " -t 1"), 0);
    EXPECT_NE(run.error().find("already exists"), std::string::npos);

    // Appearing while the job runs: the job fails and the other file stays as it was.
    const std::string late = out("late.mp4");
    // Accepted because the path is still free. The file is created after this check and before
    // runAll() starts the task, so only a later check can notice it.
    int t = run.add(clip(), "", late, " -t 2");
    ASSERT_GE(t, 0) << run.error();
    { std::ofstream(late) << "mine"; }
    ASSERT_TRUE(run.runAll(1));
    // finished() returns false both for a failed task and for one without an end event; looking at
    // the event itself tells the two apart.
    const auto* e = run.terminateOf(t);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->failed);
    EXPECT_NE(run.transcoder.taskError(t).find("already exists"), std::string::npos);
    std::ifstream in(late);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "mine");
    auto names = filesIn(m_out);
    std::sort(names.begin(), names.end());
    // Exactly these two names, so the failed job left no temporary file.
    EXPECT_EQ(names, (std::vector<std::string>{"late.mp4", "taken.mp4"}));
}

// Partial files of a process that died are removed at the next start; a running job's, and
// files of other programs, stay.
TEST_F(TranscoderTest, StalePartialFilesOfDeadProcessesAreRemoved) {
    // The first file is marked and old, and must go. The others each miss one condition: the
    // foreign one has no mark, the fresh one is recent, and the running job's file is locked.
    const std::string dead = out("dead.mp4.Ab12Cd.part");
    const std::string foreign = out("download.zip.Xy34Zw.part");
    const std::string fresh = out("fresh.mp4.Qr56St.part");
    for (const auto& f : {dead, foreign, fresh})
        std::ofstream(f) << "x";
    // The mark is an extended attribute, so the temporary folder has to be on a file system that
    // supports user attributes.
    ASSERT_EQ(::setxattr(dead.c_str(), "user.clipmoth.part", "1", 1, 0), 0);
    ASSERT_EQ(::setxattr(fresh.c_str(), "user.clipmoth.part", "1", 1, 0), 0);
    // Written long ago, as a killed job's file is by the next start.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    // Set after the contents are written, since writing would renew the time.
    std::filesystem::last_write_time(dead, old);
    std::filesystem::last_write_time(foreign, old);
    // A job writing right now holds its file locked.
    const std::string running = out("running.mp4");
    TranscoderRun run;
    int t = run.add(clip(), " -ss 0", running, " -c:v libx264 -c:a aac -t 2");
    ASSERT_GE(t, 0) << run.error();
    // Starts the task without waiting, so the test can act while the job is working. Its events
    // stay queued until waitEnd() below handles them.
    run.transcoder.StartTask(1);
    std::string part;
    // Looks up to 200 times, 20 ms apart, so it gives up after about 4 s.
    for (int i = 0; i < 200 && part.empty(); ++i) {
        // The dot at the end of the prefix matches the temporary name but not the finished
        // running.mp4.
        for (const auto& n : filesIn(m_out))
            if (n.rfind("running.mp4.", 0) == 0) part = n;
        if (part.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(part.empty());
    // Made to look old, so that its age no longer protects it and the lock has to.
    std::filesystem::last_write_time(out(part), old);
    EXPECT_EQ(media::RemoveStaleOutputParts(m_out.path().string()), 1);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    // The job must still end well, which shows that the clean-up did not disturb its file.
    ASSERT_TRUE(run.waitEnd());
    EXPECT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
}

TEST_F(TranscoderTest, AJobThatConvertsNothingFails) {
    // The start point lies after the end of the clip: no frame reaches the output.
    TranscoderRun run;
    const std::string file = out("nothing.mp4");
    int t = run.add(clip(), " -ss 10", file, " -t 1");
    // The set-up accepts a start at 10 s in a 2 s clip; the failure comes only when the task runs.
    ASSERT_GE(t, 0) << run.error();
    ASSERT_TRUE(run.runAll(1));
    const auto* e = run.terminateOf(t);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->failed);
    EXPECT_NE(run.transcoder.taskError(t).find("Nothing was converted"), std::string::npos);
    // Neither an empty output nor a temporary file may remain.
    EXPECT_TRUE(filesIn(m_out).empty());
}

} // namespace
