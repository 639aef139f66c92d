// Jobs fitted to a size: two passes for the encoders that have them, the check of the finished
// file, the encode again when it is over, and the first pass's statistics removed however the
// job ends.
#include "tests/media/TranscoderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace clipmoth;
using namespace clipmoth::test;

namespace {

class TranscoderFitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        // The first pass's statistics go to the temporary folder: one of our own, to look into.
        s_stats = new TempDir;
        ::setenv("TMPDIR", s_stats->path().c_str(), 1);
        // Hard to compress: noise that changes every frame, with a tone.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "color=gray:s=320x240:r=25:d=6,noise=alls=80:allf=t", "-f",
                            "lavfi", "-i", "sine=f=440:d=6", "-c:v", "libx264", "-qp", "0", "-c:a", "aac",
                            "-shortest", s_dir->file("noise.mp4")}));
        // Easy: one detailed picture held still.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=1,noise=alls=40", "-frames:v", "1",
                            s_dir->file("still.png")}));
        ASSERT_TRUE(Ffmpeg({"-loop", "1", "-framerate", "25", "-i", s_dir->file("still.png"), "-f", "lavfi", "-i",
                            "sine=f=440:d=6", "-t", "6", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p",
                            "-c:a", "aac", "-shortest", s_dir->file("still.mp4")}));
    }
    static void TearDownTestSuite() {
        ::unsetenv("TMPDIR");
        delete s_stats;
        delete s_dir;
    }
    static std::string clip(const char* name) { return s_dir->file(name); }
    std::string out(const std::string& name) { return m_out.file(name); }
    // The statistics folders in the temporary folder (the tests' own output folders lie there too).
    static size_t statsLeft() {
        size_t n = 0;
        for (const auto& d : std::filesystem::directory_iterator(s_stats->path()))
            if (d.path().filename().string().rfind("clipmoth-pass-", 0) == 0) ++n;
        return n;
    }

    // Adds a fitted task: options with the rates, and the limit.
    static int addFitted(TranscoderRun& run, const std::string& input, const std::string& output,
                         const std::string& options, int64_t limit) {
        media::InputOptions in{input, ""};
        const int t = run.transcoder.AddTask(input, in);
        if (t < 0) return -1;
        media::OutputOptions o;
        o.fileName = output;
        o.options = options;
        o.maxSizeBytes = limit;
        if (run.transcoder.SetOutput(t, output, o) < 0) return -1;
        return t;
    }
    // The rate options for a share of the limit over the seconds, less the sound's rate.
    static std::string rates(int64_t limit, double share, int64_t audio = 64000, double seconds = 6) {
        const int64_t video = static_cast<int64_t>(static_cast<double>(limit) * share * 8 / seconds) - audio;
        return " -b:v " + std::to_string(video / 1000) + "k -maxrate " + std::to_string(video * 3 / 2000) +
               "k -bufsize " + std::to_string(video * 2 / 1000) + "k -b:a " + std::to_string(audio / 1000) + "k";
    }
    // How many passes over its six seconds the job's last progress event counts.
    static double passesOf(const TranscoderRun& run, int task) {
        int64_t last = 0;
        for (const auto& e : run.log)
            if (e.kind == TranscoderRun::Event::Progress && e.task == task && e.total > 0) last = e.total;
        return static_cast<double>(last) / 6e6;
    }

    // The first (only) task failed as one that cannot fit, and left no file in the output folder.
    void expectRefusedAndNothingLeft(TranscoderRun& run) {
        const auto* e = run.terminateOf(0);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->failed);
        EXPECT_NE(run.transcoder.taskError(0).find("cannot be made to fit"), std::string::npos)
            << run.transcoder.taskError(0);
        EXPECT_EQ(FileCount(m_out.path()), 0u);
    }

    static TempDir* s_dir;
    static TempDir* s_stats;
    TempDir m_out;
};

TempDir* TranscoderFitTest::s_dir = nullptr;
TempDir* TranscoderFitTest::s_stats = nullptr;

