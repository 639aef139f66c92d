/*
 * Opens a source with its decoders and sound device, then runs four threads over it: one reads
 * packets, two decode, and one times the pictures. They share the queues, serials and clock under
 * one mutex and wake each other through condition variables. A seek is only recorded here; the
 * reading thread carries it out and raises the serial, which marks everything older as stale. open
 * must succeed before start, and the destructor stops the threads before anything they use is
 * released. Calls to the owner go through the dispatcher.
 */
#include "media/PlayerSession.h"

#include "media/DvdLocator.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

namespace clipmoth::media {

namespace {

using namespace std::chrono_literals;

// A seek with waiting gives up after this long (a source that stopped delivering).
constexpr auto kSeekWaitLimit = 5s;

// FFmpeg asks this during blocking reads, and a non-zero answer ends them, so abort can free a
// thread stuck on a slow source. It reads only the atomic flag and takes no lock.
int interruptCallback(void* opaque) {
    return static_cast<PlayerSession*>(opaque)->aborted.load() ? 1 : 0;
}

// Clockwise degrees that turn the stream's pictures upright, a multiple of 90.
int streamRotation(const AVStream* st) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double ccw = av_display_rotation_get(matrix);
    if (std::isnan(ccw)) return 0;
    // FFmpeg reports the angle counterclockwise, hence the minus sign: 90 gives -90, which wraps
    // to 270.
    int deg = static_cast<int>(std::lround(-ccw / 90.0)) * 90;
    deg %= 360;
    if (deg < 0) deg += 360;
    return deg;
}

} // namespace

PlayerSession::PlayerSession(std::shared_ptr<PlayerShared> s, Dispatcher d)
    : shared(std::move(s)), dispatcher(std::move(d)) {}

// The threads use the sound output, so they must have ended before it is closed.
PlayerSession::~PlayerSession() {
    abort();
    join();
    audio.close();
    sws_freeContext(displayScaler);
}

