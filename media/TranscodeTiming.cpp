// Frames to the encoders on the output's clock: each picture into the slots of the output rate
// (left out or repeated as the muxer's timing asks), the sound cut to the encoder's frame size
// and padded with silence, and the sound kept up with the pictures.
#include "media/TranscodePipeline.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace clipmoth::media {

namespace {

// An empty frame of n samples in the encoder's format; null when out of memory.
av::FramePtr audioFrameFor(const AVCodecContext* enc, int n) {
    av::FramePtr f = av::makeFrame();
    if (!f) return f;
    f->format = enc->sample_fmt;
    f->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
    f->nb_samples = n;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    return f;
}

} // namespace

Result<void> TranscodeJob::videoOut(OutStream& os, AVFrame* next) {
    if (os.finished) return {};
    if (!next) {
        // The end of this input's pictures: the held one is shown to its end.
        if (!os.holding) return {};
        auto r = releaseHeld(os, std::llrint(os.heldEnd), true);
        os.holding = false;
        av_frame_unref(os.held.get());
        if (!r) return r;
        return keepAudioWithVideo(os.endUs, false);
    }

    PictureTime at = timePicture(os, next);
    const double duration = pictureDuration(os, next);
    // A picture without a time follows the one before, as does one whose time does not move on
    // from it (a repeated timestamp, as some MPEG-PS files carry).
    if (!at.known || (os.holding && at.ticks <= os.heldTime))
        at.ticks = os.holding ? os.heldEnd : static_cast<double>(os.syncOpts);
    const int64_t slot = std::llrint(at.ticks);
    // A jump of more than an hour is a broken timestamp, not a gap to fill.
    if (slot - os.syncOpts > int64_t{3600} * 30) return {};

    av::FramePtr hooked;
    if (os.sync == VideoSync::Passthrough) {
        // Every picture as it comes, at its own time.
        if (at.pastEnd) {
            os.finished = true;
            return {};
        }
        auto h = hookPicture(os, next, hooked);
        if (!h) return h.error();
        os.syncOpts = slot;
        auto r = emitPicture(os, *h);
        if (!r) return r.error();
        return keepAudioWithVideo(os.endUs, false);
    }

    // Without frames to fill from, a lone stream's picture starts where its first picture is.
    if (os.sync == VideoSync::Vscfr && os.frameNumber == 0 && !os.holding && slot > os.syncOpts)
        os.syncOpts = slot;
    if (os.holding) {
        auto r = releaseHeld(os, slot, false);
        if (!r) return r;
    }
    if (at.pastEnd || os.finished) {
        os.finished = true;
        os.holding = false;
        av_frame_unref(os.held.get());
        return keepAudioWithVideo(os.endUs, false);
    }
    auto h = hookPicture(os, next, hooked);
    if (!h) return h.error();
    // Held until the next picture says how many slots it fills.
    av_frame_unref(os.held.get());
    av_frame_move_ref(os.held.get(), *h);
    os.holding = true;
    os.heldSlot = slot;
    os.heldTime = at.ticks;
    os.heldEnd = at.ticks + duration;
    return keepAudioWithVideo(os.endUs, false);
}

TranscodeJob::PictureTime TranscodeJob::timePicture(OutStream& os, AVFrame* frame) {
    const AVRational encTb = os.enc->time_base;
    const OutputPlan& plan = m_settings.plan;
    PictureTime at;
    if (frame->pts == AV_NOPTS_VALUE) {
        if (plan.durationUs && os.firstUs == AV_NOPTS_VALUE)
            os.firstUs = av_rescale_q(os.syncOpts, encTb, av::kMicroseconds);
        return at;
    }
    const AVRational filterTb = av_buffersink_get_time_base(os.graph.sink);
    // Output duration (-t), as a trim at the end of the graph would cut.
    const int64_t tUs = av_rescale_q(frame->pts, filterTb, av::kMicroseconds) + m_segmentOffsetUs;
    if (plan.durationUs) {
        if (os.firstUs == AV_NOPTS_VALUE) os.firstUs = tUs;
        at.pastEnd = tUs - os.firstUs >= *plan.durationUs;
    }
    // The picture's time in encoder ticks, with extra precision for the rate decisions.
    AVRational tb = encTb;
    const int extraBits = av_clip(29 - av_log2(static_cast<unsigned>(tb.den)), 0, 16);
    tb.den <<= extraBits;
    const int64_t offsetTicks = av_rescale_q(m_segmentOffsetUs, av::kMicroseconds, tb);
    at.ticks = static_cast<double>(av_rescale_q(frame->pts, filterTb, tb) + offsetTicks);
    at.ticks /= 1 << extraBits;
    // Away from exact midpoints, so rounding does not depend on the arithmetic.
    at.ticks += (at.ticks > 0 ? 1 : at.ticks < 0 ? -1 : 0) * 1.0 / (1 << 17);
    frame->pts =
        av_rescale_q(frame->pts, filterTb, encTb) + av_rescale_q(m_segmentOffsetUs, av::kMicroseconds, encTb);
    at.known = true;
    return at;
}

