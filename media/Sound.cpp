#include "media/Sound.h"

#include "media/SdlInit.h"

#include <SDL.h>

#include <memory>

namespace clipmoth::media {

namespace {

struct WavFree {
    void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};

} // namespace

SoundPlayer::~SoundPlayer() {
    if (m_device != 0) SDL_CloseAudioDevice(m_device);
    if (m_sdlUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Result<void> SoundPlayer::play(const std::string& wavPath) {
    SDL_AudioSpec format{};
    Uint8* raw = nullptr;
    Uint32 length = 0;
    // Reading the file needs no audio device, so a bad file is reported on any machine.
    if (SDL_LoadWAV(wavPath.c_str(), &format, &raw, &length) == nullptr)
        return makeError("Unable to play " + wavPath, SDL_GetError());
    std::unique_ptr<Uint8, WavFree> samples(raw);

    if (!m_sdlUp && !m_sdlFailed) {
        if (InitSdlSubsystem(SDL_INIT_AUDIO))
            m_sdlUp = true;
        else
            m_sdlFailed = true; // no driver: stay silent for the rest of the run
    }
    if (!m_sdlUp) return {};

    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device); // the sound still playing stops here
        m_device = 0;
    }
    format.callback = nullptr; // queued audio: SDL's thread drains what we queue
    m_device = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
    if (m_device == 0) return {};
    if (SDL_QueueAudio(m_device, samples.get(), length) != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
        return {};
    }
    SDL_PauseAudioDevice(m_device, 0);
    return {};
}

} // namespace clipmoth::media
