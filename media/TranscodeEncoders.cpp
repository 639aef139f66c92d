// Setting up the encoders and stream copies of a job: each output stream's encoder from its
// filter graph's output and the options, the silent track's encoder, and the copied streams.
#include "media/TranscodeLog.h"
#include "media/TranscodePipeline.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/buffersink.h>
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

namespace {

// Gives the output stream its own copies, independent of the input's lifetime. An entry that
// cannot be allocated is left out rather than failing the job.
void copySideData(AVStream* dst, const AVStream* src) {
    for (int i = 0; i < src->nb_side_data; ++i) {
        const AVPacketSideData& sd = src->side_data[i];
        uint8_t* data = av_stream_new_side_data(dst, sd.type, sd.size);
        if (data) std::memcpy(data, sd.data, sd.size);
    }
}

// The colour tags of the source, replaced by those the options give, and the field order.
void setColourAndFields(AVCodecContext* enc, const AVCodecContext* dec, AVFieldOrder fieldOrder,
                        const VideoSettings& vs, AVCodecID codecId) {
    enc->color_range = dec->color_range;
    enc->color_primaries = dec->color_primaries;
    enc->color_trc = dec->color_trc;
    enc->colorspace = dec->colorspace;
    // Tags the options give replace the source's: a picture tone-mapped to BT.709 must not
    // keep the HDR tags of the clip it came from.
    if (!vs.colorspace.empty())
        enc->colorspace = static_cast<AVColorSpace>(av_color_space_from_name(vs.colorspace.c_str()));
    if (!vs.colorPrimaries.empty())
        enc->color_primaries =
            static_cast<AVColorPrimaries>(av_color_primaries_from_name(vs.colorPrimaries.c_str()));
    if (!vs.colorTrc.empty())
        enc->color_trc =
            static_cast<AVColorTransferCharacteristic>(av_color_transfer_from_name(vs.colorTrc.c_str()));
    if (!vs.colorRange.empty())
        enc->color_range = static_cast<AVColorRange>(av_color_range_from_name(vs.colorRange.c_str()));
    enc->chroma_sample_location = dec->chroma_sample_location;
    // Field order as the frames arrive: interlaced sources keep theirs, the rest is progressive.
    switch (fieldOrder) {
    // The first letter picks the case, the codec the value written: a TT source becomes TB for
    // H.264 but stays TT for MJPEG.
    case AV_FIELD_TT:
    case AV_FIELD_TB:
        enc->field_order = codecId == AV_CODEC_ID_MJPEG ? AV_FIELD_TT : AV_FIELD_TB;
        break;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
        enc->field_order = codecId == AV_CODEC_ID_MJPEG ? AV_FIELD_BB : AV_FIELD_BT;
        break;
    default:
        enc->field_order = AV_FIELD_PROGRESSIVE;
        break;
    }
}

// Bit rates, buffer, key frame distance, quality and the codec's own options.
void setRateControl(AVCodecContext* enc, const VideoSettings& v, AVDictionary** opts) {
    // Options that are not set leave the defaults the context was allocated with.
    if (v.bitRate) enc->bit_rate = *v.bitRate;
    if (v.maxRate) enc->rc_max_rate = *v.maxRate;
    if (v.minRate) enc->rc_min_rate = *v.minRate;
    // The encoders keep the buffer in an int: a larger one is held at the most it takes.
    if (v.bufSize) enc->rc_buffer_size = static_cast<int>(std::min<int64_t>(*v.bufSize, INT_MAX));
    if (v.gop) enc->gop_size = *v.gop;
    // The flag asks for constant quality, and global_quality is counted in lambda units:
    // FF_QP2LAMBDA is 118, so a qscale of 3 becomes 354.
    if (v.qscale) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * *v.qscale);
    }
    if (v.strict) enc->strict_std_compliance = *v.strict;
    if (v.tag) enc->codec_tag = *v.tag;
    // The dictionary copies both strings, and a key given twice keeps its last value. The encoder
    // reads them in avcodec_open2.
    for (const auto& [k, val] : v.codecOptions)
        av_dict_set(opts, k.c_str(), val.c_str(), 0);
}

