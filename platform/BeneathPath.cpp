/*
 * Walks a relative path below an already opened root one folder at a time. The folder reached so
 * far is held by descriptor, so each step is looked up in that very folder and not by a path from
 * the top. OpenParentBeneath has PlainSteps vet the text, opens every step but the last and
 * returns the last folder with the remaining name; whether that name exists, or is a link, is not
 * looked at here.
 */
#include "platform/BeneathPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::platform {

void UniqueFd::reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::vector<std::string> PlainSteps(std::string_view relative) {
    std::vector<std::string> steps;
    if (relative.empty() || relative.front() == '/') return {};
    for (char c : relative)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    size_t start = 0;
    // Runs once more when start equals the size, so a trailing "/" is refused: "a/" gives "a",
    // then an empty step.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view step = relative.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return {};
        steps.emplace_back(step);
        start = end + 1;
    }
    return steps;
}

Result<UniqueFd> OpenFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return makeError("The program folder cannot be opened.", folder + ": " + std::strerror(errno));
    return fd;
}

Result<Parent> OpenParentBeneath(int root, std::string_view relative, bool create) {
    const std::vector<std::string> steps = PlainSteps(relative);
    if (steps.empty())
        return makeError("The update names a place outside the program folder.",
                         "not a plain relative path: " + std::string(relative));
    // A duplicate, so that current can close what it owns while the caller's root stays open.
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return makeError("The program folder cannot be opened.", std::strerror(errno));
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        const char* step = steps[i].c_str();
        int fd = ::openat(current.get(), step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means the name appeared in between; the second openat still decides whether
            // it is a real folder.
            if (::mkdirat(current.get(), step, 0755) != 0 && errno != EEXIST)
                return makeError("A folder of the update cannot be made.",
                                 std::string(relative) + ": " + std::strerror(errno));
            fd = ::openat(current.get(), step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            // ELOOP and ENOTDIR: a link or a file where a folder should be.
            return makeError("The update names a place outside the program folder.",
                             std::string(relative) + ": " + steps[i] + ": " + std::strerror(errno));
        }
        // The folder above is closed only here, after the openat that needed it.
        current = UniqueFd(fd);
    }
    return Parent{std::move(current), steps.back()};
}

void SyncFolder(int folder) {
    ::fsync(folder);
}

} // namespace clipmoth::platform
