#include "options/UpdateSettings.h"

#include "options/Signature.h"
#include "platform/IniFile.h"

namespace clipmoth::options {

std::string ManifestUrl(const app::Settings& settings) {
    return platform::IniFile(settings.filePath()).readString("Setup", "UpdateURL", kDefaultManifestUrl);
}

bool SetManifestUrl(app::Settings& settings, const std::string& url) {
    return platform::IniFile(settings.filePath()).writeString("Setup", "UpdateURL", url);
}

std::optional<std::string> UpdatePublicKey(const app::Settings& settings) {
    std::string hex = platform::IniFile(settings.filePath()).readString("Setup", "UpdateKey", "");
    return PublicKeyFromHex(hex.empty() ? BuiltInPublicKeyHex() : hex);
}

bool SetUpdatePublicKey(app::Settings& settings, const std::string& hex) {
    return platform::IniFile(settings.filePath()).writeString("Setup", "UpdateKey", hex);
}

} // namespace clipmoth::options
