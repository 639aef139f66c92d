/*
 * Decides when an automatic check is due and where a download may land. The trigger keeps its day
 * count and last date in the Settings it is given, so its result depends on earlier starts.
 * TargetPath builds a path from vetted steps, while IsInsideFolder judges a finished path; both
 * work on text alone and do not look at the disk.
 */
#include "options/UpdateRules.h"

#include <ctime>
#include <vector>

namespace clipmoth::options {

int FrequencyDays(int index) {
    switch (index) {
    case 0:
        return 1;
    case 1:
        return 7;
    default:
        return 30;
    }
}

std::string TodayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// Counts days on which the program was started, not days elapsed: a month's gap adds one. With a
// weekly frequency and a stored count of 6, a new day makes 7, which is reset to 0 and answers
// `updata()`; a second start that day sees 0 and answers false.
bool AutomaticTrigger(app::Settings& settings, const std::string& today) {
    const int days = FrequencyDays(settings.autoUpdata());
    int count = settings.dateCount();
    if (settings.date() != today) {
        ++count;
        settings.setDateCount(count);
        settings.setDate(today);
    }
    if (count < days) return false;
    // The reset comes before the on/off answer, so the count starts over even while automatic
    // checking is off.
    settings.setDateCount(0);
    return settings.updata();
}

// A URL without "/" is returned whole, and one ending in "/" gives an empty name, which TargetPath
// refuses.
std::string UrlFileName(std::string_view url) {
    auto slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

namespace {

// Splits on "/" and "\"; nullopt-like empty result plus a flag when a step is not allowed.
bool safeSteps(std::string_view text, std::vector<std::string>& steps) {
    std::string step;
    auto flush = [&]() {
        if (step == "..") return false;
        if (step.size() >= 2 && step[1] == ':') return false; // a drive such as "C:"
        // Empty and "." steps are dropped, not refused: "a//b/./c" gives a, b, c.
        if (!step.empty() && step != ".") steps.push_back(step);
        step.clear();
        return true;
    };
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
        } else {
            step += c;
        }
    }
    // The last step has no separator after it, so it is checked and stored here.
    return flush();
}

} // namespace

Result<std::string> TargetPath(const std::string& programFolder, std::string_view destination,
                               std::string_view url) {
    const Error refused = makeError("Downloading error! Please try again later.",
                                    "the update names a place outside the program folder");
    if (!destination.empty() && (destination.front() == '\\' || destination.front() == '/'))
        destination.remove_prefix(1);
    // After the one leading separator, another one would be a root ("\\server", "//etc").
    if (!destination.empty() && (destination.front() == '\\' || destination.front() == '/')) return refused;
    std::vector<std::string> steps;
    if (!safeSteps(destination, steps)) return refused;

    const std::string name = UrlFileName(url);
    // UrlFileName cuts at "/" only, so a backslash can still be in the name and is refused here.
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
        (name.size() >= 2 && name[1] == ':'))
        return refused;
    // The hand-over file lies directly in the program folder, so its name is refused only when
    // there are no folder steps.
    if (steps.empty() && name == kHandOverFile) return refused;

    std::string path = programFolder;
    // Example: "/opt/app", "skins\dark" and a URL ending in "/a.png" give
    // "/opt/app/skins/dark/a.png".
    if (path.empty() || path.back() != '/') path += '/';
    for (const auto& s : steps)
        path += s + '/';
    return path + name;
}

bool IsInsideFolder(const std::string& folder, const std::string& path) {
    // The closing "/" keeps "/opt/app/" from matching "/opt/application/x" in the prefix
    // comparison below.
    if (folder.empty() || folder.front() != '/' || folder.back() != '/') return false;
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    std::string_view rest = std::string_view(path).substr(folder.size());
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view step = rest.substr(start, end - start);
        // A trailing "/" (a folder written with its separator) is the one empty step allowed.
        if ((step.empty() && end != rest.size()) || step == "." || step == "..") return false;
        if (step.empty() && start == 0) return false;
        start = end + 1;
    }
    return true;
}

} // namespace clipmoth::options
