// Running a job: read packets, copy or decode them, trim to the input's range, filter, hand the
// frames on at the output's clock (TranscodeTiming.cpp), encode and mux; the inputs of a joined task one
// after another, with timestamps running on.
#include "media/TranscodeLog.h"
#include "media/TranscodePipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace clipmoth::media {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

// The compare call gives 0 for equal, 1 for different and a negative value for an error, so a
// layout that cannot be compared counts as different and sendToGraph builds a new graph.
bool sameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    return av_channel_layout_compare(&a, &b) == 0;
}

} // namespace

// The encoders and the muxer stay open over all the inputs; between two inputs bindSegment only
// renews the decoders and the graphs. Each return before the commit at the end, on an error, a
// stop or a size over the limit, leaves the output uncommitted.
Result<void> TranscodeJob::run(const std::atomic<bool>& stop,
                               const std::function<void(int64_t, int64_t)>& progress) {
    LogCapture capture;
    if (progress) progress(0, m_totalUs);
    m_nextReport = Clock::now() + kProgressInterval;
    // Whatever way the run ends, no stage thread outlives it.
    struct StageGuard {
        TranscodeJob& job;
        // This also runs after a good end, when finish() has already joined the encoder stages, so
        // abortStages() has to cope with stages that are gone or were never started.
        ~StageGuard() { job.abortStages(); }
    } guard{*this};
    if (m_settings.pipelined) {
        startEncoderStages();
        if (m_control.failed()) return m_control.error();
    }
    planSegmentEnd();
    for (size_t seg = 0; seg < m_inputs.size(); ++seg) {
        if (seg > 0) {
            auto r = bindSegment(seg);
            if (!r) return r;
        }
        auto r = m_settings.pipelined ? readSegmentPipelined(stop, progress) : readSegment(stop, progress);
        if (!r) return r;
        r = endSegment();
        if (!r) return r;
        // Looked at once more after the segment is drained, because a stop that comes in during
        // endSegment() must not go on to the next input or to a commit.
        if (stop.load(std::memory_order_relaxed)) return StoppedError();
    }
    auto r = finish();
    if (!r) return r;
    // A file that reads as empty (cut short or damaged after the job was accepted) is a failure,
    // not a finished job with nothing in it.
    // A first pass of libvpx or libaom gives no packets at all, only its statistics.
    if (m_packetsWritten == 0 && m_settings.pass != 1)
        return makeError("Nothing was converted: the input gave no data.");
    if (progress) progress(positionUs(), m_totalUs);
    if (m_settings.maxSizeBytes > 0 && m_settings.pass != 1) {
        // A file over its limit is never kept: the sink removes it when the job goes.
        m_outputBytes = m_sink->size();
        if (m_outputBytes < 0) return makeError("Cannot tell the size of the output file.");
        if (m_outputBytes > m_settings.maxSizeBytes) {
            m_overLimit = true;
            return makeError("The file came out at " + std::to_string(m_outputBytes) +
                             " bytes, over its limit of " + std::to_string(m_settings.maxSizeBytes) +
                             " bytes.");
        }
    }
    return m_sink->commit();
}

// Counts what writePacket handed to the muxer, copied video streams included, without the
// container's own overhead.
int64_t TranscodeJob::videoBytes() const {
    int64_t bytes = 0;
    for (const auto& os : m_out)
        if (os->type == AVMEDIA_TYPE_VIDEO) bytes += os->bytes;
    return bytes;
}

// Compares what the audio encoders were allowed with what they used. At 128000 bit/s and an end at
// 10 s the allowance is 160000 bytes; with 150000 written, 10000 are unspent. Encoders that went
// over their rate count negatively, so the sum can fall below zero. Copied streams and encoders
// without a bit rate have no allowance to compare with and are left out.
int64_t TranscodeJob::audioUnspentBytes() const {
    double unspent = 0;
    for (const auto& os : m_out) {
        if (os->type != AVMEDIA_TYPE_AUDIO || os->copy || !os->enc || os->enc->bit_rate <= 0) continue;
        const double seconds = static_cast<double>(os->endUs.load(std::memory_order_relaxed)) / 1e6;
        unspent += static_cast<double>(os->enc->bit_rate) * seconds / 8.0 - static_cast<double>(os->bytes);
    }
    return static_cast<int64_t>(unspent);
}

