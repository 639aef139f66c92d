// The batch runner against the real transcoder and option builder, on clips made with the
// ffmpeg program; outputs checked with ffprobe.
#include "convert/BatchRunner.h"
#include "media/EventQueue.h"
#include "profiles/ApplyProfile.h"
#include "sources/FileImport.h"
#include "tests/convert/RecordingView.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace clipmoth::convert {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What the transcoder reported, in order, as seen by the owner's thread.
struct EventLog {
    std::vector<int> firstProgress;    // tasks in the order of their first report
    std::vector<int> ends;             // tasks in the order of their termination
    std::set<int> running;             // reported and not yet ended
    std::map<int, size_t> endsAtStart; // per task: how many tasks had ended at its first report
    size_t maxRunning = 0;
};

constexpr int kMp4 = 0; // "Small MP4" of the fixture catalogue
constexpr int kMkv = 1; // "H.264 MKV"

class BatchRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = profiles::Catalogue::load(test::SourceDir() + "tests/convert/fixtures/runner.dat");
        ASSERT_TRUE(loaded.ok()) << loaded.error().full();
        catalogue = std::move(*loaded);
        ASSERT_EQ(catalogue.at(kMp4).Name, "Small MP4");
        ASSERT_EQ(catalogue.at(kMkv).Name, "H.264 MKV");
        outDir = dir.file("out");
        fs::create_directories(outDir);
    }

    void makeRunner(int processors = 4) {
        RunnerEnvironment env;
        env.processorCount = processors;
        runner = std::make_unique<BatchRunner>(transcoder, list, catalogue, view, env);
        media::TranscoderEvents events;
        runner->connect(events);
        auto progress = events.onProgress;
        auto terminate = events.onTerminate;
        events.onProgress = [this, progress](int t, int64_t position, int64_t total) {
            if (t >= 0 &&
                std::find(log.firstProgress.begin(), log.firstProgress.end(), t) == log.firstProgress.end()) {
                log.firstProgress.push_back(t);
                log.endsAtStart[t] = log.ends.size();
            }
            if (t >= 0 && std::find(log.ends.begin(), log.ends.end(), t) == log.ends.end())
                log.running.insert(t);
            log.maxRunning = std::max(log.maxRunning, log.running.size());
            progress(t, position, total);
        };
        events.onTerminate = [this, terminate](int t, bool finished, bool failed) {
            if (t >= 0) {
                log.ends.push_back(t);
                log.running.erase(t);
            }
            terminate(t, finished, failed);
        };
        transcoder.setEvents(events);
    }

    // Clips of the given lengths (s), imported with one profile, all checked.
    void addClips(const std::vector<double>& seconds, int profile, int width = 320, int height = 240) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < seconds.size(); ++i) {
            const std::string path = dir.file("clip" + std::to_string(list.count() + i) + ".mp4");
            ASSERT_TRUE(test::MakeClip(path, seconds[i], width, height, 25, true,
                                       {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
            paths.push_back(path);
        }
        sources::ImportOptions import;
        import.prepareItem = [&](sources::TDVDItem & item) {
            profiles::ApplyProfileToItem(catalogue.at(profile), profile, item, false);
    };
    const auto result = sources::ImportFiles(paths, list, import);
    ASSERT_EQ(result.added, static_cast<int>(paths.size()));
    list.markAll(true);
}

RunSettings
settings(int batchCountIndex = 0, bool merge = false) const {
    RunSettings s;
    s.panel.outputFolder = outDir;
    s.panel.join = merge;
    s.batchCountIndex = batchCountIndex;
    return s;
}

// Runs the owner's loop until the batch ends: events as they come, the timer every second.
// `each` runs after every turn (to cancel, tick or change files at the right moment).
void pump(const std::function<void()>& each = {}) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::minutes(4);
    auto nextTick = clock::now() + std::chrono::seconds(1);
    while (runner->running() && clock::now() < deadline) {
        queue.waitAndRun(std::chrono::milliseconds(20));
        if (clock::now() >= nextTick) {
            runner->tick();
            nextTick += std::chrono::seconds(1);
        }
        if (each) each();
    }
    ASSERT_FALSE(runner->running()) << "the batch did not end";
    queue.runPending();
}

std::vector<std::string> outputs() const {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(outDir))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TempDir dir;
std::string outDir;
media::EventQueue queue;
media::Transcoder transcoder{queue.dispatcher()};
sources::SourceList list;
profiles::Catalogue catalogue;
RecordingView view;
EventLog log;
std::unique_ptr<BatchRunner> runner;
}; // namespace