// After avcodec_open2 returned ret: its failure, or the stream's parameters and time base taken
// from the opened encoder.
Result<void> streamFromEncoder(OutStream& os, const AVCodecContext* enc, int ret, LogCapture& capture) {
    if (ret < 0)
        return makeError("Error while opening encoder for output stream #0:" + std::to_string(os.st->index) +
                             " - maybe incorrect parameters such as bit_rate, rate, width or height",
                         capture.text(ret));
    // Taken only after opening, because the encoder fills in its extradata and frame size there.
    ret = avcodec_parameters_from_context(os.st->codecpar, enc);
    if (ret < 0) return makeError("Error initializing the output stream.", capture.text(ret));
    // Only a wish: the muxer may choose another time base when it writes the header, so packets
    // have to be rescaled to what the stream holds then.
    os.st->time_base = enc->time_base;
    return {};
}

} // namespace

// The set-up for the stream's type configures the filter graph first, because the encoder's size,
// format and rate are read from the graph's sink. Only then is the encoder opened and the stream
// described from it. The context stays in the local enc until the last step, so every failure
// frees it and leaves os.enc as it was.
Result<void> TranscodeJob::openEncoder(OutStream& os, const InStream& is) {
    LogCapture capture;
    av::CodecPtr enc(avcodec_alloc_context3(os.codec));
    if (!enc) return makeError("Out of memory.");
    AVDictionary* opts = nullptr;
    auto r = os.type == AVMEDIA_TYPE_VIDEO ? setUpVideoEncoder(os, is, enc.get(), &opts)
                                           : setUpAudioEncoder(os, is, enc.get(), &opts, capture);
    // The set-up may have filled the dictionary before it failed, and this function owns it.
    if (!r) {
        av_dict_free(&opts);
        return r;
    }
    // The check opens the encoder on one thread: the settings it refuses do not depend on threads.
    enc->thread_count = m_dryRun ? 1 : m_settings.plan.threads.value_or(0);
    // Formats such as MP4 keep the codec's headers once for the whole stream instead of in the key
    // frames. The encoder must know before it opens.
    if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Opening takes the entries it knows out of opts and leaves the others there, so the
    // dictionary still has to be freed.
    int ret = avcodec_open2(enc.get(), os.codec, &opts);
    av_dict_free(&opts);
    FreeStatsIn(enc.get()); // parsed by the encoder when it opened
    auto opened = streamFromEncoder(os, enc.get(), ret, capture);
    if (!opened) return opened;
    if (os.type == AVMEDIA_TYPE_VIDEO) os.st->avg_frame_rate = os.frameRate;
    // Data the encoder itself produced on opening; the source's side data is not carried over to
    // an encoded stream.
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        if (uint8_t* data = av_stream_new_side_data(os.st, sd.type, sd.size))
            std::memcpy(data, sd.data, sd.size);
    }
    // An encoder with a fixed frame size must get exactly that many samples at a time, while the
    // filters may deliver other amounts, so the samples are regrouped in a fifo. AAC with 1024
    // samples a frame starts with room for 2048 per channel. PCM encoders report 0 and need none.
    if (os.type == AVMEDIA_TYPE_AUDIO && enc->frame_size > 0 &&
        !(os.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        os.fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size * 2);
        if (!os.fifo) return makeError("Out of memory.");
    }
    // Tags already on the output stream win over the source's. The encoder tag is set afterwards
    // without that flag, so it replaces one copied from the source.
    av_dict_copy(&os.st->metadata, is.st->metadata, AV_DICT_DONT_OVERWRITE);
    av_dict_set(&os.st->metadata, "encoder", (std::string(LIBAVCODEC_IDENT " ") + os.codec->name).c_str(), 0);
    // The encoded stream is ordinary video even when its source was a cover picture, so that mark
    // is dropped.
    os.st->disposition = is.st->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
    os.enc = std::move(enc);
    return {};
}