// Reads one input on the calling thread until its end, a stop, or the moment no output needs more
// of it. Success here does not mean that all is converted: decoders and graphs may still hold
// frames, which endSegment() brings out.
Result<void> TranscodeJob::readSegment(const std::atomic<bool>& stop,
                                       const std::function<void(int64_t, int64_t)>& progress) {
    AVFormatContext* ic = m_inputs[m_segment]->ctx.get();
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) return StoppedError();
        if (segmentDone()) return {};
        int ret = av_read_frame(ic, m_pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The end of the file, or a read error: what was read is converted, as the ffmpeg
        // program does; but a DVD title that the disc fails to give in full is no success.
        if (ret < 0) {
            // A stop can itself make the read fail, so it is told apart from the end of the file
            // before the input is taken as finished.
            if (stop.load(std::memory_order_relaxed)) return StoppedError();
            if (const std::string damaged = m_inputs[m_segment]->readFailure();
                !damaged.empty() && !m_settings.keepDamaged)
                return makeError(damaged);
            return {};
        }
        const int idx = m_pkt->stream_index;
        // The shift has to come before handlePacket, since both the copy and the decode path
        // compare timestamps with the input's range and add the segment's offset afterwards.
        // Streams that nothing uses have no entry in m_in and stay as they are; handlePacket
        // ignores them.
        if (idx >= 0 && idx < static_cast<int>(m_in.size()) && m_in[idx])
            m_inputs[m_segment]->shift(m_pkt.get(), m_in[idx]->st->time_base);
        auto r = handlePacket(m_pkt.get());
        // Released before the result is looked at, so that the packet is blank for the next read
        // and holds no data after an error.
        av_packet_unref(m_pkt.get());
        if (!r) return r;
        reportProgress(progress);
    }
}

void TranscodeJob::reportProgress(const std::function<void(int64_t, int64_t)>& progress) {
    if (!progress) return;
    const auto now = Clock::now();
    if (now < m_nextReport) return;
    // Counted from now and not from the time that was due, so a long wait is followed by one
    // report and not by a burst of late ones.
    m_nextReport = now + kProgressInterval;
    progress(positionUs(), m_totalUs);
}

// One packet can serve several outputs: it goes to every copy first, then once to the decoder,
// whose frames are shared among the encoders. The copies take their own reference, so the packet
// reaches the decoder unchanged.
Result<void> TranscodeJob::handlePacket(AVPacket* pkt) {
    const int idx = pkt->stream_index;
    if (idx < 0 || idx >= static_cast<int>(m_in.size()) || !m_in[idx]) return {};
    InStream& is = *m_in[idx];
    for (int o : is.copies) {
        auto r = copyPacket(*m_out[o], is, pkt);
        if (!r) return r;
    }
    if (!is.dec || is.done) return {};
    // The video stage's own stream is decoded on its thread.
    if (m_stages && m_stages->video == &is) return {};
    return decodePacket(is, pkt);
}

// The order matters: the decoders' last frames still have to pass through the graphs, so all the
// decoders are drained before any graph is flushed. A null packet starts the draining. Streams
// marked done are past their range and have nothing more to give.
Result<void> TranscodeJob::endSegment() {
    // Drain the decoders and the graphs of this input.
    for (auto& isp : m_in) {
        if (!isp || !isp->dec || isp->done) continue;
        auto r = decodePacket(*isp, nullptr);
        if (!r) return r;
    }
    for (auto& os : m_out) {
        if (os->copy) continue;
        auto r = flushGraph(*os);
        if (!r) return r;
        // The input's last picture is shown to its end before the next input starts.
        if (os->type == AVMEDIA_TYPE_VIDEO) r = videoOut(*os, nullptr);
        if (!r) return r;
    }
    return {};
}

