// The conversion session with a dispatcher, as the windows use it: building the batch and waiting
// for a cancel happen off the owner's thread; rows may be deleted while the batch runs.
#include "convert/ConversionSession.h"

#include "media/EventQueue.h"
#include "profiles/ApplyProfile.h"
#include "sources/FileImport.h"
#include "tests/convert/RecordingView.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace clipmoth::convert {
namespace {

namespace fs = std::filesystem;

constexpr int kMp4 = 0; // "Small MP4" of the fixture catalogue
constexpr int kMkv = 1; // "H.264 MKV"

class ConversionSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = profiles::Catalogue::load(test::SourceDir() + "tests/convert/fixtures/runner.dat");
        ASSERT_TRUE(loaded.ok()) << loaded.error().full();
        catalogue = std::move(*loaded);
        outDir = dir.file("out");
        fs::create_directories(outDir);
        SessionOptions options;
        options.environment.processorCount = 4;
        session = std::make_unique<ConversionSession>(queue.dispatcher(), list, catalogue, view, options);
    }

    void addClips(const std::vector<double>& seconds, int profile) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < seconds.size(); ++i) {
            const std::string path = dir.file("clip" + std::to_string(list.count() + i) + ".mp4");
            ASSERT_TRUE(test::MakeClip(path, seconds[i], 320, 240, 25, false,
                                       {"-c:v", "libx264", "-preset", "ultrafast"}));
            paths.push_back(path);
        }
        sources::ImportOptions import;
        import.prepareItem = [&](sources::TDVDItem & item) {
            profiles::ApplyProfileToItem(catalogue.at(profile), profile, item, false);
    };
    ASSERT_EQ(sources::ImportFiles(paths, list, import).added, static_cast<int>(paths.size()));
}

RunSettings
settings(int batchCountIndex = 0) const {
    RunSettings s;
    s.panel.outputFolder = outDir;
    s.batchCountIndex = batchCountIndex;
    return s;
}

// The owner's loop until the batch ends: queued calls as they come, the timer every second.
void pump(const std::function<void()>& each = {}) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::minutes(3);
    auto nextTick = clock::now() + std::chrono::seconds(1);
    while (session->running() && clock::now() < deadline) {
        queue.waitAndRun(std::chrono::milliseconds(20));
        if (clock::now() >= nextTick) {
            session->tick();
            nextTick += std::chrono::seconds(1);
        }
        if (each) each();
    }
    ASSERT_FALSE(session->running()) << "the batch did not end";
    queue.runPending();
}

size_t outputCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(outDir), fs::directory_iterator()));
}

test::TempDir dir;
std::string outDir;
media::EventQueue queue;
sources::SourceList list;
profiles::Catalogue catalogue;
RecordingView view;
std::unique_ptr<ConversionSession> session;
}; // namespace

// run() returns while the inputs are still being opened and checked: the window is busy and no
// job is accepted until the owner runs the helper's result. Each accepted job's effect values
// reach the frame hooks.
TEST_F(ConversionSessionTest, BuildsTheBatchOffTheOwnersThread) {
    addClips({1, 1}, kMp4);
    list.at(1).effects.brightness = 40;
    session->run(settings());
    EXPECT_TRUE(session->running());
    EXPECT_TRUE(view.busy);
    EXPECT_FALSE(view.runEnabled);
    EXPECT_TRUE(view.acceptedTasks.empty());
    EXPECT_TRUE(session->runner().tasks().empty());
    session->run(settings()); // ignored while building
    bool sawBuilt = false;
    pump([&] {
        if (!sawBuilt && !view.busy) {
            sawBuilt = true;
            EXPECT_EQ(view.acceptedTasks, (std::vector<int>{0, 1}));
            EXPECT_EQ(session->effects().taskEffects(1).brightness, 40);
            EXPECT_FALSE(session->effects().taskEffects(0).any());
        }
    });
    EXPECT_TRUE(sawBuilt);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.completions, (std::vector<int>{2}));
    EXPECT_EQ(outputCount(), 2u);
}

// Rows deleted or cleared while their jobs run: the jobs go on and write their files, the runner
// writes progress only into items still listed, and the window hears -1 for a gone item.
TEST_F(ConversionSessionTest, RowsDeletedDuringTheBatch) {
    struct Case {
        const char* what;
        std::function<void(sources::SourceList&)> remove; // once job 0 runs
        int finishedCount;
        std::vector<int> finishedRows;
    } cases[] = {
        {"the running row and a waiting one",
         [](sources::SourceList& l) {
             l.removeAt(2);
             l.removeAt(0);
         },
         1,
         {-1, 0, -1}},
        {"every row", [](sources::SourceList& l) { l.clear(); }, 0, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.clear();
        view = RecordingView{};
        for (const auto& e : fs::directory_iterator(outDir))
            fs::remove(e.path());
        addClips({30, 1, 1}, kMkv); // job 0 long enough to be caught running
        const sources::ItemId middle = list.at(1).id;
        session->run(settings(1)); // one after another
        bool removed = false;
        pump([&] {
            if (!removed && list.count() == 3 && list.at(0).job.progressPercent > 0 &&
                list.at(0).job.progressPercent < 100) {
                removed = true;
                c.remove(list);
            }
        });
        ASSERT_TRUE(removed) << "job 0 ended before it reported";
        EXPECT_EQ(outputCount(), 3u) << "the jobs of deleted rows still ran";
        EXPECT_EQ(view.finishedRows, c.finishedRows);
        EXPECT_EQ(view.completions, (std::vector<int>{c.finishedCount}));
        if (const auto* kept = list.find(middle)) {
            EXPECT_EQ(kept->job.progressPercent, 100);
        }
    }
}

// Cancel returns at once with the window busy; the jobs are stopped and waited for off the owner's
// thread, then the items go back to 0 and the batch ends without a completion action.
TEST_F(ConversionSessionTest, CancelWaitsOffTheOwnersThread) {
    addClips({20, 20}, kMkv);
    session->run(settings(0));
    bool cancelled = false;
    pump([&] {
        if (cancelled || session->runner().startedJobs().size() < 2 || list.at(0).job.progressPercent == 0 ||
            list.at(1).job.progressPercent == 0)
            return;
        cancelled = true;
        session->cancel();
        EXPECT_TRUE(view.busy);
        EXPECT_FALSE(view.cancelEnabled);
        EXPECT_TRUE(session->running());
        session->cancel(); // a second press changes nothing
    });
    ASSERT_TRUE(cancelled) << "the jobs ended before both had reported";
    EXPECT_FALSE(view.busy);
    EXPECT_TRUE(session->runner().cancelled());
    EXPECT_TRUE(view.completions.empty());
    EXPECT_TRUE(view.finishedFiles.empty());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.at(i).job.progressPercent, 0);
        EXPECT_EQ(list.at(i).job.statusText, "");
    }
    EXPECT_EQ(outputCount(), 0u);
    EXPECT_TRUE(view.runVisible && view.runEnabled);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_FALSE(view.timerOn);
}

} // namespace clipmoth::convert
} // namespace clipmoth::convert
