#pragma once
// The whole batch in one bar and one line under the output folder: the percent of all the
// batch's media time converted, and its elapsed and remaining wall time. The tracker keeps the
// bar steady: it never moves back within a batch, whatever a job's first report says.
// Thread: the owner's (interface) thread.
#include "convert/BatchRunner.h"

#include <string>

namespace clipmoth::convert {

// "Total: 45%   Elapsed time: 00:01:02   Remaining time: 00:00:40"; "??:??:??" while no job
// has measured its speed; "00:00:00" remaining once everything ended or was converted (100).
std::string BatchStatusText(int percent, int64_t elapsedUs, int64_t remainingUs);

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