// An output wants no more of this input when it is finished for the whole job, when it has no
// source stream, or when its source has passed the end of its range. A single other output keeps
// the reading going.
bool TranscodeJob::segmentDone() const {
    for (const auto& os : m_out) {
        if (os->finished) continue;
        // Silence follows the other streams.
        if (os->source < 0) continue;
        const InStream* is = m_in[os->source].get();
        if (is && is->done) continue;
        return false;
    }
    return true;
}

// Gives the planned end of the current input on the output's clock: with an offset of 10 s and a
// range of 5 s it is 15 s. It uses m_segment and m_segmentOffsetUs, so bindSegment sets both
// before calling it. With one input, or without a given duration, there is no planned end.
void TranscodeJob::planSegmentEnd() {
    m_segmentEndUs = AV_NOPTS_VALUE;
    const InputPlan& inPlan = m_inputs[m_segment]->plan;
    if (m_inputs.size() > 1 && inPlan.durationUs) m_segmentEndUs = m_segmentOffsetUs + *inPlan.durationUs;
}

// The furthest end among the streams other than subtitles, in microseconds of output time. It
// serves for progress and, in bindSegment, for the join when there is no picture.
int64_t TranscodeJob::positionUs() const {
    int64_t pos = 0;
    for (const auto& os : m_out)
        if (os->type != AVMEDIA_TYPE_SUBTITLE) pos = std::max(pos, os->endUs.load());
    return pos;
}

Result<void> TranscodeJob::bindSegment(size_t segment) {
    // The next input starts where the previous one's picture ended (without a picture, where its
    // longest stream ended): the joined file is as long as its parts. Shorter sound is filled
    // with silence; sound reaching past the picture is cut where the next part's sound begins.
    // A picture that reached its range's end (within a frame: the encoder's clock runs in whole
    // frames) ends exactly there, so that the parts' lengths add up without rounding creeping in.
    int64_t videoEnd = -1;
    int64_t frameUs = 0;
    for (const auto& os : m_out) {
        if (os->type != AVMEDIA_TYPE_VIDEO) continue;
        videoEnd = std::max(videoEnd, os->endUs.load());
        if (os->enc) frameUs = std::max(frameUs, av_rescale_q(1, os->enc->time_base, av::kMicroseconds));
    }
    m_segmentOffsetUs = videoEnd >= 0 ? videoEnd : positionUs();
    // With 25 pictures a second and an encoder time base of 1/25, frameUs is 40000. A planned end
    // of 10000000 and a picture ending at 9980000 then give an offset of exactly 10000000; a
    // picture ending at 9900000 stopped early, and the next input starts there.
    if (m_segmentEndUs != AV_NOPTS_VALUE && videoEnd >= m_segmentEndUs - frameUs)
        m_segmentOffsetUs = m_segmentEndUs;
    for (auto& os : m_out) {
        if (os->type == AVMEDIA_TYPE_AUDIO && !os->copy) {
            auto r = padAudio(*os, m_segmentOffsetUs);
            if (!r) return r;
        }
        os->segmentStarted = false;
        // The old graph was built for the previous input's formats. It can go because endSegment()
        // has flushed it; the new one is built below, once the new decoders are open.
        os->graph.reset();
    }
    m_segment = segment;
    planSegmentEnd();
    auto r = openDecoders(segment);
    if (!r) return r;
    for (auto& osp : m_out) {
        OutStream& os = *osp;
        if (os.copy || os.source < 0) continue;
        const InStream& is = *m_in[os.source];
        const AVCodecContext* dec = is.dec.get();
        const AVCodecParameters* par = is.st->codecpar;
        if (os.type == AVMEDIA_TYPE_VIDEO) {
            // A decoder may not know its format before the first frame; the container's parameters
            // stand in then. Should the guess be wrong, sendToGraph sees the difference on the
            // first frame and builds the graph again.
            int format = dec->pix_fmt != AV_PIX_FMT_NONE ? dec->pix_fmt : par->format;
            // With an input hook the graph is fed by runInputHook and not by the decoder, so the
            // decoder's format does not count here.
            if (m_settings.hooks.input) format = AV_PIX_FMT_BGR24;
            if (format < 0) return makeError("Cannot tell the picture format of the input's video stream.");
            AVRational sar =
                is.st->sample_aspect_ratio.num ? is.st->sample_aspect_ratio : par->sample_aspect_ratio;
            int width = par->width, height = par->height;
            uprightHookPicture(is, width, height, sar);
            r = configureVideoGraph(os, is, format, width, height, sar, true);
        } else {
            int format = dec->sample_fmt != AV_SAMPLE_FMT_NONE ? dec->sample_fmt : par->format;
            int rate = dec->sample_rate > 0 ? dec->sample_rate : par->sample_rate;
            if (format < 0 || rate <= 0)
                return makeError("Cannot tell the sample format of the input's audio stream.");
            r = configureAudioGraph(os, is, format, rate, dec->ch_layout, true);
        }
        if (!r) return r;
    }
    return {};
}

