#include "media/PlayerSession.h"

#include "media/PlayerPicture.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

namespace clipmoth::media {

namespace {

using namespace std::chrono_literals;

// The demuxer reads ahead until every stream has this many packets queued, or all of them
// together this many bytes.
constexpr size_t kEnoughVideoPackets = 25;
constexpr size_t kEnoughAudioPackets = 50;
constexpr size_t kMaxPacketBytes = 15 * 1024 * 1024;
constexpr size_t kMaxFrames = 5;
// The video decoder leaves out frames that are no reference while the pictures are this late,
// and decodes every frame again once they are back within the second bound.
constexpr int64_t kSkipAfterLateUs = 80000;
constexpr int64_t kCaughtUpUs = 20000;
// A seek with waiting gives up after this long (a source that stopped delivering).
constexpr auto kSeekWaitLimit = 5s;
// A seek reads at most this many packets on to find the key frame before its time.
constexpr int kMaxReadAheadPackets = 20000;

int interruptCallback(void* opaque) {
    return static_cast<PlayerSession*>(opaque)->aborted.load() ? 1 : 0;
}

int64_t toUs(int64_t ts, AVRational tb) {
    return av_rescale_q(ts, tb, av::kMicroseconds);
}

// Clockwise degrees that turn the stream's pictures upright, a multiple of 90.
int streamRotation(const AVStream* st) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double ccw = av_display_rotation_get(matrix);
    if (std::isnan(ccw)) return 0;
    int deg = static_cast<int>(std::lround(-ccw / 90.0)) * 90;
    deg %= 360;
    if (deg < 0) deg += 360;
    return deg;
}

// The deinterlacing filter of a DVD title asked to play deinterlaced: decoded frames in,
// deinterlaced frames out, one frame late. Set up on the first frame and again when the
// pictures change size or after a seek (the filter holds frames of the old place).
class Deinterlacer {
public:
    explicit Deinterlacer(std::string filters) : m_filters(std::move(filters)) {}

    void reset() { m_graph.reset(); }
    // Gives a frame (null: the end) and calls out with every frame ready. False when the filter
    // cannot be set up; the frame is then left as it is.
    template <typename Out> bool push(AVFrame* in, AVRational timeBase, Out&& out) {
        if (in && (!m_graph || in->width != m_width || in->height != m_height || in->format != m_format) &&
            !setUp(in, timeBase))
            return false;
        if (!m_graph) return true;
        if (in) in->pts = in->best_effort_timestamp; // the filter times by pts
        if (av_buffersrc_add_frame_flags(m_src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
        av::FramePtr ready = av::makeFrame();
        while (av_buffersink_get_frame(m_sink, ready.get()) >= 0) {
            // The filter may count in finer units (half the frame time, for fields).
            if (ready->pts != AV_NOPTS_VALUE)
                ready->pts = av_rescale_q(ready->pts, av_buffersink_get_time_base(m_sink), timeBase);
            ready->best_effort_timestamp = ready->pts;
            out(ready.get());
            av_frame_unref(ready.get());
        }
        if (!in) m_graph.reset();
        return true;
    }

private:
    bool setUp(const AVFrame* f, AVRational tb) {
        m_graph.reset(avfilter_graph_alloc());
        if (!m_graph) return false;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                      f->width, f->height, f->format, tb.num, tb.den, std::max(f->sample_aspect_ratio.num, 0),
                      std::max(f->sample_aspect_ratio.den, 1));
        AVFilterInOut* inputs = nullptr;
        AVFilterInOut* outputs = nullptr;
        bool ok = avfilter_graph_create_filter(&m_src, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                               m_graph.get()) >= 0 &&
                  avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                               nullptr, m_graph.get()) >= 0;
        if (ok) {
            outputs = avfilter_inout_alloc();
            inputs = avfilter_inout_alloc();
            ok = outputs && inputs;
        }
        if (ok) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = m_src;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = m_sink;
            ok =
                avfilter_graph_parse_ptr(m_graph.get(), m_filters.c_str(), &inputs, &outputs, nullptr) >= 0 &&
                avfilter_graph_config(m_graph.get(), nullptr) >= 0;
        }
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (!ok) {
            m_graph.reset();
            return false;
        }
        m_width = f->width;
        m_height = f->height;
        m_format = f->format;
        return true;
    }

