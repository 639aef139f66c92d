/*
 * Works out the user's folders from the environment and the user-dirs.dirs file, and makes
 * folders. UserFolder looks for that file under ConfigHome; both fall back on HOME, and on "/"
 * when HOME is unset or empty. The returned folders end in "/", so a name can be appended
 * directly.
 */
#include "platform/UserPlaces.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace clipmoth::platform {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

} // namespace

std::string ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The convention ignores a relative value.
    if (config && config[0] == '/') return withSlash(config);
    return withSlash(homeFolder()) + ".config/";
}

std::string UserFolder(const std::string& name, const std::string& fallback) {
    // Lines such as XDG_VIDEOS_DIR="$HOME/Videos": a path that is absolute or starts with $HOME/.
    std::ifstream in(ConfigHome() + "user-dirs.dirs");
    const std::string key = "XDG_" + name + "_DIR=\"";
    std::string line;
    while (std::getline(in, line)) {
        // The key ends with the opening quote; the size test keeps that quote from passing as the
        // closing one too.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME/", 0) == 0)
            value = withSlash(homeFolder()) + value.substr(6);
        else if (value == "$HOME")
            value = homeFolder();
        else if (value.empty() || value.front() != '/')
            continue;
        // A user folder set to the home folder itself means "not set".
        if (withSlash(value) == withSlash(homeFolder())) break;
        return withSlash(value);
    }
    return withSlash(homeFolder()) + fallback + "/";
}

bool MakeFolders(const std::string& path) {
    std::string sofar;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        sofar = path.substr(0, end);
        // The result is ignored because parents usually exist already; the stat at the end
        // decides. "/a/b" tries "/a", then "/a/b".
        if (!sofar.empty()) ::mkdir(sofar.c_str(), 0755);
        start = end + 1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace clipmoth::platform