// Sends one packet, or null to drain, and hands on every frame that the decoder gives for it. Only
// errors from handleDecoded are passed up; those of the decoder itself end the turn quietly. Once
// a frame marks the stream as done, the frames still waiting in the decoder are left there.
Result<void> TranscodeJob::decodePacket(InStream& is, AVPacket* pkt) {
    AVCodecContext* dec = is.dec.get();
    for (;;) {
        int ret = avcodec_send_packet(dec, pkt);
        const bool again = ret == AVERROR(EAGAIN);
        // Damaged data is skipped, as the ffmpeg program does; the next packets decode again.
        int received = 0;
        for (;;) {
            int r = avcodec_receive_frame(dec, is.frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF || r < 0) break;
            ++received;
            auto h = handleDecoded(is, is.frame.get(), pkt);
            av_frame_unref(is.frame.get());
            if (!h) return h;
            if (is.done) return {};
        }
        // A decoder that wants its output read first gets the packet again; one that gave nothing
        // back would refuse it for ever, so the packet is dropped.
        if (!again || received == 0) return {};
    }
}

Result<void> TranscodeJob::handleDecoded(InStream& is, AVFrame* frame, AVPacket* pkt) {
    const InputPlan& inPlan = m_inputs[m_segment]->plan;
    if (is.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (!keepPicture(is, frame)) return {};
        if (m_stages && m_stages->video == &is) {
            // Decoded on the stage thread: the filter thread takes it from here.
            av::FramePtr picture = av::makeFrame();
            if (!picture) return makeError("Out of memory.");
            // Moving the reference leaves the decoder's frame empty, ready for the next picture,
            // without copying any pixels. A push that fails means the stages are shutting down,
            // and m_control holds the reason.
            av_frame_move_ref(picture.get(), frame);
            if (!m_stages->pictures.push(std::move(picture))) return m_control.error();
            return {};
        }
        return filterPicture(is, frame);
    }

    // Audio: times in samples, predicted where the stream has none.
    const int sr = frame->sample_rate;
    if (sr <= 0) return {};
    const AVRational srTb{1, sr};
    AVRational tb = is.st->time_base;
    int64_t pts = frame->pts;
    if (pts == AV_NOPTS_VALUE && pkt && pkt->pts != AV_NOPTS_VALUE) pts = pkt->pts;
    // The prediction is already counted in samples, so the time base changes along with it. A
    // stream that never had a timestamp starts at 0.
    if (pts == AV_NOPTS_VALUE) {
        pts = is.audioNextPts != AV_NOPTS_VALUE ? is.audioNextPts : 0;
        tb = srTb;
    }
    // A packet that starts later than the last one's end shows a gap: with a duration of 1024, a
    // step from 0 to 4096 is one. Forgetting the running sample count makes the next rescale take
    // the stream's time as it is, so the gap is kept.
    if (pkt && pkt->duration && is.prevPacketPts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE &&
        pkt->pts - is.prevPacketPts > pkt->duration)
        is.rescaleLast = AV_NOPTS_VALUE;
    if (pkt) is.prevPacketPts = pkt->pts;
    // Coarse timestamps would make the sound jitter. At 48000 Hz with a time base of 1 ms, frames
    // of 1024 samples are stamped 0, 21 and 43, which plainly rescaled gives 0, 1008 and 2064. The
    // running count in rescaleLast turns them into 0, 1024 and 2048.
    frame->pts = av_rescale_delta(tb, pts, srTb, frame->nb_samples, &is.rescaleLast, srTb);
    is.audioNextPts = frame->pts + frame->nb_samples;

    AVFrame* f = frame;
    av::FramePtr cut;
    // The range starts at time zero here. A frame of 1024 samples at -300 loses its first 300 and
    // goes on as 724 samples at 0; one that ends at or before 0 is dropped whole.
    if (inPlan.startUs && f->pts < 0) {
        if (f->pts + f->nb_samples <= 0) return {};
        const int skip = static_cast<int>(-f->pts);
        cut = av::makeFrame();
        if (!cut) return makeError("Out of memory.");
        cut->format = f->format;
        cut->sample_rate = f->sample_rate;
        av_channel_layout_copy(&cut->ch_layout, &f->ch_layout);
        cut->nb_samples = f->nb_samples - skip;
        if (av_frame_get_buffer(cut.get(), 0) < 0) return makeError("Out of memory.");
        av_frame_copy_props(cut.get(), f);
        av_samples_copy(cut->extended_data, f->extended_data, 0, skip, cut->nb_samples,
                        f->ch_layout.nb_channels, static_cast<AVSampleFormat>(f->format));
        // Has to follow av_frame_copy_props, which would otherwise put the uncut frame's timestamp
        // back.
        cut->pts = f->pts + skip;
        f = cut.get();
    }
    // The length counts from the first sample kept, not from zero. At 48000 Hz, one second
    // starting at 480 ends at 48480, so a frame of 1024 samples at 48000 is shortened to 480. The
    // stream is marked done only by a frame that starts at or past the end.
    if (inPlan.durationUs) {
        if (is.firstKeptPts == AV_NOPTS_VALUE) is.firstKeptPts = f->pts;
        const int64_t end = is.firstKeptPts + av_rescale_q(*inPlan.durationUs, av::kMicroseconds, srTb);
        if (f->pts >= end) {
            is.done = true;
            return {};
        }
        if (f->pts + f->nb_samples > end) f->nb_samples = static_cast<int>(end - f->pts);
    }
    for (int o : is.encoders) {
        auto r = sendToGraph(*m_out[o], is, f);
        if (!r) return r;
    }
    return {};
}

