#pragma once

#include <SDL.h>

namespace clipmoth::media {

// Starts SDL subsystems the way every part of this program needs them: without SDL's own
// handlers for SIGINT and SIGTERM, which would turn a termination request into an SDL event that
// nobody here reads, leaving the program running after `kill` or a session's end.
inline bool InitSdlSubsystem(Uint32 flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags) == 0;
}

} // namespace clipmoth::media
