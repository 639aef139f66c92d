// The transcoder's task list: the parallel limit, events, stop, a failing job among good ones,
// the worker priority, the two video hooks and joined inputs.
#include "tests/media/TranscoderTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace clipmoth;
using namespace clipmoth::test;

namespace {

class TranscoderTasksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        ASSERT_TRUE(MakeClip(clip(), 2, 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "aac", "-ac", "2"}));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string clip() { return s_dir->file("clip.mp4"); }
    // A clip long enough that a job is still running when the test acts (made once).
    static std::string longClip() {
        static bool made = false;
        const std::string f = s_dir->file("long.mp4");
        if (!made) {
            made = MakeClip(f, 30, 320, 240, 25, true, {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac"});
            EXPECT_TRUE(made);
        }
        return f;
    }
    std::string out(const std::string& name) { return m_out.file(name); }
    size_t fileCount() const { return FileCount(m_out.path()); }

    static TempDir* s_dir;
    TempDir m_out;
};

TempDir* TranscoderTasksTest::s_dir = nullptr;

constexpr const char* kJob =
    " -b:v 300k -b:a 96k -c:v libx264 -c:a aac -t 2 -map 0:v -map 0:a:0 -vf \"scale=320:240\"";

// The largest number of tasks that were running at once, by their events: a task runs from its
// first event to its termination.
int maxConcurrent(const std::vector<TranscoderRun::Event>& log) {
    std::set<int> active, ended;
    size_t most = 0;
    for (const auto& e : log) {
        if (e.task < 0) continue;
        if (e.kind == TranscoderRun::Event::Terminate) {
            active.erase(e.task);
            ended.insert(e.task);
        } else if (!ended.count(e.task)) {
            active.insert(e.task);
        }
        most = std::max(most, active.size());
    }
    return static_cast<int>(most);
}

TEST_F(TranscoderTasksTest, ParallelLimitAndEvents) {
    for (int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        TranscoderRun run;
        std::vector<int> tasks;
        for (int i = 0; i < 3; ++i) {
            int t = run.add(clip(), "", out("p" + std::to_string(limit) + std::to_string(i) + ".mp4"), kJob);
            ASSERT_EQ(t, i) << run.error();
        }
        EXPECT_FALSE(run.transcoder.working());
        run.transcoder.StartTask(limit);
        EXPECT_TRUE(run.transcoder.working());
        EXPECT_FALSE(run.transcoder.ClearTasks()); // refused while working
        ASSERT_TRUE(run.waitEnd());
        EXPECT_FALSE(run.transcoder.working());
        EXPECT_EQ(maxConcurrent(run.log), limit);

        // Every task reports its progress in µs against a total of 2 s, then ends finished; the
        // final event comes last.
        for (int t = 0; t < 3; ++t) {
            EXPECT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
            int64_t last = -1;
            for (const auto& e : run.log) {
                if (e.kind != TranscoderRun::Event::Progress || e.task != t) continue;
                EXPECT_NEAR(e.total, 2000000, 50000);
                EXPECT_GE(e.position, last);
                last = e.position;
            }
            EXPECT_NEAR(last, 2000000, 50000);
            EXPECT_EQ(run.transcoder.outputOptions(t).fileName,
                      out("p" + std::to_string(limit) + std::to_string(t) + ".mp4"));
        }
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.back().task, -1);
        EXPECT_EQ(run.log.back().kind, TranscoderRun::Event::Terminate);
        // With one at a time, a task starts only after the one before it ended.
        if (limit == 1) {
            for (int t = 1; t < 3; ++t) {
                size_t firstOf = 0, endOfPrevious = 0;
                for (size_t i = 0; i < run.log.size(); ++i) {
                    if (run.log[i].task == t && !firstOf) firstOf = i;
                    if (run.log[i].task == t - 1 && run.log[i].kind == TranscoderRun::Event::Terminate)
                        endOfPrevious = i;
                }
                EXPECT_GT(firstOf, endOfPrevious);
            }
        }
        EXPECT_TRUE(run.transcoder.ClearTasks());
        EXPECT_EQ(run.transcoder.taskCount(), 0);
    }
}

