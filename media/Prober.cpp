#include "media/Prober.h"

#include "common/FitInBox.h"
#include "media/AvHandles.h"
#include "media/DvdSource.h"
#include "media/Libraries.h"
#include "media/Orientation.h"
#include "media/ToneMap.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace clipmoth::media {

namespace {

using Clock = std::chrono::steady_clock;

// Limits that keep a damaged or hostile file from hanging the caller: wall time for opening and for
// one request, and packets read while looking for one picture.
constexpr auto kOpenTimeLimit = std::chrono::seconds(30);
constexpr auto kRequestTimeLimit = std::chrono::seconds(10);
constexpr int kMaxPacketsPerPicture = 20000;

std::string errorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

int64_t toUs(int64_t ts, AVRational tb) {
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, tb, AVRational{1, 1000000});
}

// "hh:mm:ss.mmm", hours not wrapped, milliseconds rounded to the nearest.
std::string clockText(int64_t us) {
    if (us < 0) us = 0;
    const int64_t ms = (us + 500) / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, ms / 3600000,
                  (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
    return buf;
}

std::string sizeWithUnit(int64_t bytes) {
    char buf[64];
    if (bytes < 0) return "N/A";
    if (bytes < 1024) {
        std::snprintf(buf, sizeof buf, "%" PRId64 " Bytes", bytes);
    } else if (bytes < 1024 * 1024) {
        std::snprintf(buf, sizeof buf, "%.2f KB", static_cast<double>(bytes) / 1024.0);
    } else if (bytes < int64_t{1024} * 1024 * 1024) {
        std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else {
        std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    }
    return buf;
}

const char* kindName(AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return "Video";
    case AVMEDIA_TYPE_AUDIO:
        return "Audio";
    case AVMEDIA_TYPE_SUBTITLE:
        return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
        return "Attachment";
    default:
        return "Data";
    }
}

bool isPlainPath(const std::string& name) {
    // A name with a protocol prefix ("file:", "opendvd:") is not checked against the file system here.
    const auto colon = name.find(':');
    const auto slash = name.find('/');
    return colon == std::string::npos || (slash != std::string::npos && slash < colon);
}

} // namespace

struct Prober::Impl {
    std::unique_ptr<DvdSource> dvd; // an "opendvd:" title; declared first so it outlives fmt
    av::InputPtr fmt;
    av::CodecPtr decoder;
    av::FramePtr frame{av_frame_alloc()};
    av::FramePtr scratch{av_frame_alloc()};
    av::PacketPtr packet{av_packet_alloc()};
    mutable av::SwsPtr sws;
    mutable ToneMapper toneMap; // HDR pictures copied as the SDR picture a conversion makes

    std::string fileName;
    const AVInputFormat* forced = nullptr; // the demuxer chosen by us rather than by probing
    int64_t statSize = -1;                 // bytes, for demuxers that open the file themselves
    std::vector<VideoStreamInfo> video;
    std::vector<AudioStreamInfo> audio;
    int subtitles = 0;
    int videoIndex = -1;     // stream index of the default video stream
    Orientation orientation; // of the default video stream
    int audioIndex = -1;
    int64_t duration = 0;
    int64_t startTime = 0; // µs, subtracted from every time we report
    int64_t size = 0;
    int64_t bitRate = 0;
    double stream0Aspect = -1;
    std::string info;
    Error dvdError; // why an "opendvd:" name did not open

    bool havePicture = false;
    bool draining = false; // the decoder was sent its flush packet
    bool eof = false;
    int64_t position = 0;
    // The key frame a seek found, read ahead: the next packet the decoder gets.
    av::PacketPtr pending{av_packet_alloc()};
    bool hasPending = false;
    // Pictures before the key frame a seek found (leading pictures of an open group, which need
    // the group before) are not shown; µs, AV_NOPTS_VALUE for none.
    int64_t dropBeforeUs = AV_NOPTS_VALUE;

    Clock::time_point deadline{};

