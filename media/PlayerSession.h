#pragma once
// One open source of the player: the demuxer, the decoders, the queues between them, the clock
// and the four threads that play it. Internal to media/.
//
// Threads: a session is created and opened on the thread that probes the source (the player's
// opener thread, or the owner's for a synchronous open); the owner starts it and aborts it (abort
// may come from any thread); the demultiplexing, video decoding,
// video timing and audio decoding threads share it. Every field below `mutex` is guarded by it,
// apart from the atomics. The demuxer and the codec contexts belong to their one thread each
// once the threads have started. Each thread's loop lives in a file of its own: PlayerDemux.cpp,
// PlayerVideoDecode.cpp, PlayerVideoTiming.cpp, PlayerAudioDecode.cpp.
#include "media/AvHandles.h"
#include "media/DvdSource.h"
#include "media/Player.h"
#include "media/PlayerAudio.h"
#include "media/ToneMap.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libswresample/swresample.h>
}

namespace clipmoth::media {

// What outlives a session: the events, the display slot and the frame shown. Shared with the
// calls queued on the owner's dispatcher.
struct PlayerShared {
    // Owner's thread only.
    bool alive = true;
    PlayerEvents events;
    int generation = 0; // of the open session; a queued call of an older one is dropped

    std::atomic<int> displayWidth{0};
    std::atomic<int> displayHeight{0};
    std::atomic<int64_t> position{0};
    std::atomic<bool> positionQueued{false};

    std::atomic<int64_t> framesShown{0};
    std::atomic<int64_t> framesDropped{0};
    std::atomic<int64_t> framesReplaced{0};
    std::atomic<int64_t> maxAvOffsetUs{0};

    // The display slot and the frame shown (a reference to the decoded frame).
    std::mutex slotMutex;
    std::shared_ptr<const DisplayPicture> slot;
    av::FramePtr shown;
    int shownRotation = 0;
};

// A time in the stream's time base as µs.
inline int64_t TimeUs(int64_t ts, AVRational timeBase) {
    return av_rescale_q(ts, timeBase, av::kMicroseconds);
}

// The audio decoding thread's converter: decoded sound to the output's 16-bit interleaved samples
// at its rate, made again when the decoder's rate or sample format changes.
class Resampler {
public:
    Resampler(int rate, int channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Samples in the converter's buffer, valid until the next convert.
    struct Samples {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
    };
    // The frame's samples converted; none when it cannot be converted. codec's sample rate and
    // format are set to what the converter was made for.
    Samples convert(AVFrame* frame, AVCodecContext* codec);

private:
    int m_rate;
    int m_frameBytes;
    AVChannelLayout m_layout{};
    SwrContext* m_swr = nullptr;
    std::vector<uint8_t> m_buffer;
};

struct PacketItem {
    av::PacketPtr packet; // null: the end of the source
    int serial = 0;
    int64_t dropBeforeUs = INT64_MIN; // frames ending before this time are not shown
};

struct VideoItem {
    av::FramePtr frame; // null: the end of the pictures
    int64_t ptsUs = 0;
    int64_t durationUs = 0;
    int serial = 0;
};

struct PlayerSession {
    PlayerSession(std::shared_ptr<PlayerShared> shared, Dispatcher dispatcher);
    ~PlayerSession(); // aborts and joins

    // Opens the source; false (nothing started) when it cannot be played.
    bool open(const std::string& name, bool audioAvailable);
    void start(int64_t startUs);
    void abort();
    void join();

    // Seek request from the owner; the id to wait for.
    int64_t requestSeek(int64_t us, int flags);
    // Waits until the seek with this id has shown its picture (or ended); false on timeout.
    bool waitSeek(int64_t id);
    void setPaused(bool paused);

    // The clock every picture is timed to; false while it is not known yet. Under mutex.
    bool clockNow(int64_t& us) const;

    // Threads.
    void demuxLoop();
    void videoDecodeLoop();
    void videoTimingLoop();
    void audioDecodeLoop();

