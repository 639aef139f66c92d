/*
 * Deletes what an install manifest lists, limited to the program folder and the program's own
 * desktop entry. The manifest is read into lines, each line is classified as a file, a folder or a
 * chain of folders, and Removal handles one line per call by index. It keeps the program folder
 * both as given and with links resolved, and a listed path is tested against both before the disk
 * is touched. The result of a removal says whether the entry was permitted, not whether the
 * deletion worked.
 */
#include "uninstaller/Uninstall.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace clipmoth::uninstaller {
namespace {

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Stops at one character so that "/" stays the root.
std::string withoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Gives an empty string when the path does not exist or cannot be resolved, which the checks below
// treat as a refusal.
std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// A plain absolute path: no empty, "." or ".." steps.
bool plain(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string step = path.substr(start, end - start);
        // Only the last step may be empty, which allows a trailing slash: "/a/b/" passes and
        // "/a//b" does not.
        if ((step.empty() && end != path.size()) || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

// `path` is `folder` (ending in "/") itself or lies below it.
bool atOrBelow(const std::string& folder, const std::string& path) {
    // The added slash lets the folder match itself and keeps "/opt/app2" from counting as below
    // "/opt/app/".
    const std::string p = withSlash(path);
    return p.compare(0, folder.size(), folder) == 0;
}

} // namespace

Result<std::vector<std::string>> LoadManifest(const std::string& programFolder) {
    std::ifstream in(withSlash(programFolder) + kManifestFile, std::ios::binary);
    if (!in) return makeError(kMsgError, "no manifest");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    if (in.bad() || lines.empty() || lines[0] != kHeader)
        return makeError(kMsgError, "not a Clipmoth manifest");
    return lines;
}

Entry ClassifyEntry(const std::string& line) {
    if (line.find("<SDIR>") != std::string::npos)
        return {Entry::Kind::FolderChain, line.size() > 6 ? line.substr(6) : std::string()};
    if (line.find("<DIR>") != std::string::npos)
        return {Entry::Kind::Folder, line.size() > 5 ? line.substr(5) : std::string()};
    return {Entry::Kind::File, line};
}

std::string DesktopEntryPath() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    // An empty variable counts as unset.
    if (dataHome && *dataHome) {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return withoutSlash(base) + "/applications/clipmoth.desktop";
}

int WaitBefore(Entry::Kind kind) {
    return kind == Entry::Kind::FolderChain ? 1000 : 0;
}

int WaitAfter(Entry::Kind kind) {
    return kind == Entry::Kind::File ? 10 : 0;
}

Removal::Removal(std::string programFolder, std::vector<std::string> lines, std::string desktopEntry)
    : m_folder(withSlash(std::move(programFolder))), m_lines(std::move(lines)),
      m_desktopEntry(std::move(desktopEntry)) {
    // Resolved once, before anything is deleted. If it fails the empty value makes the checks
    // refuse all but the desktop entry and its folder.
    const std::string real = realPath(m_folder);
    m_realFolder = real.empty() ? std::string() : withSlash(real);
}

// The entry must also name this folder in its Path line, so one that belongs to an install
// elsewhere is kept.
bool Removal::isOurDesktopEntry(const std::string& path) const {
    if (path != m_desktopEntry) return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line == "Path=" + withoutSlash(m_folder)) return true;
    return false;
}

bool Removal::removeDesktopEntry() {
    return isOurDesktopEntry(m_desktopEntry) && ::unlink(m_desktopEntry.c_str()) == 0;
}

bool Removal::fileAllowed(const std::string& path) const {
    if (path == m_desktopEntry) return isOurDesktopEntry(path);
    if (m_realFolder.empty() || !plain(path) || path.size() <= m_folder.size() ||
        path.compare(0, m_folder.size(), m_folder) != 0 || path.back() == '/')
        return false;
    // The folder holding the file, links resolved, must still be the program folder or below it.
    const std::string parent = realPath(path.substr(0, path.rfind('/') + 1));
    // Only the parent is resolved, so a listed link inside the folder is judged by where the link
    // lies and not by its target.
    return !parent.empty() && atOrBelow(m_realFolder, parent);
}

bool Removal::folderAllowed(const std::string& path) const {
    // The desktop entry's folder, when the install made it (rmdir leaves it if anything is in it).
    if (withoutSlash(path) == m_desktopEntry.substr(0, m_desktopEntry.rfind('/'))) return true;
    if (m_realFolder.empty() || !plain(withoutSlash(path)) || !atOrBelow(m_folder, path)) return false;
    const std::string real = realPath(path);
    return !real.empty() && atOrBelow(m_realFolder, real);
}

bool Removal::remove(int index) {
    const Entry e = entry(index);
    switch (e.kind) {
    case Entry::Kind::File: {
        if (!fileAllowed(e.path)) return false;
        // Emptied first, so a file that cannot be deleted keeps no content; never through a link.
        int fd = ::open(e.path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        // Opening fails on a link, and the unlink that follows then removes the link itself.
        if (fd >= 0) ::close(fd);
        ::unlink(e.path.c_str());
        return true;
    }
    case Entry::Kind::Folder:
        if (!folderAllowed(e.path)) return false;
        ::rmdir(e.path.c_str());
        return true;
    case Entry::Kind::FolderChain: {
        // The second test is needed because folderAllowed also accepts the desktop entry's folder,
        // while the walk up must start inside the program folder to end there.
        if (!folderAllowed(e.path) || !atOrBelow(m_folder, e.path)) return false;
        std::string folder = withoutSlash(e.path);
        const std::string top = withoutSlash(m_folder);
        // Each folder up the chain, the program folder the last.
        for (;;) {
            ::rmdir(folder.c_str());
            // From "/opt/app/a/b" this tries b, a and then app, where the lengths match and it
            // stops. A folder that still holds something stays, and so do its parents.
            if (folder.size() <= top.size()) break;
            folder.resize(folder.rfind('/'));
        }
        return true;
    }
    }
    return false;
}

} // namespace clipmoth::uninstaller