double TranscodeJob::pictureDuration(const OutStream& os, const AVFrame* frame) const {
    const AVRational encTb = os.enc->time_base;
    // The graph's rate, or the packet's own duration where no filter can have changed the timing.
    double duration = 0;
    const AVRational fr = os.graphFrameRate;
    if (fr.num > 0 && fr.den > 0) duration = 1 / (av_q2d(fr) * av_q2d(encTb));
    if (m_settings.plan.video.filters.empty() && frame->pkt_duration > 0) {
        const long d = std::lrint(frame->pkt_duration * av_q2d(os.sourceTimeBase) / av_q2d(encTb));
        if (d > 0) duration = static_cast<double>(d);
    }
    return duration > 0 ? duration : 1;
}

Result<AVFrame*> TranscodeJob::hookPicture(OutStream& os, AVFrame* frame, av::FramePtr& hooked) {
    if (!m_settings.hooks.output) return frame;
    auto h = runOutputHook(os, frame);
    if (!h) return h.error();
    hooked = std::move(*h);
    return hooked.get();
}

Result<void> TranscodeJob::releaseHeld(OutStream& os, int64_t untilSlot, bool atEnd) {
    AVFrame* held = os.held.get();
    if (os.sync == VideoSync::Vfr) {
        // Each picture once, in the slot its time rounds to (or the next free one); a picture
        // whose slot the next one takes as well gives way to it.
        const int64_t at = std::max(os.syncOpts, os.heldSlot);
        if (at >= untilSlot && !atEnd) return {};
        os.syncOpts = at;
        auto r = emitPicture(os, held);
        if (!r) return r.error();
        return {};
    }
    // Constant rate: the picture fills every slot up to the next picture's; one that lands
    // where the next picture lands too is left out. The last picture of all is kept even when
    // its end rounds into a slot already filled.
    if (atEnd && os.frameNumber == 0) untilSlot = std::max(untilSlot, os.syncOpts + 1);
    while (os.syncOpts < untilSlot) {
        auto r = emitPicture(os, held);
        if (!r) return r.error();
        if (!*r) break;
    }
    return {};
}

Result<bool> TranscodeJob::emitPicture(OutStream& os, AVFrame* frame) {
    AVCodecContext* enc = os.enc.get();
    const AVRational encTb = enc->time_base;
    const OutputPlan& plan = m_settings.plan;
    // A joined input's picture ends with its range: slots past it belong to the next part.
    if (m_segmentEndUs != AV_NOPTS_VALUE &&
        av_compare_ts(os.syncOpts, encTb, m_segmentEndUs, av::kMicroseconds) >= 0)
        return false;
    // Like the program, the encoder's clock is held against -t from time 0.
    if (plan.durationUs && av_compare_ts(os.syncOpts, encTb, *plan.durationUs, av::kMicroseconds) >= 0) {
        os.finished = true;
        return false;
    }
    frame->pts = os.syncOpts;
    frame->quality = enc->global_quality;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    auto r = encode(os, frame);
    if (!r) return r.error();
    ++os.syncOpts;
    ++os.frameNumber;
    os.reach(av_rescale_q(os.syncOpts, encTb, av::kMicroseconds));
    return true;
}

Result<void> TranscodeJob::keepAudioWithVideo(int64_t videoEndUs, bool final) {
    // While converting, sound locked to the picture is filled in only where it is clearly
    // missing (well behind the picture), so that sound stored a little late in the file still
    // finds its place; at the end every such stream reaches the picture's end.
    constexpr int64_t kLagUs = 2000000;
    for (auto& osp : m_out) {
        OutStream& a = *osp;
        if (a.type != AVMEDIA_TYPE_AUDIO || a.copy || !a.enc || a.finished) continue;
        const bool silent = a.source < 0;
        if (!silent && !m_audioLockedToVideo) continue;
        int64_t until = videoEndUs;
        if (!final && !silent) until -= kLagUs;
        if (until <= a.endUs) continue;
        auto r = padAudio(a, until);
        if (!r) return r;
    }
    return {};
}

