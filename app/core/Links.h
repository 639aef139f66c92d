#pragma once
#include "common/Version.h"

// The vendor's addresses that the information menu and the about box open.
namespace clipmoth::app::links {

inline constexpr const char* kHomePage = "https://clipmoth.org/";
inline constexpr const char* kProductPage = "https://clipmoth.org/clipmoth-converter/";
inline constexpr const char* kVersionPage =
    "https://clipmoth.org/clipmoth-converter/check-latest-version.html";
inline constexpr const char* kSupportMail = "support@clipmoth.org";
// The help page in the program folder.
inline constexpr const char* kHelpPage = "Help.html";
// The about box's version label; the update check reads it as the running version.
inline constexpr const char* kVersion = clipmoth::kVersion;

} // namespace clipmoth::app::links