    std::string m_filters;
    av::GraphPtr m_graph;
    AVFilterContext* m_src = nullptr;
    AVFilterContext* m_sink = nullptr;
    int m_width = 0, m_height = 0, m_format = -1;
};

} // namespace

PlayerSession::PlayerSession(std::shared_ptr<PlayerShared> s, Dispatcher d, int gen)
    : shared(std::move(s)), dispatcher(std::move(d)), generation(gen) {}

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
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) return false;
        raw->interrupt_callback.callback = &interruptCallback;
        raw->interrupt_callback.opaque = this;
        if (avformat_open_input(&raw, name.c_str(), nullptr, nullptr) < 0) return false; // frees raw
        input.reset(raw);
        if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
    }

    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = AVDISCARD_ALL;
    videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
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
        if (audioCodec &&
            audio.open(audioCodec->sample_rate, std::min(audioCodec->ch_layout.nb_channels, 2))) {
            useAudio = true;
        } else {
            if (audioIndex >= 0) input->streams[audioIndex]->discard = AVDISCARD_ALL;
            audioCodec.reset();
        }
    }
    if (!useAudio) audioIndex = -1;
    // Nothing to show or hear (a sound file on a machine without a sound device): not playable.
    if (videoIndex < 0 && audioIndex < 0) return false;

    startTimeUs = input->start_time == AV_NOPTS_VALUE ? 0 : input->start_time;
    durationUs = input->duration == AV_NOPTS_VALUE ? 0 : input->duration;
    if (videoIndex >= 0) {
        AVStream* st = input->streams[videoIndex];
        videoTimeBase = st->time_base;
        const AVRational rate = av_guess_frame_rate(input.get(), st, nullptr);
        if (rate.num > 0 && rate.den > 0) frameDurationUs = av_rescale(1000000, rate.den, rate.num);
        rotation = streamRotation(st);
    }
    if (audioIndex >= 0) audioTimeBase = input->streams[audioIndex]->time_base;
    return true;
}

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
    audio.setPaused(false);
}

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
            frozenValid = clockNow(now);
            frozenUs = now;
            paused = true;
        } else {
            paused = false;
            if (frozenValid && wallValid) {
                wallBaseUs = frozenUs;
                wallAtNs = SteadyNowNs();
            }
        }
    }
    audio.setPaused(p);
    framesCv.notify_all();
}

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

void PlayerSession::post(std::function<void(PlayerShared&)> call) {
    if (!dispatcher) return;
    dispatcher([sh = shared, gen = generation, call = std::move(call)] {
        if (sh->alive && sh->generation == gen) call(*sh);
    });
}

void PlayerSession::postPosition(int64_t us) {
    shared->position = us;
    if (shared->positionQueued.exchange(true)) return;
    if (!dispatcher) return;
    dispatcher([sh = shared, gen = generation] {
        sh->positionQueued = false;
        if (sh->alive && sh->generation == gen && sh->events.onPosition)
            sh->events.onPosition(sh->position.load());
    });
}

// ---- demultiplexing --------------------------------------------------------------------------

