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
        if (!fs::is_directory(p, ec)) {
            out.push_back(p);
            continue;
        }
        std::vector<std::string> inside;
        for (fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (it->is_regular_file(fileEc)) inside.push_back(it->path().string());
        }
        std::sort(inside.begin(), inside.end());
        out.insert(out.end(), inside.begin(), inside.end());
    }
    return out;
}

sources::ImportEvents IntakeEvents(const profiles::TFormat& profile, int profileIndex,
                                   sources::SourceList& list, std::function<void(bool ready)> finished) {
    sources::ImportEvents events;
    events.prepareItem = [profile, profileIndex](sources::TDVDItem& item) {
        profiles::ApplyProfileToItem(profile, profileIndex, item, false);
    };
    events.onFinished = [&list, finished = std::move(finished)](const sources::ImportResult&) {
        const bool ready = sources::MakeListReady(list);
        if (finished) finished(ready);
    };
    return events;
}

} // namespace clipmoth::app
