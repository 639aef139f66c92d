/*
 * Finds the folder of the running program through the /proc/self/exe link, and tells folders from
 * other files.
 */
#include "platform/ProgramFolder.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::platform {

std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    // readlink adds no terminating zero, so the text is built from its length n.
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link counts as missing.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace clipmoth::platform
