// The runner's pure rules: parallel count, remaining-time texts and the whole-batch estimate.
#include "convert/BatchRunner.h"
#include "convert/BatchStatus.h"

#include <gtest/gtest.h>

namespace clipmoth::convert {
namespace {

TEST(ParallelJobCount, AutoCountsAsTenAndTheLoadLimitsToTwo) {
    struct Case {
        int index, load, processors, tasks, expected;
    } cases[] = {
        {0, 0, 4, 12, 10},                    // "Auto" is ten at once
        {0, 0, 4, 3, 3},                      // never more than there are tasks
        {0, 24, 4, 3, 2},                     // three H.264 .mkv jobs on four processors: 3 x (4 + 4) > 8
        {0, 16, 4, 2, 2},                     // two of them: both run
        {0, 8, 4, 5, 5},                      // a load of exactly twice the processors does not limit
        {0, 9, 4, 5, 2},   {1, 100, 4, 5, 1}, // a count of 1 or 2 is never raised or cut
        {2, 100, 4, 5, 2}, {5, 9, 4, 10, 2},  {5, 0, 4, 10, 5}, {10, 0, 1, 10, 10}, {3, 0, 4, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParallelJobCount(c.index, c.load, c.processors, c.tasks), c.expected)
            << "index " << c.index << " load " << c.load << " processors " << c.processors << " tasks "
            << c.tasks;
    }
}

TEST(RemainingText, UnknownBeforeTheFirstPositionAndBeyondADay) {
    constexpr int64_t s = 1000000;
    struct Case {
        int64_t position, total, elapsed;
        const char* expected;
    } cases[] = {
        {0, 10 * s, 1 * s, "??:??:??"},          // no position yet: no speed
        {5 * s, 10 * s, 2 * s, "00:00:02"},      // half done in 2 s: 2 s to go
        {1 * s, 3601 * s, 1 * s, "01:00:00"},    // hours are written out
        {1, 86400LL * s + 2, 1 * s, "??:??:??"}, // above 24 hours
        {1 * s, 86401LL * s, 1 * s, "24:00:00"}, // exactly 24 hours still shows
        {10 * s, 10 * s, 4 * s, "00:00:00"},     // at the end
        {11 * s, 10 * s, 4 * s, "??:??:??"},     // a position past the total
        {3 * s, 10 * s, 7 * s, "00:00:16"},      // 7 s x 7 / 3 = 16.33 s, truncated in the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemainingText(c.position, c.total, c.elapsed), c.expected)
            << c.position << " of " << c.total << " after " << c.elapsed;
    }
}

TEST(StatusText, ElapsedAndRemaining) {
    EXPECT_EQ(StatusText(5000000, 10000000, 3000000), "Elapsed time: 00:00:03   Remaining time: 00:00:03");
    EXPECT_EQ(StatusText(0, 10000000, 1000000), "Elapsed time: 00:00:01   Remaining time: ??:??:??");
}

// The batch line under the output folder while jobs run, and what it says once they ended: a
// cancelled or failed batch says so with the share really converted.
TEST(BatchStatusText, PercentElapsedAndRemaining) {
    struct Case {
        int percent;
        int64_t elapsedUs, remainingUs;
        const char* text;
    } cases[] = {
        {45, 62'000'000, 40'000'000, "Total: 45%   Elapsed time: 00:01:02   Remaining time: 00:00:40"},
        {0, 0, -1, "Total: 0%   Elapsed time: 00:00:00   Remaining time: ??:??:??"},
        {99, 1'000'000, 90'000'000'000, "Total: 99%   Elapsed time: 00:00:01   Remaining time: ??:??:??"},
        // All converted, a file still being closed: the estimate's last second stays.
        {100, 5'000'000, 1'000'000, "Total: 100%   Elapsed time: 00:00:05   Remaining time: 00:00:01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchStatusText(c.percent, c.elapsedUs, c.remainingUs), c.text);

    struct EndCase {
        BatchProgress p;
        int percent;
        const char* text;
    } ends[] = {
        {{40, 12'000'000, 3'000'000, false, false, 2, 0},
         40,
         "Total: 40%   Elapsed time: 00:00:12   Remaining time: 00:00:03"},
        {{100, 9'000'000, 0, true, false, 2, 0}, 100, "Total: 100%   Elapsed time: 00:00:09   Remaining time: 00:00:00"},
        {{37, 12'000'000, 0, true, true, 2, 0}, 37, "Cancelled: 37% converted   Elapsed time: 00:00:12"},
        {{67, 12'000'000, 0, true, false, 3, 1}, 67, "Failed: 1 of 3 jobs   67% converted   Elapsed time: 00:00:12"},
        {{0, 1'000'000, 0, true, false, 1, 1}, 0, "Failed: 1 of 1 job   0% converted   Elapsed time: 00:00:01"},
    };
    for (const auto& c : ends)
        EXPECT_EQ(BatchLineText(c.p, c.percent), c.text);
}

TEST(EstimateRemaining, EachJobAtItsOwnSpeedOnTheSlotsItWillGet) {
    constexpr int64_t s = 1000000;
    struct Case {
        const char* what;
        std::vector<JobTiming> jobs;
        int parallel;
        int64_t expected;
    } cases[] = {
        {"nothing measured yet", {{10 * s, 0, -1, false}, {10 * s, 0, 0, false}}, 2, -1},
        {"all ended", {{10 * s, 10 * s, 5 * s, true}}, 1, 0},
        // 4 s of media in 2 s: twice real time, 6 s of media left.
        {"one running job", {{10 * s, 4 * s, 2 * s, false}}, 1, 3 * s},
        // Two slots: each running job at its own speed, the longest decides.
        {"two at different speeds", {{10 * s, 5 * s, 5 * s, false}, {10 * s, 8 * s, 2 * s, false}}, 2, 5 * s},
        // One slot: the queued 20 s job waits for the running one (2 s), then runs at the mean
        // speed (4 s of media in 2 s) for 10 s.
        {"queued after the running one", {{8 * s, 4 * s, 2 * s, false}, {20 * s, 0, -1, false}}, 1, 12 * s},
        // Two slots, one running (1 s left at speed 1) and two queued of 4 s and 1 s: the 4 s job
        // takes the free slot at once, the 1 s one follows the running job.
        {"queued jobs fill free slots in order",
         {{2 * s, 1 * s, 1 * s, false}, {4 * s, 0, -1, false}, {1 * s, 0, -1, false}},
         2,
         4 * s},
        // A finished job's speed counts for the queued ones: 10 s of media in 5 s.
        {"finished job measures the queue", {{10 * s, 10 * s, 5 * s, true}, {6 * s, 0, -1, false}}, 1, 3 * s},
        // The queue is measured in work: a picture four times as large takes four times as long
        // per second of media, whatever the short small job said of media time alone.
        {"a larger picture takes longer",
         {{4 * s, 4 * s, 2 * s, true, 320 * 240}, {4 * s, 0, -1, false, 4 * 320 * 240}},
         1,
         8 * s},
        // Started but not yet measured: its own work at the batch's rate, not zero.
        {"started, not yet measured",
         {{2 * s, 2 * s, 1 * s, true, 100}, {6 * s, 0, 0, false, 200}},
         1,
         6 * s},
        // Everything converted but a job not yet ended: never nothing left before the end.
        {"converted, not yet ended", {{10 * s, 10 * s, 5 * s, false}}, 1, 1 * s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EstimateRemainingUs(c.jobs, c.parallel), c.expected) << c.what;
}

} // namespace
} // namespace clipmoth::convert