    static int interrupt(void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        return self->deadline != Clock::time_point{} && Clock::now() > self->deadline ? 1 : 0;
    }

    void reset() {
        sws.reset();
        decoder.reset();
        fmt.reset();
        dvd.reset();
        fileName.clear();
        forced = nullptr;
        statSize = -1;
        video.clear();
        audio.clear();
        subtitles = 0;
        videoIndex = audioIndex = -1;
        orientation = {};
        duration = startTime = size = bitRate = 0;
        stream0Aspect = -1;
        info.clear();
        dvdError = {};
        havePicture = draining = eof = false;
        position = 0;
        if (frame) av_frame_unref(frame.get());
        if (packet) av_packet_unref(packet.get());
        if (pending) av_packet_unref(pending.get());
        hasPending = false;
        dropBeforeUs = AV_NOPTS_VALUE;
    }

    int openInput(const std::string& fileName, const AVInputFormat* forced);
    void describeStreams();
    int64_t scanLength();
    void buildInfoText();
    void openDecoder();
    bool receive();
    // The demuxer's own seek to a time; false when it failed and the file was opened again.
    bool demuxerSeek(int64_t us);
    // Forgets what the decoder and the read-ahead hold, for reading from a new place.
    void restartDecoding();
    // Reads on to the next key frame of the video stream and keeps it for the decoder: one at or
    // before targetUs (any, with anyTime). False when a picture after the time, or the end, comes
    // first.
    bool findKeyFrame(int64_t targetUs, bool anyTime);
};

// The length of a file whose container states none (raw elementary streams: .h264, .m4v, .mpv):
// its packets are read, not decoded, to the end or the open time limit; a scan cut short is
// extrapolated by the share of the file it read. µs, 0 when nothing tells.
int64_t Prober::Impl::scanLength() {
    AVFormatContext* f = fmt.get();
    av::PacketPtr pkt(av_packet_alloc());
    if (!pkt) return 0;
    int64_t end = 0;    // µs, the latest packet end seen
    int64_t frames = 0; // packets of the default video stream
    bool complete = false;
    for (;;) {
        const int ret = av_read_frame(f, pkt.get());
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret < 0) {
            complete = ret == AVERROR_EOF;
            break;
        }
        const AVStream* st = f->streams[pkt->stream_index];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE)
            end = std::max(end, toUs(ts + std::max<int64_t>(pkt->duration, 0), st->time_base) - startTime);
        if (pkt->stream_index == videoIndex) ++frames;
        av_packet_unref(pkt.get());
    }
    if (videoIndex >= 0) {
        const AVStream* st = f->streams[videoIndex];
        AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (fr.num > 0 && fr.den > 0)
            end = std::max(end, av_rescale(frames, int64_t{1000000} * fr.den, fr.num));
    }
    const int64_t read = f->pb ? avio_tell(f->pb) : 0;
    if (!complete && read > 0 && statSize > read)
        end = static_cast<int64_t>(static_cast<double>(end) * static_cast<double>(statSize) / read);
    return end;
}