TEST_F(TranscoderFitTest, HardAndEasyClipsLandUnderAndNearTheLimit) {
    struct Case {
        const char* clip;
        const char* ext;
        const char* codecs;
        int64_t limit;
        double passes;         // at least (a retry adds one)
        int64_t audio = 64000; // the sound's rate
    } cases[] = {
        {"noise.mp4", ".mp4", " -c:v libx264 -c:a aac", 500000, 2},
        {"still.mp4", ".mp4", " -c:v libx264 -c:a aac", 150000, 2},
        // An MP4 with its index at the front: the first pass has no file to move it in.
        {"noise.mp4", ".mp4", " -c:v libx264 -c:a aac -movflags +faststart", 500000, 2},
        // The encoders that hand their first pass's statistics to us.
        {"still.mp4", ".avi", " -c:v mpeg4 -c:a libmp3lame", 500000, 2},
        {"still.mp4", ".avi", " -c:v msmpeg4 -c:a libmp3lame", 500000, 2},
        {"still.mp4", ".3gp", " -c:v h263 -s 176x144 -c:a aac -ac 1", 150000, 2},
        {"still.mp4", ".flv", " -c:v flv -c:a libmp3lame -ar 44100", 500000, 2},
        {"still.mp4", ".mpg", " -c:v mpeg2video -c:a mp2", 500000, 2},
        {"noise.mp4", ".webm", " -c:v libvpx -c:a libvorbis", 500000, 2},
        {"noise.mp4", ".webm", " -c:v libvpx-vp9 -cpu-used 8 -row-mt 1 -c:a libopus", 900000, 2},
        // Realtime VP9 keeps one pass, with the check.
        {"noise.mp4", ".webm", " -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -c:a libopus", 1500000, 1},
        {"noise.mp4", ".mkv", " -c:v libaom-av1 -usage realtime -cpu-used 8 -row-mt 1 -c:a libopus", 900000, 2},
        // Vorbis spends a fraction of a high rate on a plain tone: the picture gets the rest.
        {"noise.mp4", ".mkv", " -c:v libx264 -c:a libvorbis", 300000, 2, 192000},
    };
    TranscoderRun run;
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = out("fit" + std::to_string(n) + c.ext);
        ASSERT_EQ(addFitted(run, clip(c.clip), file, rates(c.limit, 0.97, c.audio) + c.codecs + " -t 6", c.limit), n)
            << run.error();
        ++n;
    }
    ASSERT_TRUE(run.runAll(1, std::chrono::seconds(900)));
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + c.codecs);
        const std::string file = out("fit" + std::to_string(n) + c.ext);
        ASSERT_TRUE(run.finished(n)) << run.transcoder.taskError(n);
        const auto size = static_cast<int64_t>(std::filesystem::file_size(file));
        EXPECT_LE(size, c.limit);
        EXPECT_GE(size, c.limit * 85 / 100);
        // Every pass reported as one job: the total covers them all.
        EXPECT_GE(passesOf(run, n), c.passes - 0.1);
        EXPECT_NEAR(FfprobeDuration(file), 6.0, 0.3);
        ++n;
    }
    EXPECT_EQ(statsLeft(), 0u);
    EXPECT_EQ(FileCount(m_out.path()), std::size(cases));
}

TEST_F(TranscoderFitTest, AFileOverItsLimitIsEncodedAgainLower) {
    // Rates for a third more than the limit: the first encode comes out over it.
    const int64_t limit = 400000;
    TranscoderRun run;
    ASSERT_EQ(addFitted(run, clip("noise.mp4"), out("retry.mp4"),
                        rates(limit, 1.35) + " -c:v libx264 -c:a aac -t 6", limit),
              0)
        << run.error();
    ASSERT_TRUE(run.runAll(1, std::chrono::seconds(600)));
    ASSERT_TRUE(run.finished(0)) << run.transcoder.taskError(0);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(out("retry.mp4")));
    EXPECT_LE(size, limit);
    EXPECT_GE(size, limit * 85 / 100);
    EXPECT_GE(passesOf(run, 0), 2.9); // the first pass, the encode over the limit, the encode again
    EXPECT_EQ(FileCount(m_out.path()), 1u);
    EXPECT_EQ(statsLeft(), 0u);
}