// Decides whether a picture lies in the input's range and sets its timestamp and aspect ratio. The
// end counts from the first picture kept: two seconds at a time base of 1/25 keep 50 ticks, and
// the picture 50 ticks after the first ends the stream. A picture without a timestamp cannot be
// placed and is kept.
bool TranscodeJob::keepPicture(InStream& is, AVFrame* frame) {
    const InputPlan& inPlan = m_inputs[m_segment]->plan;
    frame->pts = frame->best_effort_timestamp;
    if (is.st->sample_aspect_ratio.num) frame->sample_aspect_ratio = is.st->sample_aspect_ratio;
    // The input's range: from the start point (accurate seek) for -t.
    if (frame->pts != AV_NOPTS_VALUE) {
        if (inPlan.startUs && frame->pts < 0) return false;
        if (inPlan.durationUs) {
            if (is.firstKeptPts == AV_NOPTS_VALUE) is.firstKeptPts = frame->pts;
            if (frame->pts - is.firstKeptPts >=
                av_rescale_q(*inPlan.durationUs, av::kMicroseconds, is.st->time_base)) {
                is.done = true;
                return false;
            }
        }
    }
    // Done after the range check and before the picture is shared out, so dropped pictures cost
    // nothing and each encoder gets the same result.
    if (m_inputs[m_segment]->dvd) m_inputs[m_segment]->dvd->burnSubtitles(frame, is.st->time_base);
    return true;
}

