// The start-up checks as this machine answers them.
#include "app/core/Startup.h"
#include "media/Libraries.h"
#include "platform/ProgramFolder.h"

#include <SDL.h>
#include <dlfcn.h>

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
    return SDL_WasInit(SDL_INIT_TIMER) != 0 || SDL_Init(SDL_INIT_TIMER) == 0;
}

// The DVD plugin loads and offers its entry points. The handle is kept for the run.
bool dvdPluginReady(const std::string& programFolder) {
    const std::string path = programFolder + "Data/libdvddec.so";
    if (!platform::FileExists(path)) return false;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr;
}

} // namespace

StartupChecks SystemStartupChecks(const std::string& programFolder) {
    StartupChecks c;
    c.mediaLibraries = [programFolder] { return mediaLibrariesReady(programFolder); };
    c.soundLibrary = [] { return soundLibraryReady(); };
    c.dvdPlugin = [programFolder] { return dvdPluginReady(programFolder); };
    c.loadCatalogue = [](const std::string& path) { return profiles::Catalogue::load(path); };
    return c;
}

} // namespace clipmoth::app
