#include "convert/BatchStatus.h"

#include "common/TextFormat.h"

#include <algorithm>

namespace clipmoth::convert {

std::string BatchStatusText(int percent, int64_t elapsedUs, int64_t remainingUs) {
    std::string remaining = "??:??:??";
    // Everything converted: nothing remains, whatever a job still finishing reports.
    if (percent >= 100)
        remaining = TimeText(0);
    else if (remainingUs >= 0 && remainingUs <= 86'400'000'000)
        remaining = TimeText(remainingUs);
    return "Total: " + std::to_string(std::clamp(percent, 0, 100)) +
           "%   Elapsed time: " + TimeText(std::max<int64_t>(elapsedUs, 0)) +
           "   Remaining time: " + remaining;
}

int BatchStatusTracker::percentFor(const BatchProgress& p) {
    m_percent = std::max(m_percent, std::clamp(p.percent, 0, 100));
    return m_percent;
}

} // namespace clipmoth::convert
