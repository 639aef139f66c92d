// The start-up checks as this machine answers them.
#include "app/core/Startup.h"
#include "media/Libraries.h"
#include "media/SdlInit.h"
#include "platform/ProgramFolder.h"
#include "sources/DVDPlugIn.h"

#include <SDL.h>

namespace clipmoth::app {

namespace {

// What the option strings name: encoders, the muxers picked by extension, by "-f" and by the
// "-target" presets, and the filters of the frame geometry.
constexpr const char* kEncoders[] = {"libx264", "libxvid", "libmp3lame", "libvorbis", "libtheora",
                                     "libvpx",  "mpeg4",   "wmv2",       "wmav2",     "rv10",
                                     "rv20",    "ac3",     "dca",        "mp2",       "aac"};
constexpr const char* kMuxers[] = {"mp4",  "mov",  "3gp", "avi", "asf",  "flv", "matroska", "psp",
                                   "webm", "mpeg", "vob", "dvd", "svcd", "vcd", "mp3",      "ogg"};
constexpr const char* kFilters[] = {"crop", "pad", "scale"};

bool mediaLibrariesReady(const std::string& programFolder) {
    if (!platform::IsDirectory(programFolder + "Data")) return false;
    media::InitLibraries();
    for (const char* e : kEncoders)
        if (!media::HasEncoder(e)) return false;
    for (const char* m : kMuxers)
        if (!media::HasMuxer(m)) return false;
    for (const char* f : kFilters)
        if (!media::HasFilter(f)) return false;
    return true;
}

// SDL stays initialised for the run; audio and video are opened later by their users, and a
// machine without a sound device is not a failure here.
bool soundLibraryReady() {
    return SDL_WasInit(SDL_INIT_TIMER) != 0 || media::InitSdlSubsystem(SDL_INIT_TIMER);
}

} // namespace

StartupChecks SystemStartupChecks(const std::string& programFolder, sources::DVDPlugIn& dvdPlugin) {
    StartupChecks c;
    c.mediaLibraries = [programFolder] { return mediaLibrariesReady(programFolder); };
    c.soundLibrary = [] { return soundLibraryReady(); };
    c.dvdPlugin = [programFolder, &dvdPlugin] {
        return sources::StartDVDPlugIn(dvdPlugin, programFolder).ok();
    };
    c.loadCatalogue = [](const std::string& path) { return profiles::Catalogue::load(path); };
    return c;
}

} // namespace clipmoth::app