Result<void> TranscodeJob::audioOut(OutStream& os, AVFrame* frame) {
    if (os.finished) return {};
    AVCodecContext* enc = os.enc.get();
    const AVRational encTb = enc->time_base;
    const OutputPlan& plan = m_settings.plan;
    const int64_t queued = os.fifo ? av_audio_fifo_size(os.fifo) : 0;
    const int64_t expected = os.fifo && queued > 0 ? os.fifoPts + queued : os.audioNext;
    int64_t pts = expected;
    if (frame->pts != AV_NOPTS_VALUE)
        pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(os.graph.sink), encTb) +
              av_rescale_q(m_segmentOffsetUs, av::kMicroseconds, encTb);
    // The first sound of a later joined input waits for its place on the timeline; sound locked
    // to the picture waits for its place anywhere.
    if ((m_audioLockedToVideo || (m_segment > 0 && !os.segmentStarted)) && pts > expected) {
        auto r = padAudio(os, av_rescale_q(pts, encTb, av::kMicroseconds));
        if (!r) return r;
    }
    os.segmentStarted = true;
    av::FramePtr cut;
    if (m_audioLockedToVideo && pts < expected) {
        // Sound already covered (by silence put in while it was missing): only the rest goes on.
        if (pts + frame->nb_samples <= expected) return {};
        const int skip = static_cast<int>(expected - pts);
        cut = av::makeFrame();
        if (!cut) return makeError("Out of memory.");
        cut->format = frame->format;
        cut->sample_rate = frame->sample_rate;
        av_channel_layout_copy(&cut->ch_layout, &frame->ch_layout);
        cut->nb_samples = frame->nb_samples - skip;
        if (av_frame_get_buffer(cut.get(), 0) < 0) return makeError("Out of memory.");
        av_samples_copy(cut->extended_data, frame->extended_data, 0, skip, cut->nb_samples,
                        frame->ch_layout.nb_channels, static_cast<AVSampleFormat>(frame->format));
        frame = cut.get();
        pts = expected;
    }
    if (plan.durationUs) {
        const int64_t tUs = av_rescale_q(pts, encTb, av::kMicroseconds);
        if (os.firstUs == AV_NOPTS_VALUE) os.firstUs = tUs;
        const int64_t end = av_rescale_q(os.firstUs + *plan.durationUs, av::kMicroseconds, encTb);
        if (pts >= end) {
            os.finished = true;
            return drainAudioFifo(os, true);
        }
        if (pts + frame->nb_samples > end) {
            frame->nb_samples = static_cast<int>(end - pts);
            os.finished = true;
        }
    }
    if (!os.fifo) {
        frame->pts = pts;
        auto r = encode(os, frame);
        if (!r) return r;
        os.audioNext = pts + frame->nb_samples;
        os.reach(av_rescale_q(os.audioNext, encTb, av::kMicroseconds));
        return {};
    }
    if (av_audio_fifo_size(os.fifo) == 0) os.fifoPts = pts;
    if (av_audio_fifo_write(os.fifo, reinterpret_cast<void**>(frame->extended_data), frame->nb_samples) <
        frame->nb_samples)
        return makeError("Out of memory.");
    os.reach(av_rescale_q(os.fifoPts + av_audio_fifo_size(os.fifo), encTb, av::kMicroseconds));
    return drainAudioFifo(os, os.finished);
}

Result<void> TranscodeJob::drainAudioFifo(OutStream& os, bool all) {
    if (!os.fifo) return {};
    AVCodecContext* enc = os.enc.get();
    const int frameSize = enc->frame_size;
    while (av_audio_fifo_size(os.fifo) >= frameSize || (all && av_audio_fifo_size(os.fifo) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(os.fifo));
        av::FramePtr f = audioFrameFor(enc, n);
        if (!f) return makeError("Out of memory.");
        if (av_audio_fifo_read(os.fifo, reinterpret_cast<void**>(f->data), n) < n)
            return makeError("Out of memory.");
        f->pts = os.fifoPts;
        os.fifoPts += n;
        os.audioNext = os.fifoPts;
        auto r = encode(os, f.get());
        if (!r) return r;
    }
    return {};
}

Result<void> TranscodeJob::padAudio(OutStream& os, int64_t untilUs) {
    AVCodecContext* enc = os.enc.get();
    const AVRational encTb = enc->time_base;
    const int64_t target = av_rescale_q(untilUs, av::kMicroseconds, encTb);
    const int64_t queued = os.fifo ? av_audio_fifo_size(os.fifo) : 0;
    int64_t end = os.fifo && queued > 0 ? os.fifoPts + queued : os.audioNext;
    while (end < target) {
        const int n =
            static_cast<int>(std::min<int64_t>(target - end, enc->frame_size > 0 ? enc->frame_size : 4096));
        av::FramePtr f = audioFrameFor(enc, n);
        if (!f) return makeError("Out of memory.");
        av_samples_set_silence(f->extended_data, 0, n, enc->ch_layout.nb_channels, enc->sample_fmt);
        if (os.fifo) {
            if (av_audio_fifo_size(os.fifo) == 0) os.fifoPts = end;
            if (av_audio_fifo_write(os.fifo, reinterpret_cast<void**>(f->extended_data), n) < n)
                return makeError("Out of memory.");
            auto r = drainAudioFifo(os, false);
            if (!r) return r;
        } else {
            f->pts = end;
            auto r = encode(os, f.get());
            if (!r) return r;
            os.audioNext = end + n;
        }
        end += n;
        os.reach(av_rescale_q(end, encTb, av::kMicroseconds));
    }
    return {};
}

} // namespace clipmoth::media