void PlayerSession::demuxLoop() {
    av::PacketPtr pkt = av::makePacket();
    while (!aborted) {
        std::unique_lock lock(mutex);
        if (seekPending) {
            seekPending = false;
            const int64_t target = seekTargetUs;
            const int flags = seekFlags;
            const int64_t id = seekRequested;
            lock.unlock();
            const int64_t ts = target + startTimeUs;
            int ret;
            std::vector<av::PacketPtr> ahead; // read by the seek, queued first
            if ((flags & kSeekAnyFrame) && videoIndex >= 0) {
                ret = seekToKeyFrameBefore(target, id, ahead);
            } else if (flags & kSeekAnyFrame) {
                ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, ts, 0);
                if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, INT64_MAX, 0);
            } else {
                // The key frame at or after the time; past the last one, the one before.
                ret = avformat_seek_file(input.get(), -1, ts, ts, INT64_MAX, 0);
                if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, INT64_MAX, 0);
            }
            lock.lock();
            // A newer request came while this one read ahead: that one is handled instead.
            if (seekPending) continue;
            const int s = serial.load() + 1;
            serial = s;
            videoPackets.clear();
            audioPackets.clear();
            packetBytes = 0;
            demuxEnded = false;
            wallValid = false;
            frozenValid = false;
            // The first packet of the new serial carries where its pictures start.
            serialDropBeforeUs = (flags & kSeekAnyFrame) && ret >= 0 ? target : INT64_MIN;
            for (av::PacketPtr& p : ahead) {
                packetBytes += static_cast<size_t>(p->size);
                auto& queue = p->stream_index == videoIndex ? videoPackets : audioPackets;
                queue.push_back({std::move(p), s, serialDropBeforeUs});
            }
            seekHandled = id;
            seekHandledSerial = s;
            lock.unlock();
            packetsCv.notify_all();
            framesCv.notify_all();
            stateCv.notify_all();
            continue;
        }
        const bool videoEnough = videoIndex < 0 || videoPackets.size() >= kEnoughVideoPackets;
        const bool audioEnough = audioIndex < 0 || audioPackets.size() >= kEnoughAudioPackets;
        if (demuxEnded || packetBytes > kMaxPacketBytes || (videoEnough && audioEnough)) {
            packetsCv.wait_for(lock, 10ms);
            continue;
        }
        lock.unlock();
        const int ret = av_read_frame(input.get(), pkt.get());
        lock.lock();
        if (seekPending) {
            // Read before the seek: of no use any more.
            av_packet_unref(pkt.get());
            continue;
        }
        const int s = serial.load();
        if (ret < 0) {
            if (ret == AVERROR(EAGAIN)) {
                lock.unlock();
                std::this_thread::sleep_for(5ms);
                continue;
            }
            // The end, or a read error: what was read plays out.
            demuxEnded = true;
            if (videoIndex >= 0) videoPackets.push_back({nullptr, s, serialDropBeforeUs});
            if (audioIndex >= 0) audioPackets.push_back({nullptr, s, serialDropBeforeUs});
            lock.unlock();
            packetsCv.notify_all();
            continue;
        }
        std::deque<PacketItem>* queue = nullptr;
        if (pkt->stream_index == videoIndex)
            queue = &videoPackets;
        else if (pkt->stream_index == audioIndex)
            queue = &audioPackets;
        if (!queue) {
            av_packet_unref(pkt.get());
            continue;
        }
        av::PacketPtr item = av::makePacket();
        av_packet_move_ref(item.get(), pkt.get());
        packetBytes += static_cast<size_t>(item->size);
        queue->push_back({std::move(item), s, serialDropBeforeUs});
        lock.unlock();
        packetsCv.notify_all();
    }
}