// Opens the container and reads its stream parameters; fmt holds it on success.
int Prober::Impl::openInput(const std::string& fileName, const AVInputFormat* forced) {
    if (IsDvdLocator(fileName)) {
        fmt.reset();
        const AVIOInterruptCB interrupt{&Impl::interrupt, this};
        auto opened = DvdSource::open(fileName, &interrupt, fmt);
        if (!opened) {
            dvdError = opened.error();
            return AVERROR_INVALIDDATA;
        }
        dvd = std::move(*opened);
        return 0;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return AVERROR(ENOMEM);
    raw->interrupt_callback.callback = &Impl::interrupt;
    raw->interrupt_callback.opaque = this;
    // Local files only: a playlist inside a file must not make the prober fetch anything.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file,crypto,data", 0);
    if (forced) av_dict_set(&opts, "pattern_type", "none", 0); // the name is literal, never a pattern
    const int ret = avformat_open_input(&raw, fileName.c_str(), forced, &opts);
    std::unique_ptr<AVDictionary, av::DictFreer> unusedOptions(opts);
    if (ret < 0) return ret; // avformat_open_input freed the context
    fmt.reset(raw);
    return avformat_find_stream_info(raw, nullptr);
}

void Prober::Impl::describeStreams() {
    AVFormatContext* f = fmt.get();
    videoIndex = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIndex = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        AVStream* st = f->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const int64_t streamUs = st->duration != AV_NOPTS_VALUE ? toUs(st->duration, st->time_base) : 0;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            VideoStreamInfo v;
            v.index = static_cast<int>(i);
            v.durationUs = streamUs;
            v.codecName = avcodec_get_name(par->codec_id);
            v.bitRate = par->bit_rate;
            AVRational fr = st->avg_frame_rate;
            if (fr.num <= 0 || fr.den <= 0) fr = st->r_frame_rate;
            if (fr.num > 0 && fr.den > 0) {
                v.frameRateNum = fr.num;
                v.frameRateDen = fr.den;
            }
            if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0) {
                v.nominalRateNum = st->r_frame_rate.num;
                v.nominalRateDen = st->r_frame_rate.den;
            }
            v.width = par->width;
            v.height = par->height;
            const AVRational sar = av_guess_sample_aspect_ratio(f, st, nullptr);
            if (sar.num > 0 && sar.den > 0 && par->width > 0 && par->height > 0)
                v.displayAspect =
                    static_cast<double>(par->width) * sar.num / (static_cast<double>(par->height) * sar.den);
            else
                v.displayAspect = 0;
            if (par->color_trc != AVCOL_TRC_UNSPECIFIED)
                if (const char* trc = av_color_transfer_name(par->color_trc)) v.colorTransfer = trc;
            if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par->format)))
                v.bitDepth = d->comp[0].depth;
            const Orientation o = OrientationOf(st);
            if (o.transpose) {
                v.turned = true;
                std::swap(v.width, v.height);
                if (v.displayAspect > 0) v.displayAspect = 1 / v.displayAspect;
            }
            if (static_cast<int>(i) == videoIndex) orientation = o;
            if (i == 0) stream0Aspect = v.displayAspect;
            video.push_back(std::move(v));
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            AudioStreamInfo a;
            a.index = static_cast<int>(i);
            a.durationUs = streamUs;
            a.codecName = avcodec_get_name(par->codec_id);
            a.bitRate = par->bit_rate;
            a.sampleRate = par->sample_rate;
            a.channels = par->ch_layout.nb_channels;
            audio.push_back(std::move(a));
        } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            ++subtitles;
        }
    }
    // A cover picture is not a video stream; never decode it as one.
    if (videoIndex >= 0 && (f->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        videoIndex = video.empty() ? -1 : video.front().index;
        orientation = videoIndex >= 0 ? OrientationOf(f->streams[videoIndex]) : Orientation{};
    }

    startTime = f->start_time != AV_NOPTS_VALUE ? f->start_time : 0;
    duration = f->duration != AV_NOPTS_VALUE && f->duration > 0 ? f->duration : 0;
    if (duration == 0) {
        for (const auto& v : video)
            duration = std::max(duration, v.durationUs);
        for (const auto& a : audio)
            duration = std::max(duration, a.durationUs);
    }
    size = f->pb ? avio_size(f->pb) : -1;
    if (size < 0) size = statSize;
    if (size < 0) size = 0;
    bitRate = f->bit_rate > 0 ? f->bit_rate : 0;
}

