/*
 * Turns progress readings of a batch into the percent and the line that are shown, and words the
 * question asked on closing. A reading first goes through the tracker, which gives a percent that
 * does not drop, and then with that percent to the line builder, which picks the running,
 * cancelled, failed or finished wording. The tracker's percent is the only state kept between
 * calls.
 */
#include "convert/BatchStatus.h"

#include "common/TextFormat.h"

#include <algorithm>

namespace clipmoth::convert {

std::string BatchStatusText(int percent, int64_t elapsedUs, int64_t remainingUs) {
    std::string remaining = "??:??:??";
    // The upper bound is exactly 24 hours, which is still printed; one microsecond more leaves the
    // question marks.
    if (remainingUs >= 0 && remainingUs <= 86'400'000'000) remaining = TimeText(remainingUs);
    return "Total: " + std::to_string(std::clamp(percent, 0, 100)) +
           "%   Elapsed time: " + TimeText(std::max<int64_t>(elapsedUs, 0)) +
           "   Remaining time: " + remaining;
}

std::string BatchLineText(const BatchProgress& p, int percent) {
    const std::string elapsed = "Elapsed time: " + TimeText(std::max<int64_t>(p.elapsedUs, 0));
    const std::string converted = std::to_string(std::clamp(percent, 0, 100)) + "% converted   ";
    if (!p.ended) return BatchStatusText(percent, p.elapsedUs, p.remainingUs);
    // Tested before the failures, so a cancelled batch that also has failed jobs reads as
    // cancelled.
    if (p.cancelled) return "Cancelled: " + converted + elapsed;
    if (p.failedJobs > 0)
        return "Failed: " + std::to_string(p.failedJobs) + " of " + std::to_string(p.jobs) +
               (p.jobs == 1 ? " job   " : " jobs   ") + converted + elapsed;
    return BatchStatusText(percent, p.elapsedUs, 0);
}

std::string CloseWhileRunningQuestion(int unfinishedJobs) {
    if (unfinishedJobs == 1) return "1 conversion is still running.\rStop it and close Clipmoth?";
    return std::to_string(unfinishedJobs) + " conversions are still running.\rStop them and close Clipmoth?";
}

int UnfinishedJobs(const std::vector<RunnerTask>& tasks) {
    int n = 0;
    for (const auto& t : tasks)
        n += !t.items.empty() && !t.ended ? 1 : 0;
    return n;
}

int BatchStatusTracker::percentFor(const BatchProgress& p) {
    // Readings of 40, 25 and 130 show 40, 40 and 100; after that only reset() brings the percent
    // down.
    m_percent = std::max(m_percent, std::clamp(p.percent, 0, 100));
    return m_percent;
}

} // namespace clipmoth::convert