// Fills in the context but does not open it; openEncoder does that. The graph has to be configured
// before anything is read from its sink, and setRateControl has to fill opts before the two-pass
// check looks at them.
Result<void> TranscodeJob::setUpVideoEncoder(OutStream& os, const InStream& is, AVCodecContext* enc,
                                             AVDictionary** opts) {
    const OutputPlan& plan = m_settings.plan;
    const AVCodecContext* dec = is.dec.get();
    const AVCodecParameters* par = is.st->codecpar;
    // The decoder's format counts when it has one; otherwise the one the container's parameters
    // give.
    int format = dec->pix_fmt != AV_PIX_FMT_NONE ? dec->pix_fmt : par->format;
    // With an input hook the graph is configured for BGR24 pictures, so an unknown source format
    // does not fail the check below.
    if (m_settings.hooks.input) format = AV_PIX_FMT_BGR24;
    if (format < 0 || par->width <= 0 || par->height <= 0)
        return makeError("Cannot tell the picture format of the input's video stream.");
    // An aspect ratio given by the container goes before the one in the codec parameters.
    AVRational sar = is.st->sample_aspect_ratio.num ? is.st->sample_aspect_ratio : par->sample_aspect_ratio;
    int width = par->width, height = par->height;
    uprightHookPicture(is, width, height, sar);
    auto r = configureVideoGraph(os, is, format, width, height, sar, false);
    if (!r) return r;
    AVFilterContext* sink = os.graph.sink;
    // Read from the sink rather than the source, since the filters may have changed the size or
    // format.
    enc->width = av_buffersink_get_w(sink);
    enc->height = av_buffersink_get_h(sink);
    enc->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));

    // The time base is one tick per frame: 30000/1001 fps gives 1001/30000. The graph's own rate
    // is kept beside it because an option or the codec's list of rates can make the two differ.
    const AVRational fr = outputFrameRate(os, is);
    os.frameRate = fr;
    os.graphFrameRate = av_buffersink_get_frame_rate(sink);
    enc->time_base = av_inv_q(fr);
    enc->framerate = fr;

    AVRational outSar = av_buffersink_get_sample_aspect_ratio(sink);
    // The option is the shape of the whole picture, the encoder wants that of one pixel: 16:9 at
    // 720x576 gives 16/9 * 576/720 = 64/45.
    if (plan.video.aspect)
        outSar = av_mul_q(AVRational{plan.video.aspect->num, plan.video.aspect->den},
                          AVRational{enc->height, enc->width});
    // Set on both the encoder and the stream, because libavformat refuses to write a header when
    // the two clearly disagree.
    enc->sample_aspect_ratio = outSar;
    os.st->sample_aspect_ratio = outSar;
    setColourAndFields(enc, dec, par->field_order, plan.video, os.codec->id);
    // No more bits than the source had or the output format holds: a 10-bit source written as
    // yuv420p gives 8. An unknown depth of 0 stays 0.
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(enc->pix_fmt))
        enc->bits_per_raw_sample = std::min(dec->bits_per_raw_sample, d->comp[0].depth);
    setRateControl(enc, plan.video, opts);
    // A dry run leaves the passes alone, so it does not touch the statistics file.
    if (m_settings.pass != 0 && !m_dryRun && HasTwoPasses(os.codec, *opts)) {
        auto p = ConfigurePass(enc, os.codec, opts, m_settings.pass, m_settings.statsFile);
        // In the first pass the file is opened here only for codecs that do not write their
        // statistics themselves.
        if (p && m_settings.pass == 1 && !WritesOwnStats(os.codec)) p = os.stats.open(m_settings.statsFile);
        if (!p) {
            // openEncoder returns at once when the set-up fails, before its own call that frees
            // these, so they are freed here.
            FreeStatsIn(enc);
            return p;
        }
        m_videoPassed = true;
    }
    os.sync = videoSyncForMuxer();
    os.held = av::makeFrame();
    return {};
}

// Takes the first rate that is known: the option, the graph's output, the container's rate, then
// 25. The graph must be configured before this is called.
AVRational TranscodeJob::outputFrameRate(const OutStream& os, const InStream& is) const {
    const VideoSettings& vs = m_settings.plan.video;
    AVRational fr{0, 1};
    if (vs.frameRate) fr = AVRational{vs.frameRate->num, vs.frameRate->den};
    if (!fr.num) fr = av_buffersink_get_frame_rate(os.graph.sink);
    if (!fr.num) fr = is.st->r_frame_rate;
    if (!fr.num || !fr.den) fr = AVRational{25, 1};
    // Some codecs allow only listed rates, and the nearest is used: 20 fps against a list of 24,
    // 25 and 30 becomes 24. This overrides even a rate the options gave.
    if (os.codec->supported_framerates) {
        int idx = av_find_nearest_q_idx(fr, os.codec->supported_framerates);
        fr = os.codec->supported_framerates[idx];
    }
    // MPEG-4 keeps its time resolution in 16 bits, so neither number may exceed 65535. 30000/1001
    // passes unchanged; larger terms become the closest fraction that fits.
    if (os.codec->id == AV_CODEC_ID_MPEG4) av_reduce(&fr.num, &fr.den, fr.num, fr.den, 65535);
    return fr;
}