void Prober::Impl::buildInfoText() {
    AVFormatContext* f = fmt.get();
    std::string s;
    char buf[512];
    s += "File Size: " + sizeWithUnit(size) + "\r\n";
    std::snprintf(buf, sizeof buf,
                  "Duration: %s, start: %s%" PRId64 ".%06" PRId64 ", bitrate: ", clockText(duration).c_str(),
                  startTime < 0 ? "-" : "", (startTime < 0 ? -startTime : startTime) / 1000000,
                  (startTime < 0 ? -startTime : startTime) % 1000000);
    s += buf;
    s += bitRate > 0 ? std::to_string(bitRate / 1000) + " kb/s" : std::string("N/A");
    s += "\r\n";
    s += std::string("Format: ") + f->iformat->name;
    if (f->iformat->long_name) s += std::string(" (") + f->iformat->long_name + ")";
    s += "\r\n";
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* st = f->streams[i];
        const AVCodecParameters* par = st->codecpar;
        std::snprintf(buf, sizeof buf, "Stream #%u: %s: %s", i, kindName(par->codec_type),
                      avcodec_get_name(par->codec_id));
        s += buf;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
            if (pix) s += std::string(", ") + pix;
            std::snprintf(buf, sizeof buf, ", %dx%d", par->width, par->height);
            s += buf;
            const AVRational sar = av_guess_sample_aspect_ratio(f, const_cast<AVStream*>(st), nullptr);
            if (sar.num > 0 && sar.den > 0) {
                AVRational dar;
                av_reduce(&dar.num, &dar.den, int64_t{par->width} * sar.num, int64_t{par->height} * sar.den,
                          1024 * 1024);
                std::snprintf(buf, sizeof buf, " [SAR %d:%d DAR %d:%d]", sar.num, sar.den, dar.num, dar.den);
                s += buf;
            }
            if (par->bit_rate > 0) s += ", " + std::to_string(par->bit_rate / 1000) + " kb/s";
            AVRational fr = st->avg_frame_rate;
            if (fr.num <= 0 || fr.den <= 0) fr = st->r_frame_rate;
            if (fr.num > 0 && fr.den > 0) {
                std::snprintf(buf, sizeof buf, ", %.5g fps", av_q2d(fr));
                s += buf;
            }
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) s += " (attached pic)";
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            std::snprintf(buf, sizeof buf, ", %d Hz, %d channels", par->sample_rate,
                          par->ch_layout.nb_channels);
            s += buf;
            if (par->bit_rate > 0) s += ", " + std::to_string(par->bit_rate / 1000) + " kb/s";
        }
        if (st->disposition & AV_DISPOSITION_DEFAULT) s += " (default)";
        s += "\r\n";
    }
    info = std::move(s);
}

void Prober::Impl::openDecoder() {
    if (videoIndex < 0) return;
    const AVCodecParameters* par = fmt->streams[videoIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return;
    av::CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0) return;
    ctx->pkt_timebase = fmt->streams[videoIndex]->time_base;
    // Slice threads only: frame threads hold pictures back, and we want the first one at once.
    ctx->thread_count = 0;
    ctx->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return;
    decoder = std::move(ctx);
}

// Takes a decoded picture from the decoder if it has one ready.
bool Prober::Impl::receive() {
    av_frame_unref(scratch.get());
    const int ret = avcodec_receive_frame(decoder.get(), scratch.get());
    if (ret == AVERROR_EOF) {
        eof = true;
        return false;
    }
    if (ret < 0) return false;
    av_frame_unref(frame.get());
    av_frame_move_ref(frame.get(), scratch.get());
    havePicture = true;
    const AVStream* st = fmt->streams[videoIndex];
    if (dvd) dvd->burnSubtitles(frame.get(), st->time_base);
    const int64_t ts =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (ts != AV_NOPTS_VALUE) {
        position = toUs(ts, st->time_base) - startTime;
    } else {
        // No time on the picture: one frame period after the previous one.
        AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (fr.num > 0 && fr.den > 0) position += av_rescale(1000000, fr.den, fr.num);
    }
    return true;
}

Prober::Prober() : m_impl(std::make_unique<Impl>()) {
    InitLibraries();
}

Prober::~Prober() = default;