// A checked item that cannot be submitted leaves no gap: the others become tasks 0 and 1, their
// progress lands on the first and third item, the second stays at 0 and waits.
TEST_F(BatchRunnerTest, AnItemThatCannotBeSubmittedIsReportedAndTheOthersRun) {
    struct Case {
        const char* what;
        std::function<void(sources::TDVDItem&)> spoil;
        const char* messagePrefix;
    } cases[] = {
        {"input gone", [](sources::TDVDItem& item) { fs::remove(item.source.sourceName); },
         "Title open error: "},
        {"unknown encoder", [](sources::TDVDItem& item) { item.output.videoEncoder = "NoSuchEncoder"; },
         "Cannot do convert, Error: "},
        // Not converted from the start point to the end, as an empty range would otherwise be.
        {"empty trimmed range",
         [](sources::TDVDItem& item) { item.trim.trimStart = item.trim.trimEnd = 500000; },
         "Cannot do convert, Error: The trimmed range of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.clear();
        view = RecordingView{};
        log = EventLog{};
        for (const auto& f : outputs())
            fs::remove(f);
        addClips({3, 1, 3}, kMp4);
        c.spoil(list.at(1));
        makeRunner();

        runner->run(settings());
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].rfind(c.messagePrefix, 0), 0u) << view.messages[0];
        EXPECT_GT(view.messages[0].size(), std::string(c.messagePrefix).size())
            << "the component's reason follows";
        EXPECT_EQ(runner->jobOrder(), (std::vector<int>{0, 2}));
        EXPECT_EQ(transcoder.taskCount(), 2);
        EXPECT_EQ(view.acceptedTasks, (std::vector<int>{0, 1}));
        EXPECT_TRUE(view.controlsDisabled);
        EXPECT_TRUE(view.timerOn);

        bool ticked = false;
        pump([&] {
            if (!ticked && !runner->startedJobs().empty() && list.at(0).job.progressPercent < 100 &&
                list.at(2).job.progressPercent < 100) {
                ticked = true;
                runner->tick();
                EXPECT_EQ(list.at(1).job.statusText, "Waiting...");
                EXPECT_EQ(list.at(1).job.progressPercent, 0);
            }
        });

        EXPECT_EQ(list.at(0).job.progressPercent, 100);
        EXPECT_EQ(list.at(0).job.statusText, "");
        EXPECT_EQ(list.at(1).job.progressPercent, 0);
        EXPECT_EQ(list.at(2).job.progressPercent, 100);
        EXPECT_TRUE(view.warnings.empty());
        EXPECT_EQ(view.completions, (std::vector<int>{2}));
        EXPECT_EQ(view.finishedFiles.size(), 2u);
        EXPECT_EQ(runner->lastOutputFile(), view.finishedFiles.back());
        EXPECT_EQ(outputs().size(), 2u);
        for (const auto& f : outputs())
            EXPECT_NEAR(test::FfprobeDuration(f), 3.0, 0.1) << f;
        EXPECT_TRUE(view.runVisible && view.runEnabled);
        EXPECT_FALSE(view.cancelVisible);
        EXPECT_FALSE(view.controlsDisabled);
        EXPECT_FALSE(view.timerOn);
    }
}

