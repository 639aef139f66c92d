// The player's audio decoding thread: packets of the current serial in, 16-bit samples at the
// device's rate out into the sound output's buffer.
#include "media/PlayerSession.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <chrono>
#include <thread>

namespace clipmoth::media {

using namespace std::chrono_literals;

// Lets the device start taking sound once the audio decoder has entered the current serial and the
// pictures have caught up: there is no video, a picture of this serial has been shown, or the
// video of this serial has ended. The decoding loop calls it with the mutex held.
void PlayerSession::releaseSound() {
    const int s = serial.load();
    if (useAudio && audioSerial == s && (videoIndex < 0 || shownSerial == s || videoDoneSerial == s))
        audio.hold = false;
}

// Hands the clock over from the sound to the wall clock. Setting audioDoneSerial makes clockNow
// stop asking the device, so the wall base is set under the same lock and no reader sees one
// without the other.
void PlayerSession::audioEnded(int s) {
    std::lock_guard lock(mutex);
    // A seek raised the serial while the sound drained; its own packets decide what happens next.
    if (serial.load() != s) return;
    // The pictures go on, if any, on the wall clock from where the sound stopped.
    int64_t now = 0;
    const bool known = audio.ptsNow(now);
    audioDoneSerial = s;
    if (known && audioSerial == s) {
        wallBaseUs = now;
        wallAtNs = SteadyNowNs();
        wallValid = true;
        // While paused, clockNow returns only the frozen time, so that moves to the end of the
        // sound too, and resuming starts the wall clock from there.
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
    Resampler resampler(audio.rate(), audio.channels());
    int mySerial = -1;
    int64_t dropBefore = INT64_MIN;
    int64_t nextPts = 0;
    while (!aborted) {
        PacketItem item;
        if (!takePacket(audioPackets, item)) break;
        if (item.serial != mySerial) {
            // The first packet of a new serial empties the decoder and the ring. The hold is set
            // before this thread writes again, so no new sound plays ahead of its picture.
            // audioSerial changes last, because clockNow trusts ptsNow as soon as it matches and
            // the old time marks must be gone by then.
            avcodec_flush_buffers(audioCodec.get());
            audio.reset();
            audio.hold = true;
            mySerial = item.serial;
            dropBefore = item.dropBeforeUs;
            std::lock_guard lock(mutex);
            audioSerial = mySerial;
            // The new serial's picture may already be on show, so the condition is checked here as
            // well.
            releaseSound();
        }
        // applySeek empties the queues, but a packet taken just before that still arrives here
        // with the old serial.
        if (item.serial != serial.load()) continue;
        // An end marker passes a null packet, which tells the decoder to give out the frames it
        // still holds. Errors on the marker do not skip the rest, so drainSound still runs.
        int ret = avcodec_send_packet(audioCodec.get(), item.packet.get());
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF && item.packet) continue;
        bool stale = false;
        while (!stale) {
            ret = avcodec_receive_frame(audioCodec.get(), frame.get());
            if (ret < 0) break;
            int64_t pts = frame->best_effort_timestamp;
            // A frame without a time follows on from the one before: 1024 samples at 48000 Hz move
            // nextPts on by 21333 µs.
            pts = pts == AV_NOPTS_VALUE ? nextPts : TimeUs(pts, audioTimeBase) - startTimeUs;
            const int64_t dur =
                frame->sample_rate > 0 ? int64_t{frame->nb_samples} * 1000000 / frame->sample_rate : 0;
            nextPts = pts + dur;
            const Resampler::Samples samples = resampler.convert(frame.get(), audioCodec.get());
            av_frame_unref(frame.get());
            // The samples lie in the resampler's buffer and must be written before the next
            // convert. False means abort or a newer serial, so the decoder's remaining frames are
            // left for the next flush.
            if (samples.bytes > 0) stale = !writeSound(samples, pts, dropBefore, mySerial);
        }
        if (!item.packet && !stale) {
            // After giving out its last frame a decoder takes no more packets until it is flushed.
            avcodec_flush_buffers(audioCodec.get());
            drainSound(mySerial);
        }
    }
}

// Cuts off what lies before dropBeforeUs and blocks until the rest is in the ring; false when
// aborted or overtaken by a seek. At 48000 Hz stereo, sound that starts 10000 µs early loses 480
// samples, or 1920 bytes, and its time moves up by the same 10000 µs. A block wholly before the
// time is cut to nothing and counts as written.
bool PlayerSession::writeSound(Resampler::Samples samples, int64_t ptsUs, int64_t dropBeforeUs,
                               int ofSerial) {
    const int frameBytes = audio.channels() * 2;
    const uint8_t* data = samples.data;
    size_t bytes = samples.bytes;
    if (ptsUs < dropBeforeUs) {
        // A seek to any frame: the sound before the time is cut off.
        const int64_t skip = std::min<int64_t>(static_cast<int64_t>(bytes) / frameBytes,
                                               (dropBeforeUs - ptsUs) * audio.rate() / 1000000) *
                             frameBytes;
        data += skip;
        bytes -= static_cast<size_t>(skip);
        ptsUs += skip * 1000000 / audio.bytesPerSecond();
    }
    // Waits for room in the output's buffer.
    while (bytes > 0) {
        // Checked on every round, since a paused or held device takes nothing and the ring could
        // stay full indefinitely.
        if (aborted || serial.load() != ofSerial) return false;
        const size_t n = audio.write(data, bytes, ptsUs);
        if (n == 0) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        data += n;
        bytes -= n;
        ptsUs += static_cast<int64_t>(n) * 1000000 / audio.bytesPerSecond();
    }
    return true;
}

void PlayerSession::drainSound(int ofSerial) {
    // Wait for the device to play what is buffered, unless a seek comes first.
    while (!aborted && serial.load() == ofSerial && audio.bufferedBytes() > 0) {
        std::unique_lock lock(mutex);
        // The demuxer queues nothing after the end marker until a seek, so a waiting packet means
        // a new serial, and the check below then fails.
        if (!audioPackets.empty()) break;
        packetsCv.wait_for(lock, 10ms);
    }
    // The lock taken in the loop is released by now, as audioEnded takes the same mutex.
    if (!aborted && serial.load() == ofSerial) audioEnded(ofSerial);
}

// Only the output side is fixed here; the converter itself is made by the first convert, when the
// input format is known.
Resampler::Resampler(int rate, int channels) : m_rate(rate), m_frameBytes(channels * 2) {
    av_channel_layout_default(&m_layout, channels);
}

Resampler::~Resampler() {
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_layout);
}

