#pragma once
// The whole batch in one bar and one line under the output folder: the percent of all the
// batch's media time converted, and its elapsed and remaining wall time. The tracker keeps the
// bar steady: it never moves back within a batch, whatever a job's first report says.
// Thread: the owner's (interface) thread.
#include "convert/BatchRunner.h"

#include <string>

namespace clipmoth::convert {

// "Total: 45%   Elapsed time: 00:01:02   Remaining time: 00:00:40"; "??:??:??" while no job
// has measured its speed (or beyond a day).
std::string BatchStatusText(int percent, int64_t elapsedUs, int64_t remainingUs);

// The line for a reading, percent as shown: while jobs run, BatchStatusText; at the end, what
// became of the batch: every job finished ("Total: 100% ... Remaining time: 00:00:00"),
// "Cancelled: 37% converted   Elapsed time: 00:00:12", or
// "Failed: 1 of 3 jobs   67% converted   Elapsed time: 00:00:12".
std::string BatchLineText(const BatchProgress& p, int percent);

// Asked before the window closes while jobs have not ended: "1 conversion is still running.
// Stop it and close Clipmoth?" or "3 conversions are still running. Stop them and close
// Clipmoth?".
std::string CloseWhileRunningQuestion(int unfinishedJobs);
// The batch's jobs that have not ended yet (running or waiting for a slot).
int UnfinishedJobs(const std::vector<RunnerTask>& tasks);

class BatchStatusTracker {
public:
    // A new batch starts from 0.
    void reset() { m_percent = 0; }
    // The percent to show for this reading: never below the one shown before.
    int percentFor(const BatchProgress& p);

private:
    int m_percent = 0;
};

} // namespace clipmoth::convert