// "1": the jobs run strictly one after another in list order. The lengths fall, so jobs run at
// once would end in the opposite order.
TEST_F(BatchRunnerTest, BatchCountOneRunsJobsOneAfterAnother) {
    addClips({5, 2, 1}, kMp4);
    makeRunner();
    runner->run(settings(1));
    EXPECT_EQ(runner->parallelCount(), 1);
    pump();

    EXPECT_EQ(log.ends, (std::vector<int>{0, 1, 2}));
    EXPECT_LE(log.maxRunning, 1u);
    // A job reports only after the one before it ended.
    for (size_t k = 1; k < log.firstProgress.size(); ++k)
        EXPECT_LT(log.firstProgress[k - 1], log.firstProgress[k]);
    EXPECT_EQ(view.completions, (std::vector<int>{3}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.at(i).job.progressPercent, 100);
}

// Three H.264 jobs into Matroska on four processors: the encoder load is 3 x (4 + 4) = 24, above
// 8, so "Auto" runs two at a time. Job 1 is short and job 2 long enough that job 2, started only
// when job 1 ends, ends after job 0; three at once would end job 2 first.
TEST_F(BatchRunnerTest, HeavyEncodersRunTwoAtATime) {
    addClips({6, 3, 5}, kMkv);
    makeRunner(4);
    runner->run(settings(0));
    EXPECT_EQ(runner->encoderLoad(), 24);
    EXPECT_EQ(runner->parallelCount(), 2);
    pump();

    // The first two start together; the third waits for one of them to end. Which of the
    // others ends first depends on the machine's load, so only the waiting is checked.
    ASSERT_EQ(log.ends.size(), 3u);
    EXPECT_EQ(log.endsAtStart[0], 0u);
    EXPECT_EQ(log.endsAtStart[1], 0u);
    EXPECT_GE(log.endsAtStart[2], 1u);
    EXPECT_LE(log.maxRunning, 2u);
    EXPECT_EQ(view.completions, (std::vector<int>{3}));
    for (const auto& f : outputs())
        EXPECT_EQ(test::Ffprobe(f, "stream=codec_name", "v:0"), "h264") << f;
}

TEST_F(BatchRunnerTest, TwoHeavyJobsRunAtOnce) {
    addClips({1, 1}, kMkv);
    makeRunner(4);
    runner->run(settings(0));
    EXPECT_EQ(runner->encoderLoad(), 16);
    EXPECT_EQ(runner->parallelCount(), 2);
    pump();
    EXPECT_EQ(view.completions, (std::vector<int>{2}));
}

// Cancel while two jobs run: both stop, nothing of them stays on disk, their items go back to 0
// and no completion action runs; the convert button comes back with the final event.
TEST_F(BatchRunnerTest, CancelStopsRunningJobsAndResetsTheirItems) {
    addClips({40, 40}, kMkv, 640, 360);
    makeRunner(4);
    runner->run(settings(0));
    bool cancelled = false;
    pump([&] {
        if (cancelled) return;
        // Both running and past their first percent.
        if (runner->startedJobs().size() == 2 && list.at(0).job.progressPercent > 0 &&
            list.at(1).job.progressPercent > 0) {
            runner->tick();
            EXPECT_TRUE(view.cancelVisible && view.cancelEnabled);
            EXPECT_FALSE(view.runVisible);
            EXPECT_EQ(log.running.size(), 2u);
            cancelled = true;
            runner->cancel();
            EXPECT_FALSE(view.cancelEnabled);
            EXPECT_FALSE(view.timerOn);
            EXPECT_FALSE(view.controlsDisabled);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(list.at(i).job.progressPercent, 0);
                EXPECT_EQ(list.at(i).job.statusText, "");
            }
        }
    });
    ASSERT_TRUE(cancelled) << "both jobs ended before they had both reported";
    EXPECT_TRUE(runner->cancelled());
    EXPECT_TRUE(view.completions.empty());
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_TRUE(view.finishedFiles.empty());
    EXPECT_EQ(runner->lastOutputFile(), "");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.at(i).job.progressPercent, 0);
        EXPECT_EQ(list.at(i).job.statusText, "");
    }
    EXPECT_TRUE(outputs().empty());
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
}