bool PlayerSession::readToKeyFrame(int64_t targetUs, bool anyTime, int64_t id,
                                   std::vector<av::PacketPtr>& ahead) {
    ahead.clear();
    const AVRational tb = input->streams[videoIndex]->time_base;
    av::PacketPtr pkt = av::makePacket();
    for (int packets = 0; packets < kMaxReadAheadPackets && !aborted; ++packets) {
        if (packets % 64 == 0) {
            std::lock_guard lock(mutex);
            if (seekRequested != id) break; // a newer request: this one is of no use
        }
        const int ret = av_read_frame(input.get(), pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (ret < 0) break;
        if (pkt->stream_index == audioIndex) {
            // Sound from before the time is cut off by its decoder; what follows plays.
            ahead.push_back(av::makePacket());
            av_packet_move_ref(ahead.back().get(), pkt.get());
            continue;
        }
        if (pkt->stream_index != videoIndex) {
            av_packet_unref(pkt.get());
            continue;
        }
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const bool late = !anyTime && ts != AV_NOPTS_VALUE && toUs(ts, tb) - startTimeUs > targetUs;
        if ((pkt->flags & AV_PKT_FLAG_KEY) && !late) {
            ahead.push_back(av::makePacket());
            av_packet_move_ref(ahead.back().get(), pkt.get());
            return true;
        }
        av_packet_unref(pkt.get());
        // A picture after the time came before any key frame: the next key frame is too late.
        if (late) break;
    }
    ahead.clear();
    return false;
}

int PlayerSession::seekToKeyFrameBefore(int64_t targetUs, int64_t id, std::vector<av::PacketPtr>& ahead) {
    auto superseded = [&] {
        std::lock_guard lock(mutex);
        return aborted || seekRequested != id;
    };
    // Where the container has an index the first seek lands on the key frame before the time.
    // Without one (MPEG-TS, MPEG-PS, DVD titles) it lands on any packet near the time, before or
    // after it: the first key frame from there must lie at or before the time, else the search
    // starts again further back (µs).
    int64_t from = targetUs;
    for (const int64_t back :
         {int64_t(0), int64_t(1000000), int64_t(4000000), int64_t(16000000), int64_t(64000000)}) {
        if (back > 0 && from == 0) break;
        from = std::max<int64_t>(0, targetUs - back);
        const int64_t ts = from + startTimeUs;
        int ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, ts, 0);
        if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, ts, INT64_MAX, 0);
        if (ret >= 0 && readToKeyFrame(targetUs, false, id, ahead)) return ret;
        if (superseded()) return -1;
    }
    // From the first byte: its first key frame, whatever its time (the pictures before the time
    // are decoded and left out). A seek to the start time by time lands after the first key frame
    // where that picture is decoded before the pictures shown earlier (B-frames), as in H.264
    // MPEG-TS; formats that cannot seek by bytes seek by time.
    int ret = av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (ret < 0) ret = avformat_seek_file(input.get(), -1, INT64_MIN, startTimeUs, startTimeUs, 0);
    if (ret >= 0) readToKeyFrame(targetUs, true, id, ahead);
    return ret;
}

// ---- video decoding --------------------------------------------------------------------------

bool PlayerSession::pushFrame(VideoItem item) {
    std::unique_lock lock(mutex);
    framesCv.wait(lock,
                  [&] { return aborted || frames.size() < kMaxFrames || item.serial != serial.load(); });
    if (aborted || item.serial != serial.load()) return false;
    frames.push_back(std::move(item));
    lock.unlock();
    framesCv.notify_all();
    return true;
}

void PlayerSession::videoDecodeLoop() {
    if (videoIndex < 0) return;
    av::FramePtr frame = av::makeFrame();
    int mySerial = -1;
    int64_t dropBefore = INT64_MIN;
    int64_t nextPts = 0;
    bool pushedAny = false; // of this serial
    VideoItem skipped;      // the last frame left out before a seek's time
    std::unique_ptr<Deinterlacer> deinterlacer;
    if (dvd && !dvd->videoFilters().empty())
        deinterlacer = std::make_unique<Deinterlacer>(dvd->videoFilters());
    bool stale = false;
    // A decoded (and deinterlaced) frame: timed, then queued for display or left out.
    auto take = [&](AVFrame* f) {
        if (stale) return;
        int64_t pts = f->best_effort_timestamp;
        pts = pts == AV_NOPTS_VALUE ? nextPts : toUs(pts, videoTimeBase) - startTimeUs;
        int64_t dur = frameDurationUs;
        if (f->pkt_duration > 0) dur = toUs(f->pkt_duration, videoTimeBase);
        nextPts = pts + dur;
        if (pts + dur <= dropBefore) {
            // Kept until a later one comes: a seek past the last frame shows the last frame.
            if (!skipped.frame) skipped.frame = av::makeFrame();
            av_frame_unref(skipped.frame.get());
            av_frame_ref(skipped.frame.get(), f);
            skipped.ptsUs = pts;
            skipped.durationUs = dur;
            skipped.serial = mySerial;
            return;
        }
        if (dvd) dvd->burnSubtitles(f, videoTimeBase);
        pushedAny = true;
        VideoItem out;
        out.frame = av::makeFrame();
        av_frame_ref(out.frame.get(), f);
        out.ptsUs = pts;
        out.durationUs = dur;
        out.serial = mySerial;
        stale = !pushFrame(std::move(out));
    };
    while (!aborted) {
        PacketItem item;
        {
            std::unique_lock lock(mutex);
            packetsCv.wait(lock, [&] { return aborted || !videoPackets.empty(); });
            if (aborted) return;
            item = std::move(videoPackets.front());
            videoPackets.pop_front();
            if (item.packet) packetBytes -= static_cast<size_t>(item.packet->size);
        }
        packetsCv.notify_all();
        if (item.serial != mySerial) {
            avcodec_flush_buffers(videoCodec.get());
            if (deinterlacer) deinterlacer->reset();
            mySerial = item.serial;
            dropBefore = item.dropBeforeUs;
            pushedAny = false;
            // How late the old place was says nothing of the new one: no picture up to the
            // time may be left out, the one at the time may depend on it.
            videoLateUs.store(0, std::memory_order_relaxed);
            skipped = VideoItem{};
        }
        if (item.serial != serial.load()) continue;
        // Behind the clock: leave out the frames nothing else is decoded from until caught up.
        const int64_t late = videoLateUs.load(std::memory_order_relaxed);
        if (late > kSkipAfterLateUs)
            videoCodec->skip_frame = AVDISCARD_NONREF;
        else if (late < kCaughtUpUs)
            videoCodec->skip_frame = AVDISCARD_DEFAULT;
        int ret = avcodec_send_packet(videoCodec.get(), item.packet.get());
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF && item.packet)
            continue; // a damaged packet
        stale = false;
        while (!stale) {
            ret = avcodec_receive_frame(videoCodec.get(), frame.get());
            if (ret < 0) break;
            if (!deinterlacer || !deinterlacer->push(frame.get(), videoTimeBase, take)) take(frame.get());
            av_frame_unref(frame.get());
        }
        if (!item.packet && !stale) {
            if (deinterlacer) deinterlacer->push(nullptr, videoTimeBase, take); // the frame it held
            if (!pushedAny && skipped.frame && skipped.serial == mySerial) {
                pushedAny = true;
                pushFrame(std::move(skipped));
                skipped = VideoItem{};
            }
            // Drained: mark the end of the pictures, and make the decoder usable after a seek.
            pushFrame(VideoItem{nullptr, 0, 0, mySerial});
            avcodec_flush_buffers(videoCodec.get());
        }
    }
}