    // Helpers of the threads.
    // Waits for the next packet of queue and takes it; false once aborted. Decoding threads.
    bool takePacket(std::deque<PacketItem>& queue, PacketItem& item);
    // Carries out the newest seek request (lock held on entry and on return). Demux thread.
    void applySeek(std::unique_lock<std::mutex>& lock);
    void showPicture(VideoItem& item, bool firstOfSerial);
    void postPosition(int64_t us);
    void post(std::function<void(PlayerShared&)> call);
    bool pushFrame(VideoItem item);
    // Seeks to the key frame at or before the time (µs from the start) and reads it, with the
    // sound read on the way, into ahead; the demuxer's result. Demux thread.
    int seekToKeyFrameBefore(int64_t targetUs, int64_t id, std::vector<av::PacketPtr>& ahead);
    // Reads on to the next key frame of the pictures: one at or before targetUs (any, with
    // anyTime). False when a picture after the time, the end, or a newer seek request comes first.
    bool readToKeyFrame(int64_t targetUs, bool anyTime, int64_t id, std::vector<av::PacketPtr>& ahead);
    // Writes converted sound (cut before dropBeforeUs), waiting for room; false when a seek or
    // the abort came first. Audio decoding thread.
    bool writeSound(Resampler::Samples samples, int64_t ptsUs, int64_t dropBeforeUs, int ofSerial);
    // At the end of the sound: lets the device play what is buffered, then reports the end.
    void drainSound(int ofSerial);
    void audioEnded(int serial);
    // Lets the sound of the current serial play once its first picture is shown. Under mutex.
    void releaseSound();

    std::shared_ptr<PlayerShared> shared;
    Dispatcher dispatcher;
    // Set by the owner when it makes this session the current one, before start.
    int generation = 0;

    // An "opendvd:" title: the demuxer reads through it, so it goes after input (declared first).
    std::unique_ptr<DvdSource> dvd;
    av::InputPtr input;
    int videoIndex = -1;
    int audioIndex = -1;
    av::CodecPtr videoCodec;
    av::CodecPtr audioCodec;
    AVRational videoTimeBase{1, 1};
    AVRational audioTimeBase{1, 1};
    int64_t frameDurationUs = 40000;
    int64_t startTimeUs = 0;
    int64_t durationUs = 0;
    int rotation = 0; // clockwise degrees to turn the picture upright
    AudioOutput audio;
    bool useAudio = false;
    SwsContext* displayScaler = nullptr; // video timing thread
    ToneMapper displayToneMap;           // video timing thread: HDR pictures shown as SDR

    std::atomic<bool> aborted{false};
    std::atomic<int> serial{0};
    std::atomic<int64_t> videoLateUs{0}; // how late the last picture was (timing thread)

    mutable std::mutex mutex;
    std::condition_variable packetsCv; // packets queued or taken
    std::condition_variable framesCv;  // pictures queued or taken, pause changed, a seek
    std::condition_variable stateCv;   // a seek done or shown
    std::deque<PacketItem> videoPackets;
    std::deque<PacketItem> audioPackets;
    size_t packetBytes = 0;
    std::deque<VideoItem> frames;

    bool seekPending = false;
    int64_t seekTargetUs = 0;
    int seekFlags = 0;
    int64_t seekRequested = 0; // ids of seek requests
    int64_t seekHandled = 0;
    int64_t seekHandledSerial = 0;
    bool demuxEnded = false;
    int64_t serialDropBeforeUs = INT64_MIN; // a seek to any frame: where the pictures start

    int shownSerial = -1;
    int videoDoneSerial = -1;
    int audioDoneSerial = -1;
    int audioSerial = -1; // the serial the sound output holds
    int endReportedSerial = -1;

    bool paused = false;
    bool frozenValid = false;
    int64_t frozenUs = 0;
    bool wallValid = false;
    int64_t wallBaseUs = 0;
    int64_t wallAtNs = 0;

    std::thread demuxThread;
    std::thread videoDecodeThread;
    std::thread videoTimingThread;
    std::thread audioDecodeThread;
};

} // namespace clipmoth::media
