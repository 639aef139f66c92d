#include "media/TranscodeInput.h"

#include "media/TranscodeLog.h"

#include <algorithm>

namespace clipmoth::media {

namespace {
int interruptCallback(void* opaque) {
    const auto* stop = static_cast<const std::atomic<bool>*>(opaque);
    return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
}

// Packets read after a seek while looking for the first key frame of the video stream.
constexpr int kKeyFrameSearchPackets = 4000;

enum class Landing { OnTime, Late, Unknown };

// Seeks to seekTo (AV_TIME_BASE units, the file's own timeline) and tells whether the video stream
// then starts with a key frame at or before target. The file is left somewhere after seekTo.
Landing seekAndCheck(AVFormatContext* ic, int video, int64_t seekTo, int64_t target) {
    if (avformat_seek_file(ic, -1, INT64_MIN, seekTo, seekTo, 0) < 0) return Landing::Unknown;
    av::PacketPtr pkt = av::makePacket();
    if (!pkt) return Landing::Unknown;
    const AVStream* st = ic->streams[video];
    for (int i = 0; i < kKeyFrameSearchPackets; ++i) {
        if (av_read_frame(ic, pkt.get()) < 0) return Landing::Unknown;
        const bool key = pkt->flags & AV_PKT_FLAG_KEY;
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const bool mine = pkt->stream_index == video;
        av_packet_unref(pkt.get());
        if (!mine || !key) continue;
        if (ts == AV_NOPTS_VALUE) return Landing::Unknown;
        return av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q) <= target ? Landing::OnTime : Landing::Late;
    }
    return Landing::Unknown;
}

// The seek point from which decoding reaches a key frame before the start point. Containers
// with a key frame index land on one anyway; MPEG-TS and MPEG-PS seek by bytes and land wherever
// the timestamps say, often after the key frame the pictures at the start need: step back
// until a key frame comes first. The trim after the decoder then drops what lies before the start.
int64_t keyFrameSeekPoint(AVFormatContext* ic, int64_t seekTo, int64_t target) {
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || ic->streams[video]->discard == AVDISCARD_ALL ||
        (ic->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return seekTo;
    const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    int64_t back = AV_TIME_BASE;
    int64_t point = seekTo;
    for (;;) {
        if (seekAndCheck(ic, video, point, target) != Landing::Late) return point;
        if (point <= start) return start;
        point = std::max(start, seekTo - back);
        back *= 2;
        // Beyond a minute back there is no key frame to find; the start of the file serves.
        if (back > 64 * int64_t{AV_TIME_BASE}) return start;
    }
}
} // namespace

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& fileName, const InputPlan& plan,
                                                   const std::atomic<bool>* stop) {
    LogCapture capture;
    auto in = std::make_unique<InputFile>();
    in->fileName = fileName;
    in->plan = plan;

    const AVIOInterruptCB interrupt{&interruptCallback, const_cast<std::atomic<bool>*>(stop)};
    if (IsDvdLocator(fileName)) {
        auto dvd = DvdSource::open(fileName, &interrupt, in->ctx);
        if (!dvd) return dvd.error();
        in->dvd = std::move(*dvd);
    } else {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) return makeError("Out of memory.");
        raw->interrupt_callback = interrupt;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "scan_all_pmts", "1", 0);
        int ret = avformat_open_input(&raw, fileName.c_str(), nullptr, &opts);
        av_dict_free(&opts);
        if (ret < 0) return makeError("Cannot open '" + fileName + "'.", capture.text(ret));
        in->ctx.reset(raw);
        ret = avformat_find_stream_info(raw, nullptr);
        if (ret < 0) return makeError("Cannot read the streams of '" + fileName + "'.", capture.text(ret));
    }
    AVFormatContext* ic = in->ctx.get();

    in->resetDiscards();

    // The start point is counted from the file's own start time.
    int64_t timestamp = plan.startUs.value_or(0);
    if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
    // A start of 0 reads from the beginning: a seek there can only lose pictures, and in files
    // without an index (FLV) it lands on a later key frame.
    if (plan.startUs && *plan.startUs > 0) {
        int64_t seekTo = timestamp;
        // Formats that seek by decoding time land late on streams with B-frames: seek a little earlier.
        if (!(ic->iformat->flags & AVFMT_SEEK_TO_PTS)) {
            for (unsigned i = 0; i < ic->nb_streams; ++i) {
                if (ic->streams[i]->codecpar->video_delay) {
                    seekTo -= 3 * AV_TIME_BASE / 23;
                    break;
                }
            }
        }
        seekTo = keyFrameSeekPoint(ic, seekTo, timestamp);
        // A failed seek leaves the file at its start; the accurate trim still finds the start point.
        avformat_seek_file(ic, -1, INT64_MIN, seekTo, seekTo, 0);
    }
    in->tsOffsetUs = -timestamp;

    if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0) {
        in->lengthUs = ic->duration - plan.startUs.value_or(0);
        if (in->lengthUs < 0) in->lengthUs = 0;
    }
    if (plan.durationUs)
        in->lengthUs = in->lengthUs > 0 ? std::min(in->lengthUs, *plan.durationUs) : *plan.durationUs;
    return in;
}

void InputFile::resetDiscards() {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        const bool off = (plan.noVideo && type == AVMEDIA_TYPE_VIDEO) ||
                         (plan.noAudio && type == AVMEDIA_TYPE_AUDIO) ||
                         (plan.noSubtitle && type == AVMEDIA_TYPE_SUBTITLE);
        st->discard = off ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    }
}

void InputFile::setStopFlag(const std::atomic<bool>* stop) {
    ctx->interrupt_callback.callback = &interruptCallback;
    ctx->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
}

bool InputFile::hasUsable(AVMediaType type) const {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == type && usable(st)) {
            if (type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
            return true;
        }
    }
    return false;
}

} // namespace clipmoth::media
