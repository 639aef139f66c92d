#include "options/Upgrade.h"

#include "options/UpdateRules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clipmoth::options {
namespace {

// The real path of the folder holding `path`, followed by the file name; empty when the folder
// cannot be resolved.
std::string ResolveParent(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    char buf[PATH_MAX];
    if (!::realpath(path.substr(0, slash + 1).c_str(), buf)) return {};
    std::string folder = buf;
    if (folder.back() != '/') folder += '/';
    return folder + path.substr(slash + 1);
}

} // namespace

Result<HandOver> ReadHandOver(const std::string& programFolder) {
    const std::string path = programFolder + kHandOverFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError("There is no update to apply.", path);
    HandOver h;
    std::string line;
    if (!std::getline(in, h.programName) || h.programName.empty() ||
        h.programName.find('/') != std::string::npos || h.programName == "." || h.programName == "..")
        return makeError("The update's hand-over file is damaged.", "no program name in " + path);
    std::string realFolder = ResolveParent(programFolder + "x");
    if (realFolder.empty()) return makeError("There is no update to apply.", programFolder);
    realFolder.pop_back();
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::string resolved = ResolveParent(line);
        if (!IsInsideFolder(programFolder, line) || resolved.empty() || !IsInsideFolder(realFolder, resolved))
            return makeError("The update's hand-over file is damaged.",
                             "a target outside the program folder: " + line);
        if (!seen.insert(resolved).second)
            return makeError("The update's hand-over file is damaged.", "a target named twice: " + line);
        h.targets.push_back(line);
    }
    return h;
}

Result<void> ReplaceFiles(const std::vector<std::string>& targets) {
    struct Done {
        std::string target;
        bool hadPrevious;
    };
    std::vector<Done> done;
    std::string failure;
    for (const auto& target : targets) {
        const std::string fresh = VerifiedName(target);
        const std::string previous = PreviousName(target);
        struct stat old {};
        const bool hadPrevious = ::lstat(target.c_str(), &old) == 0;
        if (hadPrevious && !S_ISREG(old.st_mode)) {
            failure = target + ": not a file";
            break;
        }
        struct stat st {};
        if (::stat(fresh.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            failure = fresh + ": no verified download";
            break;
        }
        ::chmod(fresh.c_str(), hadPrevious ? (old.st_mode & 07777) : 0644);
        if (hadPrevious && std::rename(target.c_str(), previous.c_str()) != 0) {
            failure = target + ": " + std::strerror(errno);
            break;
        }
        if (std::rename(fresh.c_str(), target.c_str()) != 0) {
            failure = target + ": " + std::strerror(errno);
            if (hadPrevious) std::rename(previous.c_str(), target.c_str());
            break;
        }
        done.push_back({target, hadPrevious});
    }
    if (failure.empty()) {
        for (const auto& d : done)
            if (d.hadPrevious) ::unlink(PreviousName(d.target).c_str());
        return {};
    }
    // Back to the files of before, newest move first.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (it->hadPrevious)
            std::rename(PreviousName(it->target).c_str(), it->target.c_str());
        else
            ::unlink(it->target.c_str());
    }
    for (const auto& target : targets)
        ::unlink(VerifiedName(target).c_str());
    return makeError("The update could not be applied; the previous version was kept.", failure);
}

bool WaitForExit(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string self = std::to_string(::getpid());
    for (;;) {
        bool running = false;
        if (DIR* proc = ::opendir("/proc")) {
            while (dirent* e = ::readdir(proc)) {
                if (!std::all_of(e->d_name, e->d_name + std::strlen(e->d_name), ::isdigit) ||
                    self == e->d_name)
                    continue;
                char buf[PATH_MAX];
                ssize_t n =
                    ::readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), buf, sizeof buf - 1);
                if (n <= 0) continue;
                std::string exe(buf, static_cast<size_t>(n));
                // A program file replaced while it runs reads as "PATH (deleted)".
                if (exe == path || exe == path + " (deleted)") {
                    running = true;
                    break;
                }
            }
            ::closedir(proc);
        }
        if (!running) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace clipmoth::options
