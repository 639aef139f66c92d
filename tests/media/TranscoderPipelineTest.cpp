// The pipelined run (demux, decode, filter and encode on stage threads): the same packets as the
// run on one worker thread, the hooks once per frame in order, and every stage ended with nothing
// left behind when the job is stopped or fails midway.
#include "tests/media/TranscoderTestSupport.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>

using namespace clipmoth;
using namespace clipmoth::test;

namespace {

// Encodes the same jobs once serially and once pipelined and compares the stored packets and hook
// calls, then cuts a pipelined-size job short by a stop and by a file size limit. The source clips
// are made once and shared by the tests, while outputs go to a folder owned by each fixture
// object. Because every test starts with an empty output folder, a file count of zero after a
// broken-off job means it left nothing there. Thread counts are compared with one taken before the
// first job, once each job's objects are gone.
class TranscoderPipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        // 30 fps: the 23.976 fps outputs drop frames, the 29.97 ones duplicate some.
        ASSERT_TRUE(MakeClip(s_dir->file("clip.mp4"), 3, 480, 270, 30, true,
                             {"-c:v", "libx264", "-g", "12", "-c:a", "aac", "-ac", "2"}));
        ASSERT_TRUE(MakeClip(s_dir->file("mute.mp4"), 2, 320, 240, 25, false, {"-c:v", "mpeg4"}));
        // Thirty seconds of video, so a job on it is still under way when the second test stops it
        // or its output hits the limit.
        ASSERT_TRUE(MakeClip(s_dir->file("long.mp4"), 30, 640, 360, 25, true,
                             {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac"}));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string in(const std::string& name) { return s_dir->file(name); }
    std::string out(const std::string& name) { return m_out.file(name); }
    size_t fileCount() const { return FileCount(m_out.path()); }

    static TempDir* s_dir;
    TempDir m_out;
};

TempDir* TranscoderPipelineTest::s_dir = nullptr;

// The threads of this process.
size_t threadCount() {
    // Linux lists one entry per thread here, the calling one included, so the result is only
    // useful against an earlier count.
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// One checksum line per packet of every stream, as stored in the file.
std::string packetChecksums(const std::string& file) {
    // Copying the streams hashes the packets as they are stored, without decoding, and the
    // framemd5 lines also carry timestamps and sizes, so a shifted packet shows as well as a
    // changed one.
    auto r = Run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0", "-c", "copy", "-f", "framemd5", "-"});
    return r.exitCode == 0 ? r.output : std::string();
}

// Both hooks append under the one mutex, whichever threads call them; the test reads the lists
// only after runJob has returned.
struct HookLog {
    std::mutex m;
    std::vector<int64_t> input, output; // ptsUs of every call, in call order
};

// Runs one job, pipelined or not, recording the hooks' calls; the task's error, empty on success.
std::string runJob(bool pipelined, const std::vector<std::pair<std::string, std::string>>& inputs,
                   const std::string& output, const std::string& options, bool join, bool hooks,
                   HookLog& log) {
    TranscoderRun run;
    run.transcoder.setPipelined(pipelined);
    if (hooks) {
        run.events.onVideoInputHook = [&](media::HookFrame& f) {
            std::lock_guard lock(log.m);
            log.input.push_back(f.ptsUs);
        };
        // The row is painted before the lock is taken, as only the log is shared. At a width of
        // 320 that is 960 bytes, three per pixel. If just one of the two runs carried the change
        // into the encoder, their checksums would differ.
        run.events.onVideoOutputHook = [&](media::HookFrame& f) {
            // A change the encoder must see: the top row goes white.
            std::fill(f.data, f.data + 3 * f.width, uint8_t{255});
            std::lock_guard lock(log.m);
            log.output.push_back(f.ptsUs);
        };
        run.transcoder.setEvents(run.events);
    }
    // The first input creates the task and the rest are appended to it, so the list must hold at
    // least one entry.
    int task = run.transcoder.AddTask(inputs[0].first, {inputs[0].first, inputs[0].second});
    if (task < 0) return run.error();
    for (size_t i = 1; i < inputs.size(); ++i)
        if (run.transcoder.AddInput(task, inputs[i].first, {inputs[i].first, inputs[i].second}) < 0)
            return run.error();
    media::OutputOptions o;
    o.fileName = output;
    o.options = options;
    o.join = join;
    o.videoInputHook = o.videoOutputHook = hooks;
    if (run.transcoder.SetOutput(task, output, o) < 0) return run.error();
    if (!run.runAll(1)) return "timed out";
    // The prefix keeps the result non-empty even when the task has no error text, since callers
    // take an empty string as success.
    if (!run.finished(task)) return "failed: " + run.transcoder.taskError(task);
    return {};
}

TEST_F(TranscoderPipelineTest, PipelinedRunGivesTheSamePacketsAndHookCalls) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> inputs;
        const char* ext;
        std::string options;
        bool join = false;
        bool hooks = false;
    };
    // The pads keep the picture's shape: 480x270 gets 9 lines above and below to make 480x288, the
    // same 5:3 as 320x192. For DV, 57 lines on each side make 480x384, which is 1.25 like 720x576.
    // The trim from 0.7 s for 1.5 s ends at 2.2 s, inside the 3 s clip.
    const std::vector<Case> cases = {
        {"H.264 on one thread, frames dropped to 23.976 fps, both hooks",
         {{in("clip.mp4"), " -ss 0"}},
         "mp4",
         " -b:v 600k -b:a 96k -c:v libx264 -threads 1 -c:a aac -r 23.976 -map 0:v -map 0:a:0 "
         "-vf \"pad=480:288:0:9:black,scale=320:192\"",
         false,
         true},
        {"a trim inside the file, frames repeated to 29.97 fps",
         {{in("clip.mp4"), " -ss 0.7"}},
         "mp4",
         " -b:v 600k -c:v libx264 -threads 1 -c:a aac -r 29.97 -t 1.5 -vf \"scale=240:136\""},
        {"a silent track made for a source without sound",
         {{in("mute.mp4"), ""}},
         "mp4",
         " -f psp -c:v mpeg4 -c:a aac -ac 2 -ar 44100 -vf \"scale=320:240\""},
        {"DV, sound locked to the picture",
         {{in("clip.mp4"), ""}},
         "dv",
         " -b:a 128k -ac 2 -ar 48000 -r 25 -c:a pcm_s16le -c:v dvvideo -aspect 1.25 -map 0:v -map 0:a:0 "
         "-vf \"pad=480:384:0:57:black,scale=720:576\""},
        {"two inputs joined, one of them without sound",
         {{in("clip.mp4"), " -t 1"}, {in("mute.mp4"), ""}},
         "mp4",
         " -b:v 500k -c:v libx264 -threads 1 -c:a aac -ar 44100 -ac 2 -vf \"scale=320:240\"",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HookLog serialHooks, pipelinedHooks;
        const std::string serial = out("serial" + std::to_string(n) + "." + c.ext);
        const std::string piped = out("piped" + std::to_string(n) + "." + c.ext);
        ++n;
        ASSERT_EQ(runJob(false, c.inputs, serial, c.options, c.join, c.hooks, serialHooks), "");
        ASSERT_EQ(runJob(true, c.inputs, piped, c.options, c.join, c.hooks, pipelinedHooks), "");
        const std::string expected = packetChecksums(serial);
        // A failed ffmpeg call yields an empty string, so without this check two unreadable files
        // would compare as equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(packetChecksums(piped), expected);
        if (!c.hooks) continue;
        // Once per frame, in order, the same frames as on one thread.
        EXPECT_GT(serialHooks.input.size(), 80u);
        // Comparing whole vectors covers number, order and timestamps, so a skipped, repeated or
        // swapped call fails here.
        EXPECT_EQ(pipelinedHooks.input, serialHooks.input);
        EXPECT_EQ(pipelinedHooks.output, serialHooks.output);
        EXPECT_TRUE(std::is_sorted(pipelinedHooks.input.begin(), pipelinedHooks.input.end()));
        EXPECT_TRUE(std::is_sorted(pipelinedHooks.output.begin(), pipelinedHooks.output.end()));
    }
}

TEST_F(TranscoderPipelineTest, StopAndFailureEndEveryStageAndLeaveNothing) {
    const size_t threadsBefore = threadCount();
    const std::string job = " -c:v libx264 -c:a aac -map 0:v -map 0:a:0 -vf \"scale=640:360\"";

    {
        SCOPED_TRACE("stopped while running");
        TranscoderRun run;
        ASSERT_EQ(run.add(in("long.mp4"), "", out("stopped.mp4"), job), 0) << run.error();
        run.transcoder.StartTask(1);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The furthest position reported so far in microseconds, or 0 before the first progress
        // event.
        auto position = [&] {
            int64_t p = 0;
            for (const auto& e : run.log)
                if (e.kind == TranscoderRun::Event::Progress) p = std::max(p, e.position);
            return p;
        };
        // Waits for one second of the thirty to be done, in slices of 50 ms so that the deadline
        // is checked again even if no event comes.
        while (position() < 1000000 && std::chrono::steady_clock::now() < deadline)
            run.queue.waitAndRun(std::chrono::milliseconds(50));
        ASSERT_GE(position(), 1000000);
        const auto before = std::chrono::steady_clock::now();
        run.transcoder.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        ASSERT_TRUE(run.waitEnd(std::chrono::seconds(10)));
        const auto* e = run.terminateOf(0);
        ASSERT_NE(e, nullptr);
        // A stopped task is a third outcome, neither finished nor failed.
        EXPECT_FALSE(e->finished);
        EXPECT_FALSE(e->failed);
        EXPECT_EQ(fileCount(), 0u);
    }
    // Counted after the block has destroyed the run, so threads it owned must have ended too.
    EXPECT_EQ(threadCount(), threadsBefore);
    {
        SCOPED_TRACE("the output cannot grow past 300 kB midway");
        TranscoderRun run;
        ASSERT_EQ(run.add(in("long.mp4"), "", out("full.mp4"), job), 0) << run.error();
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limited = old;
        // Only the soft limit is lowered; the hard one stays, which lets the process raise it back
        // without privileges.
        limited.rlim_cur = 300 * 1024;
        // Past the limit a write fails with EFBIG instead of ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The result is kept and asserted after the limit and the signal handler are restored,
        // because a failing ASSERT returns at once and would leave both changed for later tests.
        const bool ended = run.runAll(1, std::chrono::seconds(120));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(ended);
        const auto* e = run.terminateOf(0);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->failed);
        // The system's text for EFBIG must reach the task's error, which shows that the job failed
        // on the write and not for another reason.
        EXPECT_NE(run.transcoder.taskError(0).find("File too large"), std::string::npos)
            << run.transcoder.taskError(0);
        EXPECT_EQ(fileCount(), 0u);
    }
    EXPECT_EQ(threadCount(), threadsBefore);
}

} // namespace