// ---- video timing and display ----------------------------------------------------------------

void PlayerSession::videoTimingLoop() {
    std::unique_lock lock(mutex);
    int64_t lastTickNs = 0;
    while (!aborted) {
        const int s = serial.load();
        if (frames.empty() || videoIndex < 0) {
            const bool videoDone = videoIndex < 0 || videoDoneSerial == s;
            const bool audioDone = !useAudio || audioDoneSerial == s;
            // Not while paused: a source that ends at once would otherwise be sought back and ended
            // again without end.
            if (videoDone && audioDone && !paused && endReportedSerial != s && seekHandledSerial == s &&
                demuxEnded) {
                endReportedSerial = s;
                post([](PlayerShared& sh) {
                    if (sh.events.onState) sh.events.onState(PlayState::psEnd);
                });
            }
            if (videoIndex < 0 && SteadyNowNs() - lastTickNs > 100'000'000) {
                // Without pictures the position follows the sound.
                lastTickNs = SteadyNowNs();
                int64_t now = 0;
                if (clockNow(now))
                    postPosition(std::clamp<int64_t>(now, 0, std::max<int64_t>(durationUs, now)));
            }
            framesCv.wait_for(lock, 10ms);
            continue;
        }
        VideoItem& head = frames.front();
        if (head.serial != s) {
            frames.pop_front();
            framesCv.notify_all();
            continue;
        }
        if (!head.frame) {
            videoDoneSerial = s;
            releaseSound();
            frames.pop_front();
            framesCv.notify_all();
            stateCv.notify_all();
            continue;
        }
        const bool first = shownSerial != s;
        int64_t offset = 0;
        if (!first) {
            if (paused) {
                framesCv.wait_for(lock, 20ms);
                continue;
            }
            int64_t now = 0;
            if (!clockNow(now)) {
                framesCv.wait_for(lock, 5ms);
                continue;
            }
            const int64_t delay = head.ptsUs - now;
            if (delay > 1000) {
                framesCv.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(delay, 10000)));
                continue;
            }
            // Late: when the next picture is due already, this one is skipped.
            if (frames.size() > 1 && frames[1].frame && frames[1].serial == s && now >= frames[1].ptsUs) {
                videoLateUs.store(now - head.ptsUs, std::memory_order_relaxed);
                frames.pop_front();
                framesCv.notify_all();
                ++shared->framesDropped;
                continue;
            }
            offset = std::abs(now - head.ptsUs);
            videoLateUs.store(now - head.ptsUs, std::memory_order_relaxed);
        }
        VideoItem item = std::move(head);
        frames.pop_front();
        lock.unlock();
        framesCv.notify_all();
        if (!first && useAudio && audioDoneSerial != s) {
            int64_t prev = shared->maxAvOffsetUs.load();
            while (offset > prev && !shared->maxAvOffsetUs.compare_exchange_weak(prev, offset)) {
            }
        }
        showPicture(item, first);
        lock.lock();
        if (item.serial == serial.load()) {
            shownSerial = item.serial;
            releaseSound();
            if (first) {
                wallBaseUs = item.ptsUs;
                wallAtNs = SteadyNowNs();
                wallValid = true;
                if (paused) {
                    frozenUs = item.ptsUs;
                    frozenValid = true;
                }
            }
        }
        stateCv.notify_all();
    }
}