TEST_F(TranscoderFitTest, AFileThatCannotFitFailsAndLeavesNothing) {
    struct Case {
        const char* why;
        const char* file;
        const char* options;
        int64_t limit;
    } cases[] = {
        // The sound alone is over the limit: no lower picture rate helps.
        {"sound", "never.mp4", " -b:v 100k -maxrate 150k -bufsize 200k -b:a 256k -c:v libx264 -c:a aac -t 6", 60000},
        // Noise needs more than MPEG-4's coarsest quantiser gives at this rate: its second pass
        // would be refused by the encoder itself (and the library would corrupt its heap).
        {"coarsest", "never.avi", " -b:v 500k -maxrate 750k -bufsize 1000k -b:a 64k -c:v mpeg4 -c:a libmp3lame -t 6",
         500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TranscoderRun run;
        ASSERT_EQ(addFitted(run, clip("noise.mp4"), out(c.file), c.options, c.limit), 0) << run.error();
        ASSERT_TRUE(run.runAll(1, std::chrono::seconds(600)));
        expectRefusedAndNothingLeft(run);
        EXPECT_EQ(statsLeft(), 0u);
    }
}

TEST_F(TranscoderFitTest, AStillPictureInMpeg4FitsOnlyWhereItsEncoderCanPlanTheRate) {
    // Three seconds of a detailed picture held still: MPEG-4's P pictures cost almost nothing, so
    // its second pass keeps them fine, and the I pictures after them, at any rate; it refuses the
    // pass under about 1.1 Mbit/s here (and libavcodec 59 would then abort the whole process).
    // The refused job fails with the reason and leaves nothing; the larger limit converts.
    struct Case {
        int64_t limit;
        bool fits;
    } cases[] = {{250000, false}, {500000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string file = out("still" + std::to_string(c.limit) + ".avi");
        TranscoderRun run;
        ASSERT_EQ(addFitted(run, clip("still.mp4"), file,
                            rates(c.limit, 0.97, 64000, 3) + " -c:v mpeg4 -c:a libmp3lame -t 3", c.limit),
                  0)
            << run.error();
        ASSERT_TRUE(run.runAll(1, std::chrono::seconds(600)));
        EXPECT_EQ(statsLeft(), 0u);
        if (!c.fits) {
            expectRefusedAndNothingLeft(run);
            continue;
        }
        ASSERT_TRUE(run.finished(0)) << run.transcoder.taskError(0);
        EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(file)), c.limit);
        EXPECT_NEAR(FfprobeDuration(file), 3.0, 0.3);
    }
}

TEST_F(TranscoderFitTest, StatisticsAreRemovedWhenTheJobFailsOrIsStopped) {
    // libx264 writes its statistics itself; mpeg4 and libvpx-vp9 hand theirs to us.
    const char* encoders[][2] = {{".mp4", " -c:v libx264 -c:a aac"},
                                 {".avi", " -c:v mpeg4 -c:a libmp3lame"},
                                 {".webm", " -c:v libvpx-vp9 -cpu-used 8 -c:a libopus"}};
    for (const auto& [ext, codecs] : encoders) {
        SCOPED_TRACE(codecs);
        const int64_t limit = 3000000; // one MPEG-4 reaches for noise
        // Failure: the output's folder goes away after the job was accepted; the first pass
        // writes nothing there, the second cannot start.
        {
            const std::filesystem::path gone = m_out.path() / "gone";
            std::filesystem::create_directory(gone);
            TranscoderRun run;
            ASSERT_EQ(addFitted(run, clip("noise.mp4"), (gone / (std::string("f") + ext)).string(),
                                rates(limit, 0.97) + codecs + " -t 6", limit),
                      0)
                << run.error();
            std::filesystem::remove(gone);
            ASSERT_TRUE(run.runAll(1));
            const auto* e = run.terminateOf(0);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->failed);
            EXPECT_EQ(statsLeft(), 0u);
        }
        // Stopped while the first pass runs, once its statistics file exists.
        {
            TranscoderRun run;
            ASSERT_EQ(addFitted(run, clip("noise.mp4"), out(std::string("s") + ext),
                                rates(limit, 0.97) + codecs + " -t 6", limit),
                      0)
                << run.error();
            run.transcoder.StartTask(1);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            bool written = false;
            while (!written && !run.ended && std::chrono::steady_clock::now() < deadline) {
                run.queue.waitAndRun(std::chrono::milliseconds(20));
                for (const auto& d : std::filesystem::directory_iterator(s_stats->path()))
                    if (d.path().filename().string().rfind("clipmoth-pass-", 0) == 0 && FileCount(d.path()) > 0)
                        written = true;
            }
            ASSERT_TRUE(written) << "the first pass wrote no statistics into the temporary folder";
            run.transcoder.stop();
            ASSERT_TRUE(run.waitEnd(std::chrono::seconds(30)));
            const auto* e = run.terminateOf(0);
            ASSERT_NE(e, nullptr);
            EXPECT_FALSE(e->finished);
            EXPECT_EQ(statsLeft(), 0u);
            EXPECT_EQ(FileCount(m_out.path()), 0u);
        }
    }
}

} // namespace