bool PlayerSession::open(const std::string& name, bool audioAvailable) {
    if (IsDvdLocator(name)) {
        // A DVD title reads through its source, which has read the stream parameters already.
        const AVIOInterruptCB interrupt{&interruptCallback, this};
        auto opened = DvdSource::open(name, &interrupt, input);
        if (!opened) return false;
        dvd = std::move(*opened);
    } else {
        // Allocated by hand so that the interrupt callback is already in place while the source is
        // being opened.
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) return false;
        raw->interrupt_callback.callback = &interruptCallback;
        raw->interrupt_callback.opaque = this;
        if (avformat_open_input(&raw, name.c_str(), nullptr, nullptr) < 0) return false; // frees raw
        input.reset(raw);
        if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
    }

    // Every stream starts out discarded, and openCodec turns back on the ones whose decoder opens,
    // so the demuxer does not deliver packets nobody takes.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = AVDISCARD_ALL;
    videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // An attached picture is cover art, not a moving picture, so such a file plays as sound only.
    if (videoIndex >= 0 && (input->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        videoIndex = -1;
    audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);

    auto openCodec = [&](int index, bool video) -> av::CodecPtr {
        if (index < 0) return nullptr;
        AVStream* st = input->streams[index];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return nullptr;
        av::CodecPtr ctx(avcodec_alloc_context3(codec));
        if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
        ctx->pkt_timebase = st->time_base;
        if (dvd) dvd->prepareDecoder(ctx.get()); // the title's sound mixed down to its channel count
        if (video) {
            ctx->thread_count = 0; // as many as the machine has
            ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
        st->discard = AVDISCARD_DEFAULT;
        return ctx;
    };
    videoCodec = openCodec(videoIndex, true);
    if (!videoCodec) videoIndex = -1;
    if (audioAvailable) {
        audioCodec = openCodec(audioIndex, false);
        // The device is asked for two channels at most; the resampler later converts the decoder's
        // layout to what the device really has.
        if (audioCodec &&
            audio.open(audioCodec->sample_rate, std::min(audioCodec->ch_layout.nb_channels, 2))) {
            useAudio = true;
        } else {
            if (audioIndex >= 0) input->streams[audioIndex]->discard = AVDISCARD_ALL;
            audioCodec.reset();
        }
    }
    // With the index at -1 the demuxer queues no sound packets and does not wait for that queue to
    // fill.
    if (!useAudio) audioIndex = -1;
    // Nothing to show or hear (a sound file on a machine without a sound device): not playable.
    if (videoIndex < 0 && audioIndex < 0) return false;

    startTimeUs = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    durationUs = input->duration == AV_NOPTS_VALUE ? 0 : input->duration;
    if (videoIndex >= 0) {
        AVStream* st = input->streams[videoIndex];
        videoTimeBase = st->time_base;
        const AVRational rate = av_guess_frame_rate(input.get(), st, nullptr);
        // The duration of one frame: 25 frames per second give 40000 µs, 30000/1001 give 33367.
        if (rate.num > 0 && rate.den > 0) frameDurationUs = av_rescale(1000000, rate.den, rate.num);
        rotation = streamRotation(st);
    }
    if (audioIndex >= 0) audioTimeBase = input->streams[audioIndex]->time_base;
    return true;
}

// A start position is recorded as a seek before the threads exist, so the demuxer applies it
// before reading its first packet.
void PlayerSession::start(int64_t startUs) {
    if (startUs > 0) {
        std::lock_guard lock(mutex);
        seekPending = true;
        seekTargetUs = startUs;
        seekFlags = kSeekAnyFrame;
        ++seekRequested;
    }
    demuxThread = std::thread([this] { demuxLoop(); });
    videoDecodeThread = std::thread([this] { videoDecodeLoop(); });
    videoTimingThread = std::thread([this] { videoTimingLoop(); });
    audioDecodeThread = std::thread([this] { audioDecodeLoop(); });
    // The device was opened paused. It runs from here on but plays silence until releaseSound
    // lifts the hold.
    audio.setPaused(false);
}

// Only signals the threads; join waits for them. The flag is set under the mutex so that a thread
// which has just tested its condition and is about to sleep cannot miss the wake-up. Calling it
// again does no harm.
void PlayerSession::abort() {
    {
        std::lock_guard lock(mutex);
        aborted = true;
    }
    packetsCv.notify_all();
    framesCv.notify_all();
    stateCv.notify_all();
}

void PlayerSession::join() {
    for (std::thread* t : {&demuxThread, &videoDecodeThread, &videoTimingThread, &audioDecodeThread})
        if (t->joinable()) t->join();
}

// Records the request and returns its id for waitSeek. A request not yet carried out is replaced
// by a newer one, so only the latest position is sought. Times below zero become 0.
int64_t PlayerSession::requestSeek(int64_t us, int flags) {
    int64_t id;
    {
        std::lock_guard lock(mutex);
        seekPending = true;
        seekTargetUs = std::max<int64_t>(0, us);
        seekFlags = flags;
        id = ++seekRequested;
    }
    packetsCv.notify_all();
    return id;
}

// Waits until the seek, or a later one, has been applied and its first picture shown or its video
// ended; without video, being applied is enough. Request 3 is also satisfied once request 4 is
// handled. True on abort as well, false only when the time limit passes.
bool PlayerSession::waitSeek(int64_t id) {
    std::unique_lock lock(mutex);
    return stateCv.wait_for(lock, kSeekWaitLimit, [&] {
        if (aborted) return true;
        if (seekHandled < id) return false;
        if (videoIndex < 0) return true;
        return shownSerial >= seekHandledSerial || videoDoneSerial >= seekHandledSerial;
    });
}

void PlayerSession::setPaused(bool p) {
    {
        std::lock_guard lock(mutex);
        if (paused == p) return;
        if (p) {
            int64_t now = 0;
            // The clock must be read before paused is set, because from then on clockNow returns
            // the frozen time.
            frozenValid = clockNow(now);
            frozenUs = now;
            paused = true;
        } else {
            paused = false;
            // The wall clock restarts from the frozen time, so the pause does not count: paused at
            // 5 s for a minute, it goes on from 5 s. A seek during the pause clears both flags,
            // and the old time is then not brought back.
            if (frozenValid && wallValid) {
                wallBaseUs = frozenUs;
                wallAtNs = SteadyNowNs();
            }
        }
    }
    audio.setPaused(p);
    framesCv.notify_all();
}

// The current play time, called with the mutex held; false while it is not known. The frozen time
// comes first, then the sound, then the wall clock. As long as the sound of this serial has not
// ended there is no falling back to the wall clock: the time stays unknown until the device has
// taken new sound.
bool PlayerSession::clockNow(int64_t& us) const {
    if (paused) {
        us = frozenUs;
        return frozenValid;
    }
    const int s = serial.load();
    if (useAudio && audioDoneSerial != s) return audioSerial == s && audio.ptsNow(us);
    if (!wallValid) return false;
    us = wallBaseUs + (SteadyNowNs() - wallAtNs) / 1000;
    return true;
}

// Blocks until a packet arrives and returns false only on abort, even if packets are still queued.
bool PlayerSession::takePacket(std::deque<PacketItem>& queue, PacketItem& item) {
    {
        std::unique_lock lock(mutex);
        packetsCv.wait(lock, [&] { return aborted || !queue.empty(); });
        if (aborted) return false;
        item = std::move(queue.front());
        queue.pop_front();
        // End markers carry no packet and were never counted in packetBytes.
        if (item.packet) packetBytes -= static_cast<size_t>(item.packet->size);
    }
    // Room for the demuxer.
    packetsCv.notify_all();
    return true;
}

// Runs the call through the dispatcher. The shared state and generation are captured by value, so
// the call may run after the session is gone; it is dropped if the owner has ended or moved on to
// another generation.
void PlayerSession::post(std::function<void(PlayerShared&)> call) {
    if (!dispatcher) return;
    dispatcher([sh = shared, gen = generation, call = std::move(call)] {
        if (sh->alive && sh->generation == gen) call(*sh);
    });
}

// Keeps at most one position call queued: if 100, 200 and 300 arrive before it runs, the owner
// gets a single call with 300.
void PlayerSession::postPosition(int64_t us) {
    shared->position = us;
    if (shared->positionQueued.exchange(true)) return;
    if (!dispatcher) return;
    dispatcher([sh = shared, gen = generation] {
        // Cleared before the position is read, so a position stored after that read queues a call
        // of its own. It is cleared for an outdated generation too, or later positions would never
        // be queued.
        sh->positionQueued = false;
        if (sh->alive && sh->generation == gen && sh->events.onPosition)
            sh->events.onPosition(sh->position.load());
    });
}
} // namespace clipmoth::media