void PlayerSession::showPicture(VideoItem& item, bool /*firstOfSerial*/) {
    AVFrame* f = item.frame.get();
    int boxW = shared->displayWidth.load();
    int boxH = shared->displayHeight.load();
    int sarNum = f->sample_aspect_ratio.num;
    int sarDen = f->sample_aspect_ratio.den;
    int pw = 0, ph = 0;
    FitPicture(f->width, f->height, sarNum, sarDen, rotation, boxW, boxH, pw, ph);
    const bool turned = rotation == 90 || rotation == 270;
    const int sw = turned ? ph : pw;
    const int sh = turned ? pw : ph;
    auto picture = std::make_shared<DisplayPicture>();
    picture->ptsUs = item.ptsUs;
    // An HDR picture is shown as the SDR picture a conversion makes of it, mapped at the size
    // it is shown at.
    if (IsHdrFrame(f))
        if (const AVFrame* mapped = displayToneMap.map(f, sw, sh)) f = const_cast<AVFrame*>(mapped);
    displayScaler =
        sws_getCachedContext(displayScaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), sw,
                             sh, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!displayScaler) return;
    Image scaled = Image::blank(sw, sh, 4);
    uint8_t* dst[4] = {scaled.data.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {scaled.stride, 0, 0, 0};
    sws_scale(displayScaler, f->data, f->linesize, 0, f->height, dst, dstStride);
    picture->image = rotation ? RotateImage(scaled, rotation) : std::move(scaled);

    bool wasEmpty;
    {
        std::lock_guard lock(shared->slotMutex);
        wasEmpty = !shared->slot;
        if (!wasEmpty) ++shared->framesReplaced;
        shared->slot = std::move(picture);
        shared->shown = std::move(item.frame);
        shared->shownRotation = rotation;
    }
    ++shared->framesShown;
    postPosition(item.ptsUs);
    if (wasEmpty)
        post([](PlayerShared& sh) {
            if (sh.events.onFrame) sh.events.onFrame();
        });
}

// ---- sound -----------------------------------------------------------------------------------

void PlayerSession::releaseSound() {
    const int s = serial.load();
    if (useAudio && audioSerial == s && (videoIndex < 0 || shownSerial == s || videoDoneSerial == s))
        audio.hold = false;
}

void PlayerSession::audioEnded(int s) {
    std::lock_guard lock(mutex);
    if (serial.load() != s) return;
    // The pictures go on, if any, on the wall clock from where the sound stopped.
    int64_t now = 0;
    const bool known = audio.ptsNow(now);
    audioDoneSerial = s;
    if (known && audioSerial == s) {
        wallBaseUs = now;
        wallAtNs = SteadyNowNs();
        wallValid = true;
        if (paused) {
            frozenUs = now;
            frozenValid = true;
        }
    }
    framesCv.notify_all();
}

