#pragma once
// Plays a short WAV file asynchronously through SDL2 audio (the completion sound). A machine
// without a sound device plays nothing and reports nothing; only a file that cannot be read is
// an error. A new play replaces a sound still playing.
// Thread: one owner thread calls play; SDL's audio thread only drains the queued samples.
#include "common/Result.h"

#include <cstdint>
#include <string>

namespace clipmoth::media {

class SoundPlayer {
public:
    SoundPlayer() = default;
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    Result<void> play(const std::string& wavPath);
    // True when the last play reached a sound device (false on a silent machine).
    bool audible() const { return m_device != 0; }

private:
    bool m_sdlUp = false;
    bool m_sdlFailed = false;
    uint32_t m_device = 0;
};

} // namespace clipmoth::media
