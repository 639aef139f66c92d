#pragma once
#include <string>

namespace clipmoth::platform {

// The folder of the running executable, ending in "/".
std::string ProgramFolder();

// True when the path names an existing directory.
bool IsDirectory(const std::string& path);

// True when the path names an existing file (of any kind but a directory).
bool FileExists(const std::string& path);

} // namespace clipmoth::platform