// Picks how frames are timed from what the container can store. AVI is settled by name before the
// flags are looked at; Matroska, which has the variable-rate flag and keeps timestamps, gets Vfr.
VideoSync TranscodeJob::videoSyncForMuxer() const {
    const char* muxer = m_oc->oformat->name;
    const int flags = m_oc->oformat->flags;
    VideoSync sync;
    if (!std::strcmp(muxer, "avi"))
        sync = VideoSync::Vfr;
    else if (flags & AVFMT_VARIABLE_FPS)
        sync = (flags & AVFMT_NOTIMESTAMPS) ? VideoSync::Passthrough : VideoSync::Vfr;
    else
        sync = VideoSync::Cfr;
    // Counts every stream of the first input, used or not: a clip with video and one audio track
    // keeps Cfr even when its sound is left out.
    if (sync == VideoSync::Cfr && m_inputs[0]->ctx->nb_streams == 1) sync = VideoSync::Vscfr;
    return sync;
}

// The audio counterpart of setUpVideoEncoder: configures the graph from the decoder's format, then
// reads the encoder's settings from the sink. It does not open the encoder either.
Result<void> TranscodeJob::setUpAudioEncoder(OutStream& os, const InStream& is, AVCodecContext* enc,
                                             AVDictionary** opts, const LogCapture& capture) {
    const OutputPlan& plan = m_settings.plan;
    const AVCodecContext* dec = is.dec.get();
    const AVCodecParameters* par = is.st->codecpar;
    int format = dec->sample_fmt != AV_SAMPLE_FMT_NONE ? dec->sample_fmt : par->format;
    int rate = dec->sample_rate > 0 ? dec->sample_rate : par->sample_rate;
    if (format < 0 || rate <= 0)
        return makeError("Cannot tell the sample format of the input's audio stream.");
    AVChannelLayout layout{};
    // Without a known layout the default for the channel count is used, so 2 channels become
    // stereo; a count of 0 is taken as mono.
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && dec->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&layout, &dec->ch_layout);
    else
        av_channel_layout_default(&layout, std::max(1, dec->ch_layout.nb_channels));
    auto r = configureAudioGraph(os, is, format, rate, layout, false);
    // A custom layout can own memory, so it is released before the result is checked, which covers
    // both outcomes.
    av_channel_layout_uninit(&layout);
    if (!r) return r;
    AVFilterContext* sink = os.graph.sink;
    enc->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
    enc->sample_rate = av_buffersink_get_sample_rate(sink);
    int ret = av_buffersink_get_ch_layout(sink, &enc->ch_layout);
    if (ret < 0) return makeError("Error configuring filters.", capture.text(ret));
    // Timestamps count samples: at 48000 Hz one second is 48000 ticks.
    enc->time_base = AVRational{1, enc->sample_rate};
    // A 24-bit source held in 32-bit samples stays marked as 24, while in 16-bit samples it
    // becomes 16. An unknown depth of 0 stays 0.
    enc->bits_per_raw_sample =
        std::min(dec->bits_per_raw_sample, av_get_bytes_per_sample(enc->sample_fmt) * 8);
    if (plan.audio.bitRate) enc->bit_rate = *plan.audio.bitRate;
    if (plan.audio.strict) enc->strict_std_compliance = *plan.audio.strict;
    if (plan.audio.tag) enc->codec_tag = *plan.audio.tag;
    for (const auto& [k, v] : plan.audio.codecOptions)
        av_dict_set(opts, k.c_str(), v.c_str(), 0);
    return {};
}

// The silent track has no input stream and so no filter graph to read from: sample format, rate
// and layout come from the codec's lists and the options. As in openEncoder, os.enc is set only
// once everything has worked.
Result<void> TranscodeJob::openSilentEncoder(OutStream& os) {
    LogCapture capture;
    const OutputPlan& plan = m_settings.plan;
    av::CodecPtr enc(avcodec_alloc_context3(os.codec));
    if (!enc) return makeError("Out of memory.");
    // The first format the codec lists is one it accepts, so silence made in it needs no
    // conversion.
    enc->sample_fmt = os.codec->sample_fmts ? os.codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    int rate = plan.audio.sampleRate.value_or(44100);
    // The list ends with 0. The nearest rate wins, and on a tie the earlier entry: 44100 against
    // Opus's 48000, 24000, 16000, 12000 and 8000 gives 48000.
    if (os.codec->supported_samplerates) {
        int best = os.codec->supported_samplerates[0];
        for (const int* p = os.codec->supported_samplerates; *p; ++p)
            if (std::abs(*p - rate) < std::abs(best - rate)) best = *p;
        rate = best;
    }
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, plan.audio.channels.value_or(2));
    enc->time_base = AVRational{1, rate};
    if (plan.audio.bitRate) enc->bit_rate = *plan.audio.bitRate;
    if (plan.audio.strict) enc->strict_std_compliance = *plan.audio.strict;
    if (plan.audio.tag) enc->codec_tag = *plan.audio.tag;
    enc->thread_count = m_dryRun ? 1 : plan.threads.value_or(0);
    if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(enc.get(), os.codec, nullptr);
    auto opened = streamFromEncoder(os, enc.get(), ret, capture);
    if (!opened) return opened;
    // The same rule as in openEncoder: only encoders with a fixed frame size need the fifo.
    if (enc->frame_size > 0 && !(os.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        os.fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size * 2);
        if (!os.fifo) return makeError("Out of memory.");
    }
    av_dict_set(&os.st->metadata, "encoder", (std::string(LIBAVCODEC_IDENT " ") + os.codec->name).c_str(), 0);
    os.enc = std::move(enc);
    return {};
}