TEST_F(TranscoderTasksTest, StopEndsRunningJobsAndStartsNoQueuedOne) {
    TranscoderRun run;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(run.add(longClip(), "", out("s" + std::to_string(i) + ".mp4"),
                          " -c:v libx264 -c:a aac -map 0:v -map 0:a:0 -vf \"scale=640:480\""),
                  i)
            << run.error();
    run.transcoder.StartTask(2);
    // Wait until both running jobs have reported.
    auto started = [&] {
        std::set<int> s;
        for (const auto& e : run.log)
            if (e.kind == TranscoderRun::Event::Progress) s.insert(e.task);
        return s;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (started().size() < 2 && std::chrono::steady_clock::now() < deadline)
        run.queue.waitAndRun(std::chrono::milliseconds(50));
    ASSERT_EQ(started(), (std::set<int>{0, 1}));

    const auto before = std::chrono::steady_clock::now();
    run.transcoder.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    ASSERT_TRUE(run.waitEnd(std::chrono::seconds(10)));
    for (int t : {0, 1}) {
        const auto* e = run.terminateOf(t);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->finished);
        EXPECT_FALSE(e->failed); // stopped, not failed
    }
    for (const auto& e : run.log)
        EXPECT_NE(e.task, 2);
    EXPECT_EQ(fileCount(), 0u); // neither outputs nor their temporary files
    EXPECT_FALSE(run.transcoder.working());
}

TEST_F(TranscoderTasksTest, AFailingJobAmongGoodOnes) {
    const std::filesystem::path gone = m_out.path() / "gone";
    std::filesystem::create_directory(gone);
    TranscoderRun run;
    ASSERT_EQ(run.add(clip(), "", out("g0.mp4"), kJob), 0) << run.error();
    ASSERT_EQ(run.add(clip(), "", (gone / "bad.mp4").string(), kJob), 1) << run.error();
    ASSERT_EQ(run.add(clip(), "", out("g2.mp4"), kJob), 2) << run.error();
    // The second job's folder disappears after the job was accepted.
    std::filesystem::remove(gone);
    ASSERT_TRUE(run.runAll(2));
    EXPECT_TRUE(run.finished(0));
    EXPECT_TRUE(run.finished(2));
    const auto* e = run.terminateOf(1);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->failed);
    EXPECT_FALSE(e->finished);
    EXPECT_NE(run.transcoder.taskError(1).find("Cannot create the output file"), std::string::npos)
        << run.transcoder.taskError(1);
    EXPECT_TRUE(std::filesystem::exists(out("g0.mp4")));
    EXPECT_TRUE(std::filesystem::exists(out("g2.mp4")));
    EXPECT_EQ(fileCount(), 2u);
}

TEST_F(TranscoderTasksTest, PriorityReachesTheWorkerThreads) {
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    for (int level : {0, 5}) {
        SCOPED_TRACE(level);
        TranscoderRun run;
        std::atomic<int> seen{1000};
        run.events.onVideoOutputHook = [&](media::HookFrame&) { seen = getpriority(PRIO_PROCESS, gettid()); };
        run.transcoder.setEvents(run.events);
        run.transcoder.setThreadPriority(level);
        EXPECT_EQ(run.transcoder.threadPriority(), level);
        ASSERT_GE(run.add(clip(), "", out("prio" + std::to_string(level) + ".mp4"), " -t 0.2", false, true),
                  0)
            << run.error();
        ASSERT_TRUE(run.runAll(1));
        if (level == 0)
            EXPECT_EQ(seen, std::min(19, base + 19));
        else
            EXPECT_LE(seen, base); // raised when permitted, normal otherwise
    }
}