Result<void> TranscodeJob::filterPicture(InStream& is, AVFrame* frame) {
    AVFrame* f = frame;
    av::FramePtr hooked;
    if (m_settings.hooks.input) {
        // The hook runs once for each picture, however many encoders take the result.
        hooked = runInputHook(is, frame);
        if (!hooked) return makeError("Cannot convert the picture for the video hook.");
        f = hooked.get();
    }
    for (int o : is.encoders) {
        auto r = sendToGraph(*m_out[o], is, f);
        if (!r) return r;
    }
    return {};
}

Result<void> TranscodeJob::sendToGraph(OutStream& os, InStream& is, AVFrame* frame) {
    if (os.finished) return {};
    // A picture or sample format that changed needs a new graph; it keeps the encoder's formats.
    bool reinit;
    if (os.type == AVMEDIA_TYPE_VIDEO)
        reinit = frame->format != os.graph.format || frame->width != os.graph.width ||
                 frame->height != os.graph.height;
    else
        reinit = frame->format != os.graph.format || frame->sample_rate != os.graph.sampleRate ||
                 !sameLayout(frame->ch_layout, os.graph.layout);
    if (reinit || !os.graph.graph || os.graph.flushed) {
        // What the old graph still holds comes before this frame, so it is brought out and passed
        // on before the graph is replaced.
        if (os.graph.graph && !os.graph.flushed) {
            auto r = flushGraph(os);
            if (!r) return r;
        }
        Result<void> r;
        if (os.type == AVMEDIA_TYPE_VIDEO)
            r = configureVideoGraph(os, is, frame->format, frame->width, frame->height,
                                    frame->sample_aspect_ratio, true);
        else
            r = configureAudioGraph(os, is, frame->format, frame->sample_rate, frame->ch_layout, true);
        if (!r) return r;
    }
    // KEEP_REF because the same frame may go to further outputs and is released by the caller;
    // PUSH runs the graph at once, so that pullGraph finds what this frame produced.
    int ret = av_buffersrc_add_frame_flags(os.graph.src, frame,
                                           AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0) return makeError("Error while filtering.", av::errorText(ret));
    return pullGraph(os);
}

Result<void> TranscodeJob::pullGraph(OutStream& os) {
    for (;;) {
        AVFrame* filtered = os.filtered.get();
        int ret = av_buffersink_get_frame_flags(os.graph.sink, filtered, 0);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return {};
        if (ret < 0) return makeError("Error while filtering.", av::errorText(ret));
        auto r = os.type == AVMEDIA_TYPE_VIDEO ? videoOut(os, filtered) : audioOut(os, filtered);
        av_frame_unref(filtered);
        if (!r) return r;
    }
}

Result<void> TranscodeJob::flushGraph(OutStream& os) {
    if (!os.graph.graph || os.graph.flushed) return {};
    // Set before the rest is pulled. It makes a second call harmless, as when finish() follows
    // endSegment(), and tells sendToGraph that this graph takes no more frames.
    os.graph.flushed = true;
    int ret = av_buffersrc_add_frame_flags(os.graph.src, nullptr, 0);
    if (ret < 0) return makeError("Error while filtering.", av::errorText(ret));
    return pullGraph(os);
}

Result<void> TranscodeJob::encode(OutStream& os, AVFrame* frame) {
    if (os.encoder) {
        av::FramePtr item; // null: the flush
        if (frame) {
            // The encoder's thread reads the frame after this call has returned, when the caller
            // may have reused its own. The clone is a new reference to the same data, not a copy
            // of it.
            item.reset(av_frame_clone(frame));
            if (!item) return makeError("Out of memory.");
        }
        if (!os.encoder->frames.push(std::move(item))) return m_control.error();
        return {};
    }
    return encodeNow(os, frame);
}

