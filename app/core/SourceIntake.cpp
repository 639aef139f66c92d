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

IntakeResult ImportSources(const std::vector<std::string>& files, sources::SourceList& list,
                           const profiles::TFormat& profile, int profileIndex,
                           const std::function<void()>& processEvents) {
    (void)processEvents; // probing runs on worker threads now
    IntakeResult r;
    sources::ImportOptions options;
    options.prepareItem = [&profile, profileIndex](sources::TDVDItem& item) {
        profiles::ApplyProfileToItem(profile, profileIndex, item, false);
    };
    r.import = sources::ImportFiles(files, list, options);
    r.ready = sources::MakeListReady(list);
    return r;
}

} // namespace clipmoth::app