TEST_F(TranscoderTasksTest, HooksSeeTheFramesAndTheirChangesReachTheOutput) {
    struct Seen {
        std::mutex m;
        std::set<std::tuple<int, int, int, int>> shapes; // task, width, height, stride
        int calls = 0;
    } seen;
    // Each job calls its hook from one thread at a time; two jobs' hooks may run together.
    std::atomic<int> inside[2] = {0, 0};
    std::atomic<bool> overlapped{false};
    auto paint = [&](media::HookFrame& f, uint8_t b, uint8_t g, uint8_t r) {
        std::atomic<int>& mine = inside[f.task == 1 ? 1 : 0];
        if (mine.fetch_add(1) != 0) overlapped = true;
        for (int y = 0; y < f.height; ++y) {
            uint8_t* row = f.data + static_cast<size_t>(y) * f.stride;
            for (int x = 0; x < f.width; ++x) {
                row[3 * x] = b;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
            }
        }
        {
            std::lock_guard lock(seen.m);
            seen.shapes.insert({f.task, f.width, f.height, f.stride});
            ++seen.calls;
        }
        mine.fetch_sub(1);
    };
    TranscoderRun run;
    run.events.onVideoInputHook = [&](media::HookFrame& f) { paint(f, 255, 0, 0); };  // blue
    run.events.onVideoOutputHook = [&](media::HookFrame& f) { paint(f, 0, 0, 255); }; // red
    run.transcoder.setEvents(run.events);
    const std::string up = out("up.mp4"), down = out("down.avi");
    // Input hook: the decoded 320x240 source before it is scaled up.
    ASSERT_EQ(run.add(clip(), "", up, " -b:v 500k -c:v libx264 -t 2 -vf \"scale=640:480\"", true, false), 0)
        << run.error();
    // Output hook: the 170x128 picture on its way into the encoder (rows of 510 bytes padded to 512).
    ASSERT_EQ(run.add(clip(), "", down, " -b:v 500k -c:v mpeg4 -t 2 -vf \"scale=170:128\"", false, true), 1)
        << run.error();
    ASSERT_TRUE(run.runAll(2));
    ASSERT_TRUE(run.finished(0)) << run.transcoder.taskError(0);
    ASSERT_TRUE(run.finished(1)) << run.transcoder.taskError(1);
    EXPECT_EQ(seen.shapes,
              (std::set<std::tuple<int, int, int, int>>{{0, 320, 240, 960}, {1, 170, 128, 512}}));
    EXPECT_EQ(seen.calls, 100);
    EXPECT_FALSE(overlapped); // one hook call at a time within a job
    auto blue = MeanColour(up, 1.0);
    auto red = MeanColour(down, 1.0);
    ASSERT_EQ(blue.size(), 3u);
    ASSERT_EQ(red.size(), 3u);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60);
}

TEST_F(TranscoderTasksTest, JoinRunsTheInputsOneAfterAnother) {
    TranscoderRun run;
    const std::string joined = out("joined.mp4");
    media::InputOptions in{clip(), " -ss 0.5 -t 1"};
    int t = run.transcoder.AddTask(clip(), in);
    ASSERT_EQ(t, 0) << run.error();
    ASSERT_GE(run.transcoder.AddInput(t, clip(), {clip(), " -ss 0 -t 1"}), 0) << run.error();
    ASSERT_GE(run.transcoder.AddInput(t, clip(), {clip(), " -ss 1 -t 1"}), 0) << run.error();
    media::OutputOptions o;
    o.fileName = joined;
    o.options = " -b:v 300k -b:a 96k -c:v libx264 -c:a aac -map 0:v -map 0:a:0 -vf \"scale=320:240\"";
    o.join = true;
    ASSERT_GE(run.transcoder.SetOutput(t, joined, o), 0) << run.error();
    // A second output of a joined task is refused.
    EXPECT_LT(run.transcoder.SetOutput(t, out("again.mp4"), o), 0);
    EXPECT_EQ(run.error(), "Cannot join more than one output file.");
    ASSERT_TRUE(run.runAll(1));
    ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
    // Three trimmed seconds, to the frame; sound and picture end together.
    const double video = std::atof(ProbeEntries(joined, "v:0")["duration"].c_str());
    const double audio = std::atof(ProbeEntries(joined, "a:0")["duration"].c_str());
    EXPECT_NEAR(video, 3.0, 0.04);
    EXPECT_NEAR(audio, 3.0, 0.04);
    const auto* progress = &run.log.front();
    EXPECT_NEAR(progress->total, 3000000, 1000);
}

