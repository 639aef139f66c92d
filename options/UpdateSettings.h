#pragma once
// The update's own settings in Se001.ini [Setup], beside the options of the dialog:
//   UpdateURL  the manifest address (HTTPS by default)
//   UpdateKey  the public key that signs updates, 64 hex digits; empty means the built-in one.
//              Replacing it lets a tester serve updates signed with a key of their own.
#include "settings/Settings.h"

#include <optional>
#include <string>

namespace clipmoth::options {

inline constexpr const char* kDefaultManifestUrl = "https://clipmoth.org/update/clippro/up.txt";

std::string ManifestUrl(const app::Settings& settings);
// The signed release manifest beside the update file: its address with the file name
// "release.txt".
std::string ReleaseUrl(const std::string& manifestUrl);

// The 32 key bytes in force; nullopt when the stored key is not 64 hex digits (then nothing
// verifies and every update is refused).
std::optional<std::string> UpdatePublicKey(const app::Settings& settings);
bool SetUpdatePublicKey(app::Settings& settings, const std::string& hex);

} // namespace clipmoth::options
