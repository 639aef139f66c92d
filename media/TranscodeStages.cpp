// The stage threads of a pipelined run. Every stage hands its work to the next through a bounded
// queue and ends on a null item (the end of its input) or a closed queue (a failure or a stop).
// The pictures and packets each stage passes on are the same, in the same order, as the job's
// own thread would make them alone: only the threads differ.
#include "media/TranscodeLog.h"
#include "media/TranscodePipeline.h"

#include <chrono>
#include <system_error>

namespace clipmoth::media {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

} // namespace

template <typename F> std::thread TranscodeJob::startStage(F body) {
    try {
        return std::thread([this, body = std::move(body)]() mutable {
            if (m_settings.stageThread) m_settings.stageThread(true);
            LogCapture capture;
            body();
            if (m_settings.stageThread) m_settings.stageThread(false);
        });
    } catch (const std::system_error& e) {
        // Out of threads: the stages that did start end through their closed queues.
        failStage(makeError("Cannot start a thread of the job.", e.what()));
        return {};
    }
}

void TranscodeJob::failStage(Error error) {
    m_control.fail(std::move(error));
    closeQueues();
}

void TranscodeJob::closeQueues() {
    std::lock_guard lock(m_stagesMutex);
    if (m_stages) {
        m_stages->packets.close();
        m_stages->videoPackets.close();
        m_stages->pictures.close();
    }
    for (auto& os : m_out)
        if (os->encoder) os->encoder->frames.close();
}

void TranscodeJob::abortStages() {
    closeQueues();
    (void)joinSegmentStages();
    (void)joinEncoderStages();
}

void TranscodeJob::startEncoderStages() {
    for (auto& osp : m_out) {
        OutStream& os = *osp;
        if (os.type != AVMEDIA_TYPE_VIDEO || os.copy || !os.enc) continue;
        os.encoder = std::make_unique<EncoderStage>();
        os.encoder->thread = startStage([this, &os] { encoderMain(os); });
    }
}

Result<void> TranscodeJob::joinEncoderStages() {
    for (auto& os : m_out) {
        if (!os->encoder) continue;
        if (os->encoder->thread.joinable()) os->encoder->thread.join();
    }
    {
        std::lock_guard lock(m_stagesMutex);
        for (auto& os : m_out)
            os->encoder.reset();
    }
    if (m_control.failed()) return m_control.error();
    return {};
}

void TranscodeJob::encoderMain(OutStream& os) {
    for (;;) {
        auto item = os.encoder->frames.pop();
        if (!item) return; // closed: the run is ending
        AVFrame* frame = item->get();
        auto r = encodeNow(os, frame);
        if (!r) {
            failStage(r.error());
            return;
        }
        if (!frame) return; // flushed
    }
}

void TranscodeJob::startSegmentStages(const std::atomic<bool>& stop) {
    {
        auto stages = std::make_unique<SegmentStages>();
        std::lock_guard lock(m_stagesMutex);
        m_stages = std::move(stages);
    }
    SegmentStages& st = *m_stages;
    // The picture gets threads of its own unless sound is placed against its clock as it goes,
    // which needs both on one thread; one decoded video stream at most.
    if (!m_audioLockedToVideo) {
        for (auto& isp : m_in) {
            if (!isp || !isp->dec || isp->encoders.empty() ||
                isp->st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            if (st.video) {
                st.video = nullptr;
                break;
            }
            st.video = isp.get();
        }
    }
    st.demux = startStage([this, &stop] { demuxMain(stop); });
    if (st.video) {
        st.decode = startStage([this] { videoDecodeMain(); });
        st.filter = startStage([this] { videoFilterMain(); });
    }
}

Result<void> TranscodeJob::joinSegmentStages() {
    if (!m_stages) return {};
    for (std::thread* t : {&m_stages->demux, &m_stages->decode, &m_stages->filter})
        if (t->joinable()) t->join();
    // Left for the drain on this thread: the decoder's last pictures go straight to the graph.
    {
        std::lock_guard lock(m_stagesMutex);
        m_stages.reset();
    }
    if (m_control.failed()) return m_control.error();
    return {};
}

Result<void> TranscodeJob::readSegmentPipelined(const std::atomic<bool>& stop,
                                                const std::function<void(int64_t, int64_t)>& progress) {
    startSegmentStages(stop);
    SegmentStages& st = *m_stages;
    for (;;) {
        // On a stop the run's guard closes the queues and joins every stage.
        if (stop.load(std::memory_order_relaxed)) return StoppedError();
        if (m_control.failed()) {
            closeQueues();
            break;
        }
        av::PacketPtr pkt;
        const auto wait = st.packets.popFor(kPollInterval, pkt);
        if (wait == StageQueue<av::PacketPtr>::Wait::Closed) break;
        if (wait == StageQueue<av::PacketPtr>::Wait::Item) {
            if (!pkt) break; // the input's end
            auto r = handlePacket(pkt.get());
            if (!r) {
                failStage(r.error());
                break;
            }
        }
        reportProgress(progress);
    }
    if (stop.load(std::memory_order_relaxed)) return StoppedError();
    return joinSegmentStages();
}

void TranscodeJob::demuxMain(const std::atomic<bool>& stop) {
    SegmentStages& st = *m_stages;
    const InputFile& in = *m_inputs[m_segment];
    AVFormatContext* ic = in.ctx.get();
    for (;;) {
        if (stop.load(std::memory_order_relaxed) || m_control.failed()) return;
        if (segmentDone()) break;
        av::PacketPtr pkt = av::makePacket();
        if (!pkt) {
            failStage(makeError("Out of memory."));
            return;
        }
        int ret = av_read_frame(ic, pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The end of the file, or a read error: what was read is converted, as the ffmpeg
        // program does; but a DVD title that the disc fails to give in full is no success.
        if (ret < 0) {
            if (const std::string damaged = in.readFailure(); !damaged.empty() && !m_settings.keepDamaged) {
                failStage(makeError(damaged));
                return;
            }
            break;
        }
        const int idx = pkt->stream_index;
        if (idx < 0 || idx >= static_cast<int>(m_in.size()) || !m_in[idx]) continue;
        InStream& is = *m_in[idx];
        in.shift(pkt.get(), is.st->time_base);
        if (&is == st.video) {
            if (!is.copies.empty()) {
                av::PacketPtr copy(av_packet_clone(pkt.get()));
                if (!copy) {
                    failStage(makeError("Out of memory."));
                    return;
                }
                if (!st.packets.push(std::move(copy))) return;
            }
            if (!is.done && !st.videoPackets.push(std::move(pkt))) return;
        } else if (!st.packets.push(std::move(pkt))) {
            return;
        }
    }
    if (st.video && !st.videoPackets.push(nullptr)) return;
    st.packets.push(nullptr);
}

void TranscodeJob::videoDecodeMain() {
    SegmentStages& st = *m_stages;
    InStream& is = *st.video;
    for (;;) {
        auto item = st.videoPackets.pop();
        if (!item) return;
        if (!*item) break;
        if (is.done) continue;
        auto r = decodePacket(is, item->get());
        if (!r) {
            failStage(r.error());
            return;
        }
    }
    st.pictures.push(nullptr);
}

void TranscodeJob::videoFilterMain() {
    SegmentStages& st = *m_stages;
    for (;;) {
        auto item = st.pictures.pop();
        if (!item || !*item) return;
        auto r = filterPicture(*st.video, item->get());
        if (!r) {
            failStage(r.error());
            return;
        }
    }
}

} // namespace clipmoth::media
