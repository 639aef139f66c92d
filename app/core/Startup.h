#pragma once
// The start-up sequence's decisions, in their order: media libraries (Code=002), the sound
// library (Code=002-1), the DVD plugin (Code=001), the snapshot format, the profile catalogue
// (Code=003), the current profile and the output folder. What each check does on this machine
// is passed in, so the order and what is or is not touched on each failure are testable
// without the libraries.
// Thread: the interface thread, once, while the main window is created.
#include "settings/Settings.h"
#include "profiles/Format.h"
#include "sources/DVDPlugIn.h"

#include <functional>
#include <optional>
#include <string>

namespace clipmoth::app {

enum class StartupFailure { None, Media, Sound, DvdPlugin, Catalogue };

// "Initialization failed, please reinstall! Code=" and the failure's code ("002", "002-1",
// "001", "003"); empty for None.
std::string StartupFailureMessage(StartupFailure failure);

struct StartupChecks {
    // The "Data" folder exists and the FFmpeg libraries carry every encoder, muxer and filter
    // the option strings name.
    std::function<bool()> mediaLibraries;
    // The sound and picture library initialises (a machine without a sound device still passes).
    std::function<bool()> soundLibrary;
    // Data/libdvddec.so loads and initialises.
    std::function<bool()> dvdPlugin;
    // Reads format.dat from the given path.
    std::function<Result<profiles::Catalogue>(const std::string& path)> loadCatalogue;
};

struct StartupState {
    StartupFailure failure = StartupFailure::None;
    // Set once the snapshot format has been read (before the catalogue).
    std::optional<bool> snapIsJpeg;
    std::optional<profiles::Catalogue> catalogue;
    int profileIndex = 0; // the stored current profile, resolved against the catalogue
    std::string outputDir;

    bool ok() const { return failure == StartupFailure::None; }
};

// Runs the checks in order and stops at the first failure; nothing after it runs or is read.
// The settings file is only read, never written.
StartupState RunStartup(const Settings& settings, const StartupChecks& checks);

// The real checks of this machine, for the program folder (ending in "/"); the DVD plugin is
// loaded into dvdPlugin, which the program keeps for the run.
StartupChecks SystemStartupChecks(const std::string& programFolder, sources::DVDPlugIn& dvdPlugin);

} // namespace clipmoth::app