// Inputs of any size, rate and sound state join: each brings its own picture chain into the
// common frame, its own rates, and silence where it has no sound.
TEST_F(TranscoderTasksTest, JoinAnyMixOfSizesRatesAndSound) {
    const std::string wide = out("wide.mp4");     // 640 x 360 at 30 fps, 48 kHz mono
    const std::string silent = out("silent.mp4"); // 320 x 240, no sound
    const std::string small = out("small.mkv");   // 176 x 144 at 15 fps, 22.05 kHz
    ASSERT_TRUE(MakeClip(wide, 2, 640, 360, 30, true,
                         {"-c:v", "libx264", "-c:a", "aac", "-ac", "1", "-ar", "48000"}));
    ASSERT_TRUE(MakeClip(silent, 2, 320, 240, 25, false, {"-c:v", "libx264"}));
    ASSERT_TRUE(
        MakeClip(small, 2, 176, 144, 15, true, {"-c:v", "mpeg4", "-c:a", "libvorbis", "-ar", "22050"}));
    TranscoderRun run;
    // Each input's own geometry into 320 x 240: the wide one letterboxed, the small one scaled up.
    const std::string joined = out("mix.mp4");
    int t =
        run.transcoder.AddTask(wide, {wide, " -ss 0.5 -t 1 -vf \"pad=640:480:0:60:black,scale=320:240\""});
    ASSERT_EQ(t, 0) << run.error();
    ASSERT_GE(run.transcoder.AddInput(t, silent, {silent, " -ss 0 -t 1.5 -vf \"null\""}), 0) << run.error();
    ASSERT_GE(run.transcoder.AddInput(t, small, {small, " -ss 0 -t 1 -vf \"scale=320:240\""}), 0)
        << run.error();
    media::OutputOptions o;
    o.fileName = joined;
    // The options of the last input's job, as a merged batch writes them.
    o.options = " -b:v 300k -b:a 96k -ac 2 -ar 44100 -r 25 -c:v libx264 -c:a aac -map 0:v -map 0:a:0 -vf "
                "\"scale=320:240\"";
    o.join = true;
    ASSERT_GE(run.transcoder.SetOutput(t, joined, o), 0) << run.error();
    ASSERT_TRUE(run.runAll(1));
    ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);

    auto v = ProbeEntries(joined, "v:0");
    auto a = ProbeEntries(joined, "a:0");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    // As long as the trims together; sound and picture end together.
    const double video = std::atof(v["duration"].c_str());
    EXPECT_NEAR(video, 3.5, 0.04);
    EXPECT_NEAR(std::atof(a["duration"].c_str()), 3.5, 0.04);
    // Each part fills the frame: the wide one has bars only above and below, the others none.
    for (double at : {0.5, 1.75, 3.0}) {
        const auto left = MeanColourOf(joined, at, "crop=8:40:0:100");
        ASSERT_EQ(left.size(), 3u);
        EXPECT_GT(left[0] + left[1] + left[2], 60) << "black at the left edge at " << at << " s";
    }
    EXPECT_LT(SumOf(MeanColourOf(joined, 0.5, "crop=320:20:0:0")), 30) << "the wide part's top bar";
    // Silence exactly where the silent input plays.
    EXPECT_GT(AudioRmsBetween(joined, 0.1, 0.9), 1000);
    EXPECT_LT(AudioRmsBetween(joined, 1.1, 2.4), 1);
    EXPECT_GT(AudioRmsBetween(joined, 2.6, 3.4), 1000);
}

