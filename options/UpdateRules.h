#pragma once
// The rules of the update that decide without the network: the automatic trigger's day counting,
// where a downloaded file may go, and the names a download passes through on disk.
#include "settings/Settings.h"
#include "common/Result.h"

#include <string>
#include <string_view>

namespace clipmoth::options {

// Days of use between automatic checks for the frequency index: 0 "Every Day" 1, 1 "Every
// Week" 7, anything else 30.
int FrequencyDays(int index);

// Today's local date as "YYYY-MM-DD".
std::string TodayText();

// The automatic trigger, run once per start: counts a new day of use when `Date` is not `today`,
// and when the count has reached the frequency's days resets it and answers whether the check is
// to run (only when automatic checking is on).
bool AutomaticTrigger(app::Settings& settings, const std::string& today);

// The file name of a download: the part of its URL after the last "/".
std::string UrlFileName(std::string_view url);

// The full path a downloaded file takes: program folder + destination folder + file name.
// The destination uses "\" or "/" between folders; one leading separator is dropped and an empty
// one means the program folder. Anything that could lead outside the program folder (a drive, a
// root, a ".." step), an empty file name, and the hand-over file itself are refused.
Result<std::string> TargetPath(const std::string& programFolder, std::string_view destination,
                               std::string_view url);

// True when `path` is an absolute, plain path (no "." or ".." steps, no empty steps) strictly
// inside `folder` (which ends in "/"). Both are compared as written; the caller resolves links.
bool IsInsideFolder(const std::string& folder, const std::string& path);

// The names a download passes through: it arrives under the temporary name, takes the verified
// name once every file of the update passed its signature check, and the updater moves it over
// the target (keeping the target under the previous name until every file is in place).
inline std::string TemporaryName(const std::string& target) {
    return target + ".part";
}
inline std::string VerifiedName(const std::string& target) {
    return target + ".new";
}
inline std::string PreviousName(const std::string& target) {
    return target + ".old";
}

inline constexpr const char* kHandOverFile = "Update.dat";
// Present in the program folder of a packaged install: the package manager updates it, and the
// program's own update check is off.
inline constexpr const char* kPackagedFile = "packaged";
inline constexpr const char* kMsgPackaged =
    "This installation is updated by the system's package manager; Clipmoth does not check for updates itself.";
// The signed release manifest of the handed-over update, beside the hand-over file.
inline constexpr const char* kReleaseFile = "Update.release";
// The updater's journal while it replaces files, and the reason of a refused update it leaves
// for the restarted program.
inline constexpr const char* kJournalFile = "Upgrade.journal";
inline constexpr const char* kFailureFile = "Upgrade.failed";
inline constexpr const char* kUpdaterFile = "Upgrade";

} // namespace clipmoth::options