Result<void> Prober::open(const std::string& fileName) {
    close();
    Impl& d = *m_impl;
    if (!d.frame || !d.scratch || !d.packet) return makeError("Cannot open the file", "out of memory");
    if (isPlainPath(fileName)) {
        struct stat stt {};
        if (::stat(fileName.c_str(), &stt) != 0)
            return makeError("Cannot open the file", "No such file or directory");
        if (S_ISDIR(stt.st_mode)) return makeError("Cannot open the file", "Is a directory");
        // A FIFO or a device could block forever on the first read.
        if (!S_ISREG(stt.st_mode)) return makeError("Cannot open the file", "Not a regular file");
        d.statSize = static_cast<int64_t>(stt.st_size);
    }

    d.deadline = Clock::now() + kOpenTimeLimit;
    d.fileName = fileName;
    int ret = d.openInput(fileName, nullptr);
    // A picture file found by its content (png_pipe, bmp_pipe, ...) states no duration; read as a
    // one-file image sequence it reports one frame's, like a JPEG found by its extension.
    if (ret >= 0 && isPlainPath(fileName) && std::string_view(d.fmt->iformat->name).ends_with("_pipe")) {
        d.fmt.reset();
        d.forced = av_find_input_format("image2");
        ret = d.openInput(fileName, d.forced);
    }
    if (ret < 0) {
        Error dvdError = std::move(d.dvdError);
        d.reset();
        d.deadline = {};
        if (!dvdError.message.empty()) return dvdError;
        return makeError("Cannot open the file", errorText(ret));
    }
    d.describeStreams();
    if (d.duration == 0 && (!d.video.empty() || !d.audio.empty())) {
        // Nothing states a length: scan the packets, then start again from the top.
        d.duration = d.scanLength();
        d.fmt.reset();
        if (d.openInput(fileName, d.forced) < 0) {
            d.reset();
            d.deadline = {};
            return makeError("Cannot open the file", "the file changed while it was read");
        }
        if (d.duration > 0 && d.bitRate == 0 && d.size > 0)
            d.bitRate = av_rescale(d.size, 8 * 1000000, d.duration);
    }
    d.buildInfoText();
    d.openDecoder();
    d.deadline = {};
    return {};
}

void Prober::close() {
    m_impl->reset();
}

bool Prober::isOpen() const {
    return m_impl->fmt != nullptr;
}

std::string Prober::fileInfoText() const {
    return m_impl->info;
}

int64_t Prober::durationUs() const {
    return m_impl->duration;
}

int64_t Prober::fileSize() const {
    return m_impl->size;
}

int64_t Prober::overallBitRate() const {
    return m_impl->bitRate;
}

const std::vector<VideoStreamInfo>& Prober::videoStreams() const {
    return m_impl->video;
}

const std::vector<AudioStreamInfo>& Prober::audioStreams() const {
    return m_impl->audio;
}

int Prober::subtitleStreamCount() const {
    return m_impl->subtitles;
}

double Prober::stream0DisplayAspect() const {
    return m_impl->stream0Aspect;
}

double Prober::videoDisplayAspect() const {
    const VideoStreamInfo* v = defaultVideoStream();
    return v ? v->displayAspect : -1;
}

const VideoStreamInfo* Prober::defaultVideoStream() const {
    for (const auto& v : m_impl->video)
        if (v.index == m_impl->videoIndex) return &v;
    return nullptr;
}

const AudioStreamInfo* Prober::defaultAudioStream() const {
    for (const auto& a : m_impl->audio)
        if (a.index == m_impl->audioIndex) return &a;
    return nullptr;
}

std::string Prober::formatName() const {
    return m_impl->fmt && m_impl->fmt->iformat ? m_impl->fmt->iformat->name : "";
}

int Prober::pictureWidth() const {
    if (!m_impl->havePicture) return 0;
    return m_impl->orientation.transpose ? m_impl->frame->height : m_impl->frame->width;
}

int Prober::pictureHeight() const {
    if (!m_impl->havePicture) return 0;
    return m_impl->orientation.transpose ? m_impl->frame->width : m_impl->frame->height;
}

