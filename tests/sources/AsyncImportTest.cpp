// The import with parallel probing: items appear in the order the files were given, on the
// owner's thread, whatever order the probes end in.
#include "sources/AsyncImport.h"

#include "media/EventQueue.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace clipmoth::sources {
namespace {

// The clips are encoded once for the suite and shared through the static dir. The tests only read
// them, so each test finds the same files whatever ran before it.
class ImportOrder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This has to come first: file() goes through dir, and every path below is built with it.
        dir = new test::TempDir;
        // The first file is the slowest to probe (large pictures), so with two workers the
        // small ones after it are done first.
        ASSERT_TRUE(test::MakeClip(file("big.mp4"), 1, 1280, 720, 25, false,
                                   {"-c:v", "libx264", "-preset", "ultrafast"}));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(test::MakeClip(file("small" + std::to_string(i) + ".mp4"), 1, 160, 120, 25, false,
                                       {"-c:v", "libx264"}));
        // The unnamed stream creates the file and closes it at the end of the statement, which
        // leaves zero bytes on disk.
        std::ofstream(file("empty.mp4"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string file(const std::string& name) { return dir->file(name); }

    // big, small1, empty (skipped), small2, small1 again (listed), small3, small4.
    static std::vector<std::string> chosen() {
        // Seven paths go in and five rows come out. The empty file stands before the repeated
        // small1, and this fixes the order of the two skipped entries.
        return {file("big.mp4"),    file("small1.mp4"), file("empty.mp4"), file("small2.mp4"),
                file("small1.mp4"), file("small3.mp4"), file("small4.mp4")};
    }
    static std::vector<std::string> expectedOrder() {
        return {file("big.mp4"), file("small1.mp4"), file("small2.mp4"), file("small3.mp4"),
                file("small4.mp4")};
    }
    static test::TempDir* dir;
};
test::TempDir* ImportOrder::dir = nullptr;

std::vector<std::string> sourceNames(const SourceList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i)
        names.push_back(list.at(i).source.sourceName);
    return names;
}

// Spreads each notification into row numbers: an insert of two rows at 3 is noted as 3, 4.
class Inserts : public SourceListObserver {
public:
    std::vector<int> rows;
    void rowsInserted(int first, int count) override {
        for (int i = 0; i < count; ++i)
            rows.push_back(first + i);
    }
};

TEST_F(ImportOrder, ParallelProbesAppendInTheGivenOrder) {
    // One worker cannot let a small clip overtake the big one; two and four can. The outcome has
    // to be the same for all three.
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        SourceList list;
        std::vector<std::string> prepared;
        ImportOptions options;
        options.threads = threads;
        // Noting the name at each call shows that the hook runs once for each added item, in list
        // order, and not for the two skipped paths.
        options.prepareItem = [&](TDVDItem& item) { prepared.push_back(item.source.sourceName); };
        const auto result = ImportFiles(chosen(), list, options);
        EXPECT_EQ(sourceNames(list), expectedOrder());
        EXPECT_EQ(prepared, expectedOrder());
        for (int i = 0; i < list.count(); ++i) {
            // The number after the last underscore counts rows, not given paths: small2 is the
            // fourth path but the third row, so its name ends in 3.
            EXPECT_EQ(list.at(i).output.outputName.substr(list.at(i).output.outputName.rfind('_') + 1),
                      std::to_string(i + 1));
            EXPECT_EQ(result.addedIds[static_cast<size_t>(i)], list.at(i).id);
        }
        // The size is asserted, not just expected, because the next lines index into the vector.
        ASSERT_EQ(result.skipped.size(), 2u);
        EXPECT_EQ(result.skipped[0].path, file("empty.mp4"));
        EXPECT_EQ(result.skipped[1].reason, "already listed");
    }
}

TEST_F(ImportOrder, AsyncImportAppendsOnTheOwnersThreadAsEachTurnComes) {
    media::EventQueue queue;
    // The queue is declared before the import and so outlives it, which matters because the import
    // posts its calls through the queue's dispatcher.
    AsyncImport import(queue.dispatcher(), 2);
    SourceList list;
    Inserts inserts;
    list.addObserver(&inserts);
    const auto owner = std::this_thread::get_id();
    std::vector<int> progress;
    int finished = 0;
    ImportResult result;
    ImportEvents events;
    events.prepareItem = [&](TDVDItem& item) {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        item.output.profileName = "prepared";
    };
    events.onProgress = [&](int done, int total) {
        // The total counts every given path, skipped ones included, so progress ends at 7 although
        // 5 rows are added.
        EXPECT_EQ(total, 7);
        progress.push_back(done);
    };
    events.onFinished = [&](const ImportResult& r) {
        ++finished;
        result = r;
    };
    ASSERT_TRUE(import.start(chosen(), list, events));
    EXPECT_FALSE(import.start(chosen(), list, {})) << "one import at a time";
    EXPECT_TRUE(import.running());
    // This is no race with the workers: the queue has not been run on this thread yet, so what
    // they have finished is still waiting in it.
    EXPECT_EQ(list.count(), 0) << "nothing is appended before the owner runs the queued calls";

    // The owner has to keep running the queue for the import to advance. The deadline turns a lost
    // onFinished into a failed assertion, not an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished == 0 && std::chrono::steady_clock::now() < deadline)
        queue.waitAndRun(std::chrono::milliseconds(20));
    ASSERT_EQ(finished, 1);
    EXPECT_FALSE(import.running());
    EXPECT_EQ(sourceNames(list), expectedOrder());
    EXPECT_EQ(inserts.rows, (std::vector<int>{0, 1, 2, 3, 4})) << "one row at a time, in order";
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.at(i).output.profileName, "prepared");
    EXPECT_EQ(result.added, 5);
    EXPECT_EQ(result.skipped.size(), 2u);
    ASSERT_FALSE(progress.empty());
    // Equal neighbours pass this check; only a count that falls back fails it.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 7);
    // The observer is declared after the list and dies first, so it is taken off while both are
    // alive.
    list.removeObserver(&inserts);
}

TEST_F(ImportOrder, CancelledOrDestroyedImportLeavesTheListAlone) {
    media::EventQueue queue;
    SourceList list;
    int finished = 0;
    ImportEvents events;
    events.onFinished = [&](const ImportResult&) { ++finished; };
    {
        AsyncImport import(queue.dispatcher(), 2);
        ASSERT_TRUE(import.start(chosen(), list, events));
        import.cancel();
        // The import counts as stopped as soon as cancel() returns, before any queued call is run.
        EXPECT_FALSE(import.running());
        // Gives probes already under way time to end, so that calls they may have posted late are
        // in the queue when it is run.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        queue.runPending();
        EXPECT_EQ(list.count(), 0);
        // A new import may start at once after a cancel.
        ASSERT_TRUE(import.start({file("small1.mp4")}, list, events));
    } // destroyed with that import's calls still queued
    // The import is gone here, so a call left in the queue must do nothing when it runs. The
    // second run, after a pause, catches calls that came later.
    queue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    queue.runPending();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(finished, 0);
}

} // namespace
} // namespace clipmoth::sources
