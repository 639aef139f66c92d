/*
 * Plays 16-bit sound through an SDL device and tells which source time is being heard. write()
 * fills a ring buffer, and SDL's audio thread drains it through callback(), which applies volume
 * and mute. The read and write positions count bytes and are masked only to index the ring, so
 * their difference is the amount buffered. Each write also records a mark tying its byte position
 * to a source time, from which ptsNow() works out the clock. SDL's audio subsystem must be up, as
 * AudioSystem arranges, before an output can open.
 */
#include "media/PlayerAudio.h"

#include "media/Player.h"
#include "media/SdlInit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace clipmoth::media {

// The steady clock does not jump when the system time is set, so differences between two readings
// stay meaningful.
int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void MixSamples(uint8_t* dst, const uint8_t* src, int bytes, int volume, bool mute) {
    if (bytes <= 0) return;
    volume = std::clamp(volume, 0, kMaxVolume);
    if (mute || volume == 0) {
        std::memset(dst, 0, static_cast<size_t>(bytes));
        return;
    }
    // Full volume is a plain copy; below it samples are scaled, so 1000 at volume 64 becomes 1000
    // * 64 / 128 = 500. The factor is never above 1, so the result always fits 16 bits.
    if (volume == kMaxVolume) {
        std::memcpy(dst, src, static_cast<size_t>(bytes));
        return;
    }
    const int samples = bytes / 2;
    for (int i = 0; i < samples; ++i) {
        int16_t s;
        // memcpy reads the sample without requiring src to be aligned for int16_t.
        std::memcpy(&s, src + 2 * i, 2);
        const auto out = static_cast<int16_t>(s * volume / kMaxVolume);
        std::memcpy(dst + 2 * i, &out, 2);
    }
    if (bytes & 1) dst[bytes - 1] = 0;
}

AudioSystem::AudioSystem() {
    m_ok = InitSdlSubsystem(SDL_INIT_AUDIO);
}

AudioSystem::~AudioSystem() {
    // SDL counts the users of a subsystem, so only a successful start is paired with a quit.
    if (m_ok) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioOutput::~AudioOutput() {
    close();
}

bool AudioOutput::open(int rate, int channels) {
    close();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 || rate <= 0) return false;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(std::clamp(channels, 1, 2));
    // About 30 callbacks a second: short enough for a steady clock, long enough for the device.
    int samples = 512;
    // Doubles while the next size still fits a thirtieth of a second: at 48000 Hz the limit is
    // 1600, which gives 1024 samples.
    while (samples * 2 <= rate / 30)
        samples *= 2;
    want.samples = static_cast<Uint16>(samples);
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    // The device may pick its own rate and channel count, and m_rate and m_channels then hold
    // them; what is written must match those, not the values asked for. The sample format may not
    // change, so SDL converts it if need be.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (m_device == 0) return false;
    if (have.channels < 1 || have.channels > 2 || have.freq <= 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
        return false;
    }
    m_rate = have.freq;
    m_channels = have.channels;
    m_deviceBytes = static_cast<int>(have.size);
    // About a second and a half of sound, a power of two for the index mask.
    size_t size = 1;
    // At 48000 Hz stereo, 192000 bytes a second, the target of 288000 rounds up to 524288.
    while (size < static_cast<size_t>(bytesPerSecond() * 3 / 2))
        size *= 2;
    m_ring.assign(size, 0);
    m_mask = size - 1;
    // SDL opens a device paused, so the callback does not run while these are set;
    // setPaused(false) starts the sound.
    m_writePos = 0;
    m_readPos = 0;
    m_resetPos = 0;
    m_lastCallbackNs = 0;
    m_lastCallbackBytes = 0;
    {
        std::lock_guard lock(m_marksMutex);
        m_marks.clear();
    }
    return true;
}

void AudioOutput::close() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device); // waits for the callback to return
        m_device = 0;
    }
}