// Each joined part lasts its range to the frame, whatever its size, rate and sound: three plain
// colours (white, grey, black) of three sizes and rates, the middle one silent, each counted frame
// by frame in the merged file.
TEST_F(TranscoderTasksTest, JoinedPartsLastTheirRangesToTheFrame) {
    struct Part {
        const char* name;
        const char* colour;
        const char* size;
        int fps;
        bool sound;
        double from, length;
        int luma; // video range
    };
    const Part parts[] = {{"white.mp4", "white", "640x360", 30, true, 0.5, 1.2, 235},
                          {"grey.mp4", "0x808080", "320x240", 25, false, 0, 1.5, 126},
                          {"black.mkv", "black", "176x144", 15, true, 0.3, 1.0, 16}};
    TranscoderRun run;
    int t = -1;
    for (const Part& p : parts) {
        const std::string file = out(p.name);
        std::vector<std::string> args = {"-f", "lavfi", "-i",
                                         std::string("color=c=") + p.colour + ":s=" + p.size +
                                             ":r=" + std::to_string(p.fps) + ":d=3"};
        if (p.sound)
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3"});
        args.insert(args.end(), {"-pix_fmt", "yuv420p", file});
        ASSERT_TRUE(Ffmpeg(args)) << p.name;
        char range[64];
        std::snprintf(range, sizeof range, " -ss %g -t %g -vf \"scale=320:240\"", p.from, p.length);
        if (t < 0)
            t = run.transcoder.AddTask(file, {file, range});
        else
            ASSERT_GE(run.transcoder.AddInput(t, file, {file, range}), 0) << run.error();
        ASSERT_EQ(t, 0) << run.error();
    }
    const std::string joined = out("parts.mp4");
    media::OutputOptions o;
    o.fileName = joined;
    o.options = " -b:v 300k -b:a 96k -ac 2 -ar 44100 -r 25 -c:v libx264 -c:a aac -map 0:v -map 0:a:0 -vf "
                "\"scale=320:240\"";
    o.join = true;
    ASSERT_GE(run.transcoder.SetOutput(t, joined, o), 0) << run.error();
    ASSERT_TRUE(run.runAll(1));
    ASSERT_TRUE(run.finished(t)) << run.transcoder.taskError(t);

    // Frames of each colour, in order, as many as the range holds at 25 fps (within one).
    const auto lumas = FrameLumas(joined);
    size_t at = 0;
    double start = 0;
    for (const Part& p : parts) {
        int count = 0;
        while (at < lumas.size() && std::abs(lumas[at] - p.luma) < 12) {
            ++count;
            ++at;
        }
        // The part's frames are those starting inside its place on the timeline.
        const int expected = static_cast<int>(std::ceil((start + p.length) * 25 - 1e-9)) -
                             static_cast<int>(std::ceil(start * 25 - 1e-9));
        EXPECT_NEAR(count, expected, 1) << p.name;
        start += p.length;
    }
    EXPECT_EQ(at, lumas.size()) << "a frame of another colour at " << at;
    auto v = ProbeEntries(joined, "v:0");
    const double video = std::atof(v["duration"].c_str());
    EXPECT_NEAR(video, 3.7, 0.04);
    EXPECT_NEAR(std::atof(ProbeEntries(joined, "a:0")["duration"].c_str()), 3.7, 0.04);
    EXPECT_NEAR(FfprobeDuration(joined), 3.7, 0.04);
    // Silence exactly where the grey part plays, from 1.2 s to 2.7 s.
    EXPECT_GT(AudioRmsBetween(joined, 1.1, 1.18), 1000);
    EXPECT_LT(AudioRmsBetween(joined, 1.23, 2.67), 1);
    EXPECT_GT(AudioRmsBetween(joined, 2.72, 2.8), 1000);
}

// One controlling thread at a time: a task added from a thread that has not taken control stops
// the program with the call's name; after takeControl the other thread's calls are accepted, and
// so are the first thread's once it takes control back.
TEST_F(TranscoderTasksTest, OnlyTheControllingThreadAddsAndStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            media::Transcoder transcoder({});
            std::thread([&] { transcoder.AddTask(clip(), {}); }).join();
        },
        "Transcoder::AddTask called from a thread that does not control");

    media::Transcoder transcoder({});
    int task = -1;
    std::thread([&] {
        transcoder.takeControl();
        task = transcoder.AddTask(clip(), {});
    }).join();
    EXPECT_EQ(task, 0);
    EXPECT_EQ(transcoder.taskCount(), 1); // a query, from any thread
    transcoder.takeControl();
    EXPECT_TRUE(transcoder.ClearTasks());
    EXPECT_EQ(transcoder.taskCount(), 0);
}

} // namespace