Result<void> TranscodeJob::encodeNow(OutStream& os, AVFrame* frame) {
    AVCodecContext* enc = os.enc.get();
    int ret = avcodec_send_frame(enc, frame);
    // End of file means the encoder was flushed before; the loop below then sees the same and ends
    // normally.
    if (ret < 0 && ret != AVERROR_EOF) {
        LogCapture capture;
        return makeError(os.type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed." : "Audio encoding failed.",
                         av::errorText(ret));
    }
    // Emptying the encoder after every frame is what lets it accept the next one, since a full
    // encoder would refuse it and the refusal counts as a failure above.
    for (;;) {
        AVPacket* pkt = os.encoded.get();
        ret = avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN)) return {};
        if (ret == AVERROR_EOF) {
            // Some encoders give their whole first pass's statistics only at the end.
            if (!os.stats.active()) return {};
            auto r = os.stats.take(enc);
            if (r) r = os.stats.close();
            return r;
        }
        if (ret < 0)
            return makeError(os.type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed."
                                                           : "Audio encoding failed.",
                             av::errorText(ret));
        pkt->stream_index = os.st->index;
        av_packet_rescale_ts(pkt, enc->time_base, os.st->time_base);
        // Set after the rescale because it is already in the stream's time base: 25 pictures a
        // second at 1/90000 give 3600. At a constant rate the length of a picture is known,
        // whatever the encoder reported.
        if (os.type == AVMEDIA_TYPE_VIDEO && os.frameRate.num &&
            (os.sync == VideoSync::Cfr || os.sync == VideoSync::Vscfr))
            pkt->duration = av_rescale_q(1, av_inv_q(os.frameRate), os.st->time_base);
        auto r = writePacket(os, pkt);
        if (r && os.stats.active()) r = os.stats.take(enc);
        if (!r) return r;
    }
}

Result<void> TranscodeJob::copyPacket(OutStream& os, InStream& is, AVPacket* pkt) {
    if (os.finished || is.done) return {};
    const AVRational tb = is.st->time_base;
    // Decoding time comes first because it rises from packet to packet, while presentation times
    // jump back and forth where pictures are reordered.
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (ts != AV_NOPTS_VALUE) {
        const int64_t tUs = av_rescale_q(ts, tb, av::kMicroseconds);
        const InputPlan& inPlan = m_inputs[m_segment]->plan;
        // Two different ends: the input's range stops this source stream only, and a later input
        // can still add to the output; the job's own length, checked next on the output's clock,
        // finishes the output for good.
        if (inPlan.durationUs && tUs >= *inPlan.durationUs) {
            is.done = true;
            return {};
        }
        if (m_settings.plan.durationUs && tUs + m_segmentOffsetUs >= *m_settings.plan.durationUs) {
            os.finished = true;
            return {};
        }
    }
    // A copy starts on a key frame.
    if (!os.copyStarted && !(pkt->flags & AV_PKT_FLAG_KEY)) return {};
    os.copyStarted = true;
    AVPacket* out = os.encoded.get();
    // A reference of its own, because the times are changed below while the packet may still go to
    // other copies and to the decoder.
    int ret = av_packet_ref(out, pkt);
    if (ret < 0) return makeError("Out of memory.");
    const int64_t offset = av_rescale_q(m_segmentOffsetUs, av::kMicroseconds, tb);
    if (out->pts != AV_NOPTS_VALUE) out->pts += offset;
    if (out->dts != AV_NOPTS_VALUE) out->dts += offset;
    av_packet_rescale_ts(out, tb, os.st->time_base);
    // The byte position belongs to the input file and means nothing in the output.
    out->pos = -1;
    out->stream_index = os.st->index;
    const int64_t t = out->pts != AV_NOPTS_VALUE ? out->pts : out->dts;
    // A copied stream has no encoder to tell how far it got, so its end is noted here; positionUs
    // and bindSegment rely on it.
    if (t != AV_NOPTS_VALUE) os.reach(av_rescale_q(t + out->duration, os.st->time_base, av::kMicroseconds));
    return writePacket(os, out);
}

