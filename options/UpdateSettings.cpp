/*
 * Reads the update address and key from the settings file through a fresh IniFile on each call,
 * and derives the release address from the manifest address by text alone.
 */
#include "options/UpdateSettings.h"

#include "options/Signature.h"
#include "platform/IniFile.h"

namespace clipmoth::options {

std::string ManifestUrl(const app::Settings& settings) {
    return platform::IniFile(settings.filePath()).readString("Setup", "UpdateURL", kDefaultManifestUrl);
}

// The query goes first because it may hold a "/": "host/a/up.txt?v=1/2" gives
// "host/a/release.txt".
std::string ReleaseUrl(const std::string& manifestUrl) {
    std::string base = manifestUrl.substr(0, manifestUrl.find_first_of("?#"));
    return base.substr(0, base.rfind('/') + 1) + "release.txt";
}

std::optional<std::string> UpdatePublicKey(const app::Settings& settings) {
    std::string hex = platform::IniFile(settings.filePath()).readString("Setup", "UpdateKey", "");
    return PublicKeyFromHex(hex.empty() ? BuiltInPublicKeyHex() : hex);
}

// The text is stored unchecked; UpdatePublicKey judges it when it is read.
bool SetUpdatePublicKey(app::Settings& settings, const std::string& hex) {
    return platform::IniFile(settings.filePath()).writeString("Setup", "UpdateKey", hex);
}

} // namespace clipmoth::options
