#pragma once
// The player's sound output: an SDL2 audio device fed from a ring of 16-bit samples, and the
// sound clock read from what the device has taken. Internal to media/.
//
// Threads: open on the thread that probes the source (the player's opener or its owner), close on
// the thread that ends the session, setPaused on the owner's thread (one at a time: the session
// is handed from the opener to the owner through the dispatcher); write/reset/ptsNow on the player's
// audio decoding and video timing threads. SDL's audio thread runs the callback, which only
// copies from the ring (single producer, single consumer, positions in atomics) and stamps the
// time. reset() holds SDL's device lock, so it never runs beside the callback. The pts marks are
// guarded by m_marksMutex, which the callback never takes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace clipmoth::media {

// SDL's audio subsystem for one owner: initialised by the constructor, quit by the destructor.
class AudioSystem {
public:
    AudioSystem();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    bool available() const { return m_ok; }

private:
    bool m_ok = false;
};

class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the default device, paused, for about this rate and channel count (1 or 2);
    // false when there is none. The device's own rate and channels are then read below.
    bool open(int rate, int channels);
    void close();
    bool isOpen() const { return m_device != 0; }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int64_t bytesPerSecond() const { return int64_t{m_rate} * m_channels * 2; }

    void setPaused(bool paused);
    std::atomic<int> volume{80};
    std::atomic<bool> muted{false};
    // While held, the device plays silence and takes nothing: the sound waits for the first
    // picture after an open or a seek, so both start together.
    std::atomic<bool> hold{true};

    // Writer side. Room in the ring, in bytes.
    size_t freeBytes() const;
    size_t bufferedBytes() const;
    // Appends up to bytes (whole samples); returns how many were taken. ptsUs is the time of the
    // first byte.
    size_t write(const uint8_t* data, size_t bytes, int64_t ptsUs);
    // Drops everything buffered and every time mark (a seek).
    void reset();

    // The time of the sound heard now; false while nothing written since the last reset has
    // been taken by the device.
    bool ptsNow(int64_t& ptsUs) const;

private:
    static void callback(void* self, uint8_t* stream, int len);

    uint32_t m_device = 0;
    int m_rate = 0;
    int m_channels = 0;
    int m_deviceBytes = 0; // one device buffer

    std::vector<uint8_t> m_ring;
    size_t m_mask = 0;
    std::atomic<uint64_t> m_writePos{0}; // bytes ever written
    std::atomic<uint64_t> m_readPos{0};  // bytes ever taken by the device
    std::atomic<int64_t> m_lastCallbackNs{0};
    std::atomic<int> m_lastCallbackBytes{0};
    std::atomic<uint64_t> m_resetPos{0}; // read position at the last reset

    struct Mark {
        uint64_t pos;
        int64_t ptsUs;
    };
    mutable std::mutex m_marksMutex;
    mutable std::deque<Mark> m_marks;
};

int64_t SteadyNowNs();

} // namespace clipmoth::media
