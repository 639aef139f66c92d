/*
 * Runs the start-up checks one after another and returns at the first failure, with the state
 * filled only as far as it got. StartupFailureMessage turns that failure into the text for the
 * user.
 */
#include "app/core/Startup.h"

namespace clipmoth::app {

std::string StartupFailureMessage(StartupFailure failure) {
    const char* code = "";
    switch (failure) {
    case StartupFailure::None:
        return {};
    case StartupFailure::Media:
        code = "002";
        break;
    case StartupFailure::Sound:
        code = "002-1";
        break;
    case StartupFailure::DvdPlugin:
        code = "001";
        break;
    case StartupFailure::Catalogue:
        code = "003";
        break;
    }
    return std::string("Initialization failed, please reinstall! Code=") + code;
}

StartupState RunStartup(const Settings& settings, const StartupChecks& checks) {
    StartupState state;
    if (!checks.mediaLibraries()) {
        state.failure = StartupFailure::Media;
        return state;
    }
    if (!checks.soundLibrary()) {
        state.failure = StartupFailure::Sound;
        return state;
    }
    if (!checks.dvdPlugin()) {
        state.failure = StartupFailure::DvdPlugin;
        return state;
    }
    // Read before the catalogue, so it is set even when loading the catalogue fails.
    state.snapIsJpeg = settings.snapIsJpeg();
    // The folder must end in a slash, since the name is simply appended.
    auto catalogue = checks.loadCatalogue(settings.programFolder() + "format.dat");
    if (!catalogue) {
        state.failure = StartupFailure::Catalogue;
        return state;
    }
    state.catalogue = std::move(catalogue.value());
    // Counts through the state, because the local result has been moved from.
    state.profileIndex = profiles::StartupProfileIndex(settings.defaultProfile(), state.catalogue->count());
    state.outputDir = settings.outputDir();
    return state;
}

} // namespace clipmoth::app