// The returned samples point into m_buffer and hold until the next call. The result is empty when
// the converter cannot be made or gives nothing out for this frame.
Resampler::Samples Resampler::convert(AVFrame* frame, AVCodecContext* codec) {
    if (!m_swr || frame->sample_rate != codec->sample_rate || frame->format != codec->sample_fmt) {
        swr_free(&m_swr);
        if (swr_alloc_set_opts2(&m_swr, &m_layout, AV_SAMPLE_FMT_S16, m_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(m_swr) < 0) {
            // With m_swr null again, the next frame tries afresh.
            swr_free(&m_swr);
            return {};
        }
        // The decoder's fields remember what the converter was made for.
        codec->sample_rate = frame->sample_rate;
        codec->sample_fmt = static_cast<AVSampleFormat>(frame->format);
    }
    // An upper bound that includes samples the converter still holds, so the buffer is sized for
    // it and only the count actually converted is returned.
    const int maxOut = swr_get_out_samples(m_swr, frame->nb_samples);
    m_buffer.resize(static_cast<size_t>(std::max(maxOut, 0)) * static_cast<size_t>(m_frameBytes));
    uint8_t* out[1] = {m_buffer.data()};
    const int got =
        swr_convert(m_swr, out, maxOut, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0) return {};
    return {m_buffer.data(), static_cast<size_t>(got) * static_cast<size_t>(m_frameBytes)};
}

} // namespace clipmoth::media
