#pragma once
// The user's own places, as the XDG base and user-folder conventions name them.
#include <string>

namespace clipmoth::platform {

// $XDG_CONFIG_HOME, else ~/.config; ends in "/".
std::string ConfigHome();

// A user folder ("VIDEOS", "PICTURES") as ~/.config/user-dirs.dirs names it (what
// `xdg-user-dir NAME` prints), else ~/`fallback`; ends in "/".
std::string UserFolder(const std::string& name, const std::string& fallback);

// Makes `path` and its missing parents (mode 0755 less the umask). True when it is a folder then.
bool MakeFolders(const std::string& path);

} // namespace clipmoth::platform