void AudioOutput::setPaused(bool paused) {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

size_t AudioOutput::freeBytes() const {
    return m_ring.size() - bufferedBytes();
}

size_t AudioOutput::bufferedBytes() const {
    return static_cast<size_t>(m_writePos.load(std::memory_order_acquire) -
                               m_readPos.load(std::memory_order_acquire));
}

size_t AudioOutput::write(const uint8_t* data, size_t bytes, int64_t ptsUs) {
    const size_t frame = static_cast<size_t>(m_channels) * 2;
    // Takes what fits, cut down to whole frames so that channels never swap places. The caller
    // must offer the rest again with the time of its own first byte.
    bytes = std::min(bytes, freeBytes()) / frame * frame;
    if (bytes == 0) return 0;
    const uint64_t w = m_writePos.load(std::memory_order_relaxed);
    {
        std::lock_guard lock(m_marksMutex);
        m_marks.push_back({w, ptsUs});
    }
    const size_t at = static_cast<size_t>(w) & m_mask;
    // A block reaching the end of the ring continues at its start: with 4 bytes at index 6 of 8,
    // two go to the end and two to the front.
    const size_t first = std::min(bytes, m_ring.size() - at);
    std::memcpy(m_ring.data() + at, data, first);
    std::memcpy(m_ring.data(), data + first, bytes - first);
    // Published last, with release order, so that the callback sees the new position only after
    // the samples are in place.
    m_writePos.store(w + bytes, std::memory_order_release);
    return bytes;
}

void AudioOutput::reset() {
    // Holds off the callback while the unread sound is discarded by moving the read position up to
    // the write position. m_resetPos then keeps ptsNow() from answering until newer bytes have
    // been read.
    if (m_device != 0) SDL_LockAudioDevice(m_device);
    const uint64_t w = m_writePos.load();
    m_readPos.store(w);
    m_resetPos = w;
    m_lastCallbackBytes = 0;
    {
        std::lock_guard lock(m_marksMutex);
        m_marks.clear();
    }
    if (m_device != 0) SDL_UnlockAudioDevice(m_device);
}

void AudioOutput::callback(void* userdata, uint8_t* stream, int len) {
    auto* self = static_cast<AudioOutput*>(userdata);
    // On hold the device gets silence and the ring is not consumed, so playing resumes at the same
    // byte.
    if (self->hold.load(std::memory_order_acquire)) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    const uint64_t r = self->m_readPos.load(std::memory_order_relaxed);
    const uint64_t w = self->m_writePos.load(std::memory_order_acquire);
    const int have = static_cast<int>(std::min<uint64_t>(w - r, static_cast<uint64_t>(len)));
    const size_t at = static_cast<size_t>(r) & self->m_mask;
    const int first = std::min(have, static_cast<int>(self->m_ring.size() - at));
    const int vol = self->volume.load(std::memory_order_relaxed);
    const bool mute = self->muted.load(std::memory_order_relaxed);
    MixSamples(stream, self->m_ring.data() + at, first, vol, mute);
    MixSamples(stream + first, self->m_ring.data(), have - first, vol, mute);
    // A ring that runs short is filled up with silence. When it was empty, the byte count stored
    // below is 0 and ptsNow() gives no time.
    if (have < len) std::memset(stream + have, 0, static_cast<size_t>(len - have));
    self->m_lastCallbackBytes.store(have, std::memory_order_relaxed);
    self->m_lastCallbackNs.store(SteadyNowNs(), std::memory_order_relaxed);
    // Stored after the two values above, so a reader that sees this position also sees the time
    // and size that belong to it.
    self->m_readPos.store(r + static_cast<uint64_t>(have), std::memory_order_release);
}

bool AudioOutput::ptsNow(int64_t& ptsUs) const {
    const uint64_t r = m_readPos.load(std::memory_order_acquire);
    const int64_t at = m_lastCallbackNs.load(std::memory_order_relaxed);
    const int last = m_lastCallbackBytes.load(std::memory_order_relaxed);
    if (r <= m_resetPos || last <= 0 || bytesPerSecond() <= 0) return false;
    // The bytes of the last callback start playing once the device has played the buffer
    // before them.
    const int64_t playing = static_cast<int64_t>(r) - last - m_deviceBytes;
    Mark mark{};
    {
        std::lock_guard lock(m_marksMutex);
        if (m_marks.empty()) return false;
        // Drops marks that playing has passed but keeps the last one at or before it, which the
        // time is counted from.
        while (m_marks.size() > 1 && static_cast<int64_t>(m_marks[1].pos) <= playing)
            m_marks.pop_front();
        mark = m_marks.front();
    }
    const int64_t bps = bytesPerSecond();
    // With a mark at byte 8192 for 1000000 µs, playing at 12288 and 192000 bytes a second, this
    // gives 1021333 µs.
    int64_t pts = mark.ptsUs + (playing - static_cast<int64_t>(mark.pos)) * 1000000 / bps;
    const int64_t bufferUs = int64_t{m_deviceBytes} * 1000000 / bps;
    // Moves the clock smoothly between callbacks, but at most two device buffers ahead, so it
    // stops soon after the callbacks do.
    const int64_t since = std::clamp<int64_t>((SteadyNowNs() - at) / 1000, 0, 2 * bufferUs);
    ptsUs = pts + since;
    return true;
}

} // namespace clipmoth::media