bool Prober::Impl::demuxerSeek(int64_t us) {
    const int64_t target = us + startTime; // AV_TIME_BASE units
    int ret = -1;
    if (videoIndex >= 0) {
        const AVStream* st = fmt->streams[videoIndex];
        ret = av_seek_frame(fmt.get(), videoIndex, av_rescale_q(target, AV_TIME_BASE_Q, st->time_base),
                            AVSEEK_FLAG_BACKWARD);
    }
    if (ret < 0) ret = av_seek_frame(fmt.get(), -1, target, AVSEEK_FLAG_BACKWARD);
    // Some demuxers (FLV without an index) only find the key frame nearest the target.
    if (ret < 0) ret = avformat_seek_file(fmt.get(), -1, INT64_MIN, target, INT64_MAX, 0);
    if (ret < 0) {
        // A failed seek has already dropped the demuxer's buffered packets and may leave it at the
        // end (a single picture is read whole while probing). Open the file again so that the
        // next picture is the first one rather than none.
        fmt.reset();
        if (openInput(fileName, forced) < 0) fmt.reset();
    }
    restartDecoding();
    return ret >= 0;
}

void Prober::Impl::restartDecoding() {
    if (decoder) avcodec_flush_buffers(decoder.get());
    draining = false;
    eof = false;
    av_packet_unref(pending.get());
    hasPending = false;
    dropBeforeUs = AV_NOPTS_VALUE;
}

bool Prober::Impl::findKeyFrame(int64_t targetUs, bool anyTime) {
    if (!fmt) return false;
    const AVStream* st = fmt->streams[videoIndex];
    for (int packets = 0; packets < kMaxPacketsPerPicture; ++packets) {
        av_packet_unref(pending.get());
        const int ret = av_read_frame(fmt.get(), pending.get());
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret < 0) break;
        if (pending->stream_index != videoIndex) continue;
        const int64_t ts = pending->pts != AV_NOPTS_VALUE ? pending->pts : pending->dts;
        const int64_t us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : toUs(ts, st->time_base) - startTime;
        if (pending->flags & AV_PKT_FLAG_KEY) {
            if (!anyTime && us != AV_NOPTS_VALUE && us > targetUs) break;
            hasPending = true;
            dropBeforeUs = us;
            return true;
        }
        // Past the time without a key frame: the one that comes next is too late.
        if (!anyTime && us != AV_NOPTS_VALUE && us > targetUs) break;
    }
    av_packet_unref(pending.get());
    return false;
}

bool Prober::seek(int64_t us) {
    Impl& d = *m_impl;
    if (!d.fmt) return false;
    d.deadline = Clock::now() + kRequestTimeLimit;
    bool ok = d.demuxerSeek(us);
    if (d.videoIndex >= 0 && d.decoder && d.fmt) {
        // Where the file has an index the seek lands on the key frame before the time. Without
        // one (MPEG-TS, MPEG-PS, DVD titles) it lands on any picture near the time, before or
        // after it: the first key frame from there must lie at or before the time, else the
        // search starts again further back, and at last from the file's first byte.
        bool found = ok && d.findKeyFrame(us, false);
        int64_t from = us;
        for (const int64_t back :
             {int64_t(1000000), int64_t(4000000), int64_t(16000000), int64_t(64000000)}) {
            if (found || !ok || from == 0) break;
            from = std::max<int64_t>(0, us - back);
            d.deadline = Clock::now() + kRequestTimeLimit;
            ok = d.demuxerSeek(from);
            found = ok && d.findKeyFrame(us, false);
        }
        if (!found) {
            // A failed seek has opened the file again already.
            d.deadline = Clock::now() + kRequestTimeLimit;
            if (ok) {
                d.fmt.reset();
                if (d.openInput(d.fileName, d.forced) < 0) d.fmt.reset();
                d.restartDecoding();
            }
            d.findKeyFrame(us, true);
        }
    }
    d.deadline = {};
    return ok;
}

