/*
 * Turns the chosen paths into files for an import and the import's skips into one text.
 * ExpandSourcePaths replaces folders by their contents, and IntakeEvents builds the callbacks that
 * go with the import. When the import ends, the list is made ready first; then the skips are
 * filtered by ReportableSkips, worded by SkippedSummary and passed to the caller.
 */
#include "app/core/SourceIntake.h"

#include "profiles/ApplyProfile.h"

#include <algorithm>
#include <filesystem>

namespace clipmoth::app {

namespace fs = std::filesystem;

std::vector<std::string> ExpandSourcePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        std::error_code ec;
        // A path that is missing or cannot be examined also counts as no folder here; the error
        // code keeps the test from throwing.
        if (!fs::is_directory(p, ec)) {
            out.push_back(p);
            continue;
        }
        std::vector<std::string> inside;
        // A read error ends this folder's walk, and the files found until then are kept.
        for (fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (it->is_regular_file(fileEc)) inside.push_back(it->path().string());
        }
        // Sorted per folder, so the order of the chosen paths holds; the comparison is by
        // character code, which puts B.mp4 before a.mp4.
        std::sort(inside.begin(), inside.end());
        out.insert(out.end(), inside.begin(), inside.end());
    }
    return out;
}

sources::ImportEvents IntakeEvents(const profiles::TFormat& profile, int profileIndex,
                                   sources::SourceList& list, std::vector<std::string> named,
                                   std::function<void(bool ready, const std::string& skipped)> finished) {
    sources::ImportEvents events;
    events.prepareItem = profiles::ProfileForNewItems(profile, profileIndex, false);
    // The list is held by reference and must outlive these events.
    events.onFinished = [&list, named = std::move(named),
                         finished = std::move(finished)](const sources::ImportResult& r) {
        const bool ready = sources::MakeListReady(list);
        const auto told = ReportableSkips(r.skipped, named);
        // Skips that are not told stay out of the total too: with nothing added, one told skip and
        // four untold ones, the total is 1 and the text says the chosen file was not added.
        if (finished) finished(ready, SkippedSummary(told, r.added + static_cast<int>(told.size())));
    };
    return events;
}

std::vector<sources::ImportSkip> ReportableSkips(const std::vector<sources::ImportSkip>& skipped,
                                                 const std::vector<std::string>& named) {
    std::vector<sources::ImportSkip> told;
    for (const auto& s : skipped) {
        const bool byName = std::find(named.begin(), named.end(), s.path) != named.end();
        // Searching backwards from position 0 tests only the start of the reason.
        if (byName || s.reason.rfind("cannot open", 0) != 0) told.push_back(s);
    }
    return told;
}

std::string SkippedSummary(const std::vector<sources::ImportSkip>& skipped, int chosen) {
    if (skipped.empty()) return {};
    constexpr size_t kNamesPerReason = 3;
    // Reasons in the order first met, each with the names of its files.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& s : skipped) {
        const std::string reason = s.reason.empty() ? "not a video" : s.reason;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == reason; });
        if (it == groups.end()) it = groups.insert(groups.end(), {reason, {}});
        it->second.push_back(fs::path(s.path).filename().string());
    }
    const size_t n = skipped.size();
    std::string text = n == 1 ? "1 of the chosen files was not added."
                              : std::to_string(n) + " of the chosen files were not added.";
    if (static_cast<int>(n) == chosen) text = n == 1 ? "The chosen file was not added." : "None of the chosen files was added.";
    for (const auto& [reason, names] : groups) {
        text += "\n" + reason + ": ";
        for (size_t i = 0; i < names.size() && i < kNamesPerReason; ++i)
            text += (i ? ", " : "") + names[i];
        // Five names give the first three, then "and 2 more".
        if (names.size() > kNamesPerReason) text += " and " + std::to_string(names.size() - kNamesPerReason) + " more";
    }
    return text;
}

std::string AddDialogFolder(const std::string& lastFolder, const std::string& videos, const std::string& home) {
    for (const std::string* f : {&lastFolder, &videos}) {
        std::error_code ec;
        if (!f->empty() && fs::is_directory(*f, ec)) return *f;
    }
    return home;
}

} // namespace clipmoth::app
