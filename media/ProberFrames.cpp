// The prober's pictures: seeking (to a key frame, or decoding on to the time), decoding the next
// picture, and copying it out turned upright and fitted.
#include "media/ProberImpl.h"

#include "common/FitInBox.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

using namespace probing;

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
        position = ToUs(ts, st->time_base) - startTime;
    } else {
        // No time on the picture: one frame period after the previous one.
        AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (fr.num > 0 && fr.den > 0) position += av_rescale(1000000, fr.den, fr.num);
    }
    return true;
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
        const int64_t us = ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ToUs(ts, st->time_base) - startTime;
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