bool Prober::decodeNextVideoFrame() {
    Impl& d = *m_impl;
    if (!d.fmt || !d.decoder || d.eof) return false;
    d.deadline = Clock::now() + kRequestTimeLimit;
    bool got = false;
    for (int packets = 0; packets < kMaxPacketsPerPicture && !got && !d.eof; ++packets) {
        if (d.receive()) {
            if (d.dropBeforeUs != AV_NOPTS_VALUE && d.position < d.dropBeforeUs) continue;
            d.dropBeforeUs = AV_NOPTS_VALUE;
            got = true;
            break;
        }
        if (d.eof) break;
        if (d.draining) {
            // Flushed and nothing more came out: the decoder has nothing left.
            d.eof = true;
            break;
        }
        av_packet_unref(d.packet.get());
        int ret = 0;
        if (d.hasPending) {
            av_packet_move_ref(d.packet.get(), d.pending.get());
            d.hasPending = false;
        } else {
            ret = av_read_frame(d.fmt.get(), d.packet.get());
        }
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret < 0) {
            // End of file, a read error or the time limit: send the flush packet and drain.
            avcodec_send_packet(d.decoder.get(), nullptr);
            d.draining = true;
            continue;
        }
        if (d.packet->stream_index != d.videoIndex) continue;
        // A damaged packet is only skipped; the next one may decode.
        avcodec_send_packet(d.decoder.get(), d.packet.get());
    }
    av_packet_unref(d.packet.get());
    d.deadline = {};
    return got;
}

bool Prober::copyPicture(Image& out, int bytesPerPixel, int fitWidth, int fitHeight) const {
    const Impl& d = *m_impl;
    if (!d.havePicture || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
    const AVFrame* f = d.frame.get();
    // An HDR picture is shown as the SDR picture a conversion makes of it.
    if (IsHdrFrame(f))
        if (const AVFrame* mapped = d.toneMap.map(f)) f = mapped;
    if (f->width <= 0 || f->height <= 0) return false;
    // The size to convert to, as stored (before turning upright).
    int width = f->width, height = f->height;
    int shownWidth = width, shownHeight = height;
    OrientedSize(d.orientation, shownWidth, shownHeight);
    const bool turned = shownWidth != width;
    bool shrink = false;
    if (fitWidth > 0 && fitHeight > 0 && (shownWidth > fitWidth || shownHeight > fitHeight)) {
        shrink = true;
        const FittedSize fitted = FitInBox(shownWidth, shownHeight, fitWidth, fitHeight);
        shownWidth = fitted.width;
        shownHeight = fitted.height;
        width = turned ? shownHeight : shownWidth;
        height = turned ? shownWidth : shownHeight;
    }
    const AVPixelFormat dstFormat = bytesPerPixel == 4 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    SwsContext* ctx = sws_getCachedContext(
        d.sws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height, dstFormat,
        (shrink ? SWS_AREA : SWS_BICUBIC) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    d.sws.reset(ctx);
    if (!ctx) return false;
    // Convert with the picture's own matrix and range (BT.709 for HD, full range for JPEG-style).
    int* invTable = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(ctx, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int space = f->colorspace != AVCOL_SPC_UNSPECIFIED ? f->colorspace : SWS_CS_DEFAULT;
        const int range = f->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange;
        sws_setColorspaceDetails(ctx, sws_getCoefficients(space), range, table, dstRange, brightness,
                                 contrast, saturation);
    }
    Image im = Image::blank(width, height, bytesPerPixel);
    uint8_t* dst[4] = {im.data.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {im.stride, 0, 0, 0};
    if (sws_scale(ctx, f->data, f->linesize, 0, f->height, dst, dstStride) != height) return false;
    if (!d.orientation.identity()) {
        int w = width, h = height;
        OrientedSize(d.orientation, w, h);
        Image upright = Image::blank(w, h, bytesPerPixel);
        OrientPixels(d.orientation, im.data.data(), im.stride, width, height, bytesPerPixel,
                     upright.data.data(), upright.stride);
        im = std::move(upright);
    }
    out = std::move(im);
    return true;
}

int64_t Prober::positionUs() const {
    return m_impl->position;
}

bool Prober::endOfStream() const {
    return m_impl->eof;
}

} // namespace clipmoth::media