void PlayerSession::audioDecodeLoop() {
    if (!useAudio) return;
    av::FramePtr frame = av::makeFrame();
    SwrContext* swr = nullptr;
    std::vector<uint8_t> buffer;
    int mySerial = -1;
    int64_t dropBefore = INT64_MIN;
    int64_t nextPts = 0;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, audio.channels());
    const int frameBytes = audio.channels() * 2;

    // Writes the converted samples, waiting for room; false when a seek or the end came first.
    auto writeAll = [&](const uint8_t* data, size_t bytes, int64_t pts) {
        while (bytes > 0) {
            if (aborted || serial.load() != mySerial) return false;
            const size_t n = audio.write(data, bytes, pts);
            if (n == 0) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            data += n;
            bytes -= n;
            pts += static_cast<int64_t>(n) * 1000000 / audio.bytesPerSecond();
        }
        return true;
    };

    while (!aborted) {
        PacketItem item;
        {
            std::unique_lock lock(mutex);
            packetsCv.wait(lock, [&] { return aborted || !audioPackets.empty(); });
            if (aborted) break;
            item = std::move(audioPackets.front());
            audioPackets.pop_front();
            if (item.packet) packetBytes -= static_cast<size_t>(item.packet->size);
        }
        packetsCv.notify_all();
        if (item.serial != mySerial) {
            avcodec_flush_buffers(audioCodec.get());
            audio.reset();
            audio.hold = true;
            mySerial = item.serial;
            dropBefore = item.dropBeforeUs;
            std::lock_guard lock(mutex);
            audioSerial = mySerial;
            releaseSound();
        }
        if (item.serial != serial.load()) continue;
        int ret = avcodec_send_packet(audioCodec.get(), item.packet.get());
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF && item.packet) continue;
        bool stale = false;
        while (!stale) {
            ret = avcodec_receive_frame(audioCodec.get(), frame.get());
            if (ret < 0) break;
            int64_t pts = frame->best_effort_timestamp;
            pts = pts == AV_NOPTS_VALUE ? nextPts : toUs(pts, audioTimeBase) - startTimeUs;
            const int64_t dur =
                frame->sample_rate > 0 ? int64_t{frame->nb_samples} * 1000000 / frame->sample_rate : 0;
            nextPts = pts + dur;
            if (!swr || frame->sample_rate != audioCodec->sample_rate ||
                frame->format != audioCodec->sample_fmt) {
                swr_free(&swr);
                if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, audio.rate(), &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                        nullptr) < 0 ||
                    swr_init(swr) < 0) {
                    swr_free(&swr);
                    av_frame_unref(frame.get());
                    continue;
                }
                audioCodec->sample_rate = frame->sample_rate;
                audioCodec->sample_fmt = static_cast<AVSampleFormat>(frame->format);
            }
            const int maxOut = swr_get_out_samples(swr, frame->nb_samples);
            buffer.resize(static_cast<size_t>(std::max(maxOut, 0)) * static_cast<size_t>(frameBytes));
            uint8_t* out[1] = {buffer.data()};
            const int got = swr_convert(swr, out, maxOut, const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
            av_frame_unref(frame.get());
            if (got <= 0) continue;
            size_t bytes = static_cast<size_t>(got) * static_cast<size_t>(frameBytes);
            const uint8_t* data = buffer.data();
            if (pts < dropBefore) {
                // A seek to any frame: the sound before the time is cut off.
                const int64_t skip = std::min<int64_t>(static_cast<int64_t>(bytes) / frameBytes,
                                                       (dropBefore - pts) * audio.rate() / 1000000) *
                                     frameBytes;
                data += skip;
                bytes -= static_cast<size_t>(skip);
                pts += skip * 1000000 / audio.bytesPerSecond();
            }
            if (bytes > 0) stale = !writeAll(data, bytes, pts);
        }
        if (!item.packet && !stale) {
            avcodec_flush_buffers(audioCodec.get());
            // Wait for the device to play what is buffered, unless a seek comes first.
            while (!aborted && serial.load() == mySerial && audio.bufferedBytes() > 0) {
                std::unique_lock lock(mutex);
                if (!audioPackets.empty()) break;
                packetsCv.wait_for(lock, 10ms);
            }
            if (!aborted && serial.load() == mySerial) audioEnded(mySerial);
        }
    }
    swr_free(&swr);
    av_channel_layout_uninit(&outLayout);
}

} // namespace clipmoth::media
