// The player's video decoding thread: packets of the current serial in, timed pictures out into
// the short queue the timing thread shows from.
#include "media/PlayerSession.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <cstdio>

namespace clipmoth::media {

namespace {

constexpr size_t kMaxFrames = 5;
// The video decoder leaves out frames that are no reference while the pictures are this late,
// and decodes every frame again once they are back within the second bound.
constexpr int64_t kSkipAfterLateUs = 80000;
constexpr int64_t kCaughtUpUs = 20000;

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
        pts = pts == AV_NOPTS_VALUE ? nextPts : TimeUs(pts, videoTimeBase) - startTimeUs;
        int64_t dur = frameDurationUs;
        if (f->pkt_duration > 0) dur = TimeUs(f->pkt_duration, videoTimeBase);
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
        if (!takePacket(videoPackets, item)) return;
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
} // namespace clipmoth::media