// Merge: one task with the three items as inputs, each with its own trimmed range; the file lasts
// the sum of the three trimmed lengths and carries the last item's name.
TEST_F(BatchRunnerTest, MergeJoinsTheTrimmedRangesOfAllItems) {
    addClips({3, 3, 3}, kMp4);
    const int64_t trims[3][2] = {{500000, 2000000}, {1000000, 2000000}, {0, 2500000}};
    for (int i = 0; i < 3; ++i) {
        list.at(i).trim.trimStart = trims[i][0];
        list.at(i).trim.trimEnd = trims[i][1];
    }
    makeRunner();
    runner->run(settings(0, true));
    ASSERT_TRUE(view.messages.empty()) << view.messages[0];
    EXPECT_EQ(transcoder.taskCount(), 1);
    EXPECT_EQ(runner->jobOrder(), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(runner->tasks().size(), 1u);
    EXPECT_EQ(runner->tasks()[0].items,
              (std::vector<sources::ItemId>{list.at(0).id, list.at(1).id, list.at(2).id}));
    EXPECT_TRUE(transcoder.outputOptions(0).join);
    EXPECT_EQ(transcoder.outputOptions(0).options.find(" -t "), std::string::npos);
    bool ticked = false;
    pump([&] {
        if (!ticked && !runner->startedJobs().empty() && list.at(0).job.progressPercent < 100) {
            ticked = true;
            runner->tick();
            EXPECT_EQ(list.at(1).job.statusText, "Waiting...");
            EXPECT_EQ(list.at(2).job.statusText, "Waiting...");
        }
    });

    ASSERT_EQ(outputs().size(), 1u);
    const std::string out = outputs()[0];
    EXPECT_EQ(runner->lastOutputFile(), out);
    EXPECT_NE(fs::path(out).filename().string().find(list.at(2).output.outputName), std::string::npos) << out;
    EXPECT_NEAR(test::FfprobeDuration(out), 1.5 + 1.0 + 2.5, 0.04);
    EXPECT_EQ(list.at(0).job.progressPercent, 100);
    EXPECT_EQ(list.at(1).job.progressPercent, 0);
    EXPECT_EQ(list.at(2).job.progressPercent, 0);
    EXPECT_EQ(view.completions, (std::vector<int>{1}));
}

// Unchecked items are not converted, but their progress fields are reset like every item's.
TEST_F(BatchRunnerTest, UncheckedItemsAreResetButNotConverted) {
    addClips({1, 1, 1}, kMp4);
    auto& skipped = list.at(1);
    skipped.checked = false;
    skipped.job.progressPercent = 100;
    skipped.job.jobPositionUs = 7;
    skipped.job.jobTotalUs = 9;
    skipped.job.elapsedUs = 3000000;
    skipped.job.statusText = "Elapsed time: 00:00:03   Remaining time: 00:00:01";
    makeRunner();
    runner->run(settings());
    EXPECT_EQ(skipped.job.progressPercent, 0);
    EXPECT_EQ(skipped.job.jobPositionUs, 0);
    EXPECT_EQ(skipped.job.jobTotalUs, 0);
    EXPECT_EQ(skipped.job.elapsedUs, 0);
    EXPECT_EQ(skipped.job.statusText, "");
    EXPECT_EQ(runner->jobOrder(), (std::vector<int>{0, 2}));
    pump();

    EXPECT_EQ(skipped.job.progressPercent, 0);
    EXPECT_EQ(outputs().size(), 2u);
    for (const auto& f : outputs())
        EXPECT_EQ(f.find(skipped.output.outputName), std::string::npos) << f;
    EXPECT_EQ(view.completions, (std::vector<int>{2}));

    // Nothing checked: the message, the window back to idle, no completion action.
    list.markAll(false);
    view = RecordingView{};
    runner->run(settings());
    EXPECT_EQ(view.messages, (std::vector<std::string>{"Please select the files you want to rip!"}));
    EXPECT_FALSE(runner->running());
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_FALSE(view.controlsDisabled);
    EXPECT_TRUE(view.completions.empty());
}

// A job that fails while running gets the warning with its output name and keeps its item below
// 100; the user's file in its way is left as it was; the batch goes on.
TEST_F(BatchRunnerTest, AJobFailingWhileRunningIsWarnedAndTheBatchGoesOn) {
    addClips({2, 1}, kMp4);
    makeRunner();
    runner->run(settings(1));
    ASSERT_EQ(runner->tasks().size(), 2u);
    const std::string blocked = runner->tasks()[1].outputFile;
    { std::ofstream(blocked) << "the user's own file"; }
    pump();

    EXPECT_EQ(view.warnings, (std::vector<std::string>{"Title " + blocked +
                                                       " can not be convert, click 'Ok' button continue."}));
    // The engine's reason comes with it.
    ASSERT_EQ(view.warningReasons.size(), 1u);
    EXPECT_NE(view.warningReasons[0].find("already exists"), std::string::npos) << view.warningReasons[0];
    EXPECT_EQ(list.at(0).job.progressPercent, 100);
    EXPECT_LT(list.at(1).job.progressPercent, 100);
    EXPECT_EQ(view.completions, (std::vector<int>{1}));
    std::ifstream in(blocked);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the user's own file");
}

// A job whose last report reaches its total, while its file is still being closed, shows nothing
// left to do rather than its last estimate.
TEST_F(BatchRunnerTest, AJobAtItsEndShowsNoRemainingTime) {
    addClips({3}, kMp4);
    makeRunner();
    runner->run(settings());
    bool reported = false;
    pump([&] {
        auto& item = list.at(0);
        if (reported || runner->startedJobs().empty() || item.job.progressPercent >= 100 ||
            item.job.jobTotalUs <= 0)
            return;
        reported = true;
        runner->tick();
        ASSERT_EQ(item.job.statusText.rfind("Elapsed time: ", 0), 0u) << item.job.statusText;
        runner->onProgress(0, item.job.jobTotalUs, item.job.jobTotalUs);
        EXPECT_EQ(item.job.progressPercent, 100);
        EXPECT_EQ(item.job.statusText, "Elapsed time: 00:00:01   Remaining time: 00:00:00");
    });
    EXPECT_TRUE(reported);
    EXPECT_EQ(list.at(0).job.statusText, "");
}

// DVD titles open at the first chapter from which a frame decodes.
TEST_F(BatchRunnerTest, DvdTitlesStartAtTheFirstChapterThatDecodes) {
    auto item = sources::SourceList::createItem();
    item->checked = true;
    item->choice.titleNumber = 2;
    item->titleBlock.setChapterCount(4);
    list.append(std::move(item));
    list.setDvdMode(true);
    std::vector<int> tried;
    RunnerEnvironment env;
    env.processorCount = 2;
    env.dvd.locator = [](const sources::TDVDItem& it, const std::string& source, int from) {
        return "opendvd:" + source + "|Title=" + std::to_string(it.choice.titleNumber) +
               ",FromChapter=" + std::to_string(from);
    };
    env.dvd.decodesFrame = [&](const std::string& locator) {
        tried.push_back(locator.back() - '0');
        return locator.back() == '3';
    };
    runner = std::make_unique<BatchRunner>(transcoder, list, catalogue, view, env);
    auto s = settings();
    s.panel.dvdMode = true;
    s.dvdSource = "/nowhere/";
    runner->run(s);
    EXPECT_EQ(tried, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.at(0).source.sourceName, "opendvd:/nowhere/|Title=2,FromChapter=3");
}

} // namespace clipmoth::convert
} // namespace clipmoth::convert