Result<void> TranscodeJob::writePacket(OutStream& os, AVPacket* pkt) {
    // Copies are written from the reading side and encoded packets from the encoder stages'
    // threads; the muxer, the packet count and the log capture around the write are kept to one at
    // a time.
    std::lock_guard lock(m_muxMutex);
    const AVOutputFormat* ofmt = m_oc->oformat;
    if (!(ofmt->flags & AVFMT_NOTIMESTAMPS)) {
        // Timestamps the muxer would refuse are mended as the program mends them.
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts &&
            os.lastMuxDts != AV_NOPTS_VALUE) {
            const int64_t a = pkt->pts, b = pkt->dts, c = os.lastMuxDts + 1;
            // Takes the middle one of the three: with pts 10, dts 15 and a last dts of 12, c is 13
            // and both times become 13.
            pkt->pts = pkt->dts = a + b + c - std::min({a, b, c}) - std::max({a, b, c});
        }
        if (pkt->dts != AV_NOPTS_VALUE && os.lastMuxDts != AV_NOPTS_VALUE) {
            // Most muxers want each dts above the last, some allow an equal one. After 100, a
            // packet with dts 98 and pts 99 goes out with 101 for both in the strict case and 100
            // in the other.
            const int64_t max = os.lastMuxDts + !(ofmt->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                if (pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    os.lastMuxDts = pkt->dts;
    // Counted before the write, which takes over the packet's data and leaves it blank. That is
    // also why encodeNow and copyPacket can use os.encoded again without releasing it.
    os.bytes += pkt->size;
    LogCapture capture;
    int ret = av_interleaved_write_frame(m_oc.get(), pkt);
    if (ret < 0) return makeError("Error muxing a packet.", capture.text(ret));
    ++m_packetsWritten;
    return {};
}

// Brings out what is still held, from front to back: graphs, last pictures, sound up to the
// picture's end, the audio fifo, then the encoders. Each step can feed the next, so none can be
// moved ahead. Copied streams hold nothing back and are skipped.
Result<void> TranscodeJob::finish() {
    int64_t videoEnd = -1;
    for (auto& osp : m_out) {
        OutStream& os = *osp;
        if (os.copy) continue;
        auto r = flushGraph(os);
        if (!r) return r;
        if (os.type == AVMEDIA_TYPE_VIDEO) {
            if (!os.finished) {
                r = videoOut(os, nullptr);
                if (!r) return r;
            }
            videoEnd = std::max(videoEnd, os.endUs.load());
        }
    }
    if (videoEnd > 0) {
        // Silence, and sound locked to the picture, to the picture's end; DV wants a little
        // more, so that the last picture's share is complete.
        int64_t until = videoEnd;
        if (m_audioLockedToVideo && !std::strcmp(m_oc->oformat->name, "dv")) until += 40000;
        auto r = keepAudioWithVideo(until, true);
        if (!r) return r;
    }
    for (auto& osp : m_out) {
        OutStream& os = *osp;
        if (os.copy) continue;
        if (os.type == AVMEDIA_TYPE_AUDIO) {
            auto r = drainAudioFifo(os, true);
            if (!r) return r;
        }
        // A null frame flushes the encoder, here at once or, with a stage, on its thread after the
        // frames queued before it.
        auto r = encode(os, nullptr);
        if (!r) return r;
    }
    // The encoder threads may still be writing packets; the trailer can only follow when the last
    // of them is done, and an error from a stage has to stop the job before it.
    auto r = joinEncoderStages();
    if (!r) return r;
    LogCapture capture;
    int ret = av_write_trailer(m_oc.get());
    if (ret < 0) return makeError("Error writing the end of the output file.", capture.text(ret));
    return {};
}

} // namespace clipmoth::media