// Describes a stream whose packets pass through unchanged, so the options can alter only what the
// container says about it. This has to be done before the header is written.
Result<void> TranscodeJob::setupCopy(OutStream& os, const AVStream* ist) {
    const OutputPlan& plan = m_settings.plan;
    const AVCodecParameters* src = ist->codecpar;
    AVCodecParameters* par = os.st->codecpar;
    const AVOutputFormat* ofmt = m_oc->oformat;
    // The input's codec tag is kept only where the muxer maps it to the same codec (or has no table).
    unsigned tag = 0;
    unsigned tmp = 0;
    // Otherwise the tag stays 0 and the muxer picks its own. H.264 tagged H264 in an AVI and
    // copied to MP4 is such a case: MP4 has a table, does not know that tag, but has another for
    // the codec.
    if (!ofmt->codec_tag || av_codec_get_id(ofmt->codec_tag, src->codec_tag) == src->codec_id ||
        !av_codec_get_tag2(ofmt->codec_tag, src->codec_id, &tmp))
        tag = src->codec_tag;
    // This overwrites all parameters, the tag included, so the chosen tag and the options are
    // applied after it.
    int ret = avcodec_parameters_copy(par, src);
    if (ret < 0) return makeError("Out of memory.");
    par->codec_tag = tag;
    if (os.type == AVMEDIA_TYPE_VIDEO) {
        if (plan.video.tag) par->codec_tag = *plan.video.tag;
        if (plan.video.bitRate) par->bit_rate = *plan.video.bitRate;
        // Only the pixel shape is rewritten: 4:3 at 720x480 gives 4/3 * 480/720 = 8/9. Without a
        // known size the source's stream aspect is kept.
        if (plan.video.aspect && par->width > 0 && par->height > 0) {
            AVRational sar = av_mul_q(AVRational{plan.video.aspect->num, plan.video.aspect->den},
                                      AVRational{par->height, par->width});
            par->sample_aspect_ratio = sar;
            os.st->sample_aspect_ratio = sar;
        } else {
            os.st->sample_aspect_ratio = ist->sample_aspect_ratio;
        }
        os.st->avg_frame_rate = ist->avg_frame_rate;
        os.st->r_frame_rate = ist->r_frame_rate;
    } else if (os.type == AVMEDIA_TYPE_AUDIO) {
        if (plan.audio.tag) par->codec_tag = *plan.audio.tag;
        if (plan.audio.bitRate) par->bit_rate = *plan.audio.bitRate;
        // 1152 and 576 are MP3 frame lengths in samples, not block sizes in bytes. These values
        // and 1 are cleared to 0, meaning unknown, while other sizes are kept. For AC-3 the size
        // is cleared whatever it is.
        if ((par->block_align == 1 || par->block_align == 1152 || par->block_align == 576) &&
            par->codec_id == AV_CODEC_ID_MP3)
            par->block_align = 0;
        if (par->codec_id == AV_CODEC_ID_AC3) par->block_align = 0;
    }
    os.st->time_base = ist->time_base;
    // Unlike in openEncoder, the cover picture mark stays, since the picture is copied as it is.
    os.st->disposition = ist->disposition;
    // Carries over what the container holds beside the packets, such as a display matrix; without
    // it a rotated clip would lose its rotation.
    copySideData(os.st, ist);
    av_dict_copy(&os.st->metadata, ist->metadata, AV_DICT_DONT_OVERWRITE);
    return {};
}

} // namespace clipmoth::media
