// The filter graphs of a job and the conversions around the two video hooks.
//
// Video: buffer -> turn upright (the display matrix) -> the -vf chain -> scale (for -s) -> format
// (the encoder's pixel formats) -> sink. With an input hook the hook's picture is turned instead.
// Audio: abuffer -> volume (for -vol) -> aformat (the encoder's formats, -ar, -ac) -> sink.
// A graph set up again while running (a new input of a joined task, or a picture or sample format
// that changed) ends in the encoder's exact size and formats instead.
#include "media/Orientation.h"
#include "media/TranscodeLog.h"
#include "media/TranscodePipeline.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

namespace {

Error filterError(const LogCapture& capture, int ret) {
    return makeError("Error configuring filters.", capture.text(ret));
}

// Adds a filter after (last, lastPad) and links it.
int appendFilter(AVFilterGraph* graph, AVFilterContext*& last, int& lastPad, const char* filterName,
                 const char* instance, const std::string& args) {
    AVFilterContext* f = nullptr;
    int ret = avfilter_graph_create_filter(&f, avfilter_get_by_name(filterName), instance,
                                           args.empty() ? nullptr : args.c_str(), nullptr, graph);
    if (ret < 0) return ret;
    ret = avfilter_link(last, lastPad, f, 0);
    if (ret < 0) return ret;
    last = f;
    lastPad = 0;
    return 0;
}

std::string layoutText(const AVChannelLayout& layout) {
    char buf[128] = {};
    av_channel_layout_describe(&layout, buf, sizeof buf);
    return buf;
}

// The swscale converter for a hook picture; colour range follows the frame.
SwsContext* hookConverter(av::SwsPtr& slot, int w, int h, AVPixelFormat from, AVPixelFormat to,
                          bool fullRange) {
    SwsContext* s =
        sws_getCachedContext(slot.release(), w, h, from, w, h, to, SWS_BICUBIC, nullptr, nullptr, nullptr);
    slot.reset(s);
    if (s && fullRange) {
        int* invTable = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(s, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            const bool fromYuv = !(av_pix_fmt_desc_get(from)->flags & AV_PIX_FMT_FLAG_RGB);
            if (fromYuv)
                srcRange = 1;
            else
                dstRange = 1;
            sws_setColorspaceDetails(s, invTable, srcRange, table, dstRange, brightness, contrast,
                                     saturation);
        }
    }
    return s;
}

int hookStride(int width) {
    return (width * 3 + 3) & ~3;
}

// The leading "crop=w:h:x:y" of a chain, in the plain numeric form the option builder writes;
// false for anything else (expressions, named options).
bool parseLeadingCrop(const std::string& chain, int& w, int& h, int& x, int& y, size_t& length) {
    if (chain.rfind("crop=", 0) != 0) return false;
    int used = 0;
    const std::string first = chain.substr(0, chain.find(','));
    if (std::sscanf(first.c_str(), "crop=%d:%d:%d:%d%n", &w, &h, &x, &y, &used) != 4 ||
        used != static_cast<int>(first.size()))
        return false;
    length = first.size();
    return true;
}
// Links a parsed chain after (last, lastPad). With oneInOneOut, a chain of another shape is
// refused (and the flag cleared) before anything is linked.
int appendChain(AVFilterGraph* graph, const std::string& chain, AVFilterContext*& last, int& lastPad,
                bool* oneInOneOut) {
    AVFilterInOut* ins = nullptr;
    AVFilterInOut* outs = nullptr;
    int ret = avfilter_graph_parse2(graph, chain.c_str(), &ins, &outs);
    if (ret >= 0 && oneInOneOut && (!ins || ins->next || !outs || outs->next)) {
        *oneInOneOut = false;
        ret = AVERROR(EINVAL);
    } else if (ret >= 0) {
        ret = avfilter_link(last, static_cast<unsigned>(lastPad), ins->filter_ctx,
                            static_cast<unsigned>(ins->pad_idx));
    }
    if (ret >= 0) {
        last = outs->filter_ctx;
        lastPad = outs->pad_idx;
    }
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outs);
    return ret;
}

// The pixel formats the graph ends in: the encoder's own when set up again, else the options'
// (or the encoder's nearest), 4:2:0 for libx264, or every format the encoder takes.
std::string outputPixelFormats(const OutStream& os, const VideoSettings& v, bool fixedTail) {
    std::string pixFmts;
    if (fixedTail) {
        pixFmts = av_get_pix_fmt_name(os.enc->pix_fmt);
    } else if (!v.pixelFormat.empty()) {
        AVPixelFormat want = av_get_pix_fmt(v.pixelFormat.c_str());
        if (os.codec->pix_fmts) {
            bool supported = false;
            for (const AVPixelFormat* p = os.codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                supported = supported || *p == want;
            if (!supported) want = avcodec_find_best_pix_fmt_of_list(os.codec->pix_fmts, want, 0, nullptr);
        }
        pixFmts = av_get_pix_fmt_name(want);
    } else if (!std::strcmp(os.codec->name, "libx264")) {
        // Phones play 4:2:0 H.264 only; left alone, libx264 would keep 4:4:4 or 4:2:2 sources.
        pixFmts = "yuv420p";
    } else if (os.codec->pix_fmts) {
        for (const AVPixelFormat* p = os.codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
            if (!pixFmts.empty()) pixFmts += '|';
            pixFmts += av_get_pix_fmt_name(*p);
        }
    }
    return pixFmts;
}

// The aformat arguments the graph ends in: the encoder's own formats when set up again, else
// what the encoder takes narrowed by the options' rate and channels; empty for no aformat.
std::string audioFormatArgs(const OutStream& os, const AudioSettings& a, bool fixedTail) {
    std::string fmts, rates, layouts;
    if (fixedTail) {
        fmts = av_get_sample_fmt_name(os.enc->sample_fmt);
        rates = std::to_string(os.enc->sample_rate);
        layouts = layoutText(os.enc->ch_layout);
    } else {
        if (os.codec->sample_fmts) {
            for (const AVSampleFormat* p = os.codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p) {
                if (!fmts.empty()) fmts += '|';
                fmts += av_get_sample_fmt_name(*p);
            }
        }
        if (a.sampleRate) {
            rates = std::to_string(*a.sampleRate);
        } else if (os.codec->supported_samplerates) {
            for (const int* p = os.codec->supported_samplerates; *p; ++p) {
                if (!rates.empty()) rates += '|';
                rates += std::to_string(*p);
            }
        }
        if (a.channels) {
            // The encoder's first layout with that many channels, else the usual one.
            AVChannelLayout chosen{};
            bool found = false;
            if (os.codec->ch_layouts) {
                for (const AVChannelLayout* p = os.codec->ch_layouts; p->nb_channels; ++p) {
                    if (p->nb_channels == *a.channels) {
                        av_channel_layout_copy(&chosen, p);
                        found = true;
                        break;
                    }
                }
            }
            if (!found) av_channel_layout_default(&chosen, *a.channels);
            layouts = layoutText(chosen);
            av_channel_layout_uninit(&chosen);
        } else if (os.codec->ch_layouts) {
            for (const AVChannelLayout* p = os.codec->ch_layouts; p->nb_channels; ++p) {
                if (!layouts.empty()) layouts += '|';
                layouts += layoutText(*p);
            }
        }
    }
    std::string args;
    auto add = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        if (!args.empty()) args += ':';
        args += key;
        args += '=';
        args += value;
    };
    add("sample_fmts", fmts);
    add("sample_rates", rates);
    add("channel_layouts", layouts);
    return args;
}

} // namespace

std::string CropOnWholeSamples(const std::string& chain, int pixelFormat) {
    int w = 0, h = 0, x = 0, y = 0;
    size_t length = 0;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_HWACCEL)) ||
        !parseLeadingCrop(chain, w, h, x, y, length))
        return chain;
    const int sx = (1 << desc->log2_chroma_w) - 1, sy = (1 << desc->log2_chroma_h) - 1;
    if (!((x | w) & sx) && !((y | h) & sy)) return chain;
    // The same depth and range without subsampling.
    const int depth = desc->comp[0].depth;
    std::string full;
    if (std::strncmp(desc->name, "yuvj", 4) == 0)
        full = "yuvj444p";
    else if (depth <= 8)
        full = "yuv444p";
    else
        full = "yuv444p" + std::to_string(depth <= 16 ? depth : 16) + "le";
    if (av_get_pix_fmt(full.c_str()) == AV_PIX_FMT_NONE) full = "yuv444p16le";
    return "format=" + full + "," + chain;
}

bool LeadingCrop(const std::string& chain, int width, int height, HookRect& rect) {
    // Anything but the plain numeric crop leaves the whole picture to the hook.
    int w = 0, h = 0, x = 0, y = 0;
    size_t length = 0;
    if (!parseLeadingCrop(chain, w, h, x, y, length)) return false;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) return false;
    rect = HookRect{x, y, w, h};
    return true;
}

Result<void> TranscodeJob::configureVideoGraph(OutStream& os, const InStream& is, int format, int width,
                                               int height, AVRational sar, bool fixedTail) {
    LogCapture capture;
    const OutputPlan& plan = m_settings.plan;
    os.graph.reset();
    av::GraphPtr graph(avfilter_graph_alloc());
    if (!graph) return makeError("Out of memory.");
    graph->nb_threads = m_dryRun ? 1 : plan.threads.value_or(0);
    graph->scale_sws_opts = av_strdup("flags=bicubic");

    const AVRational tb = is.st->time_base;
    AVRational fr = av_guess_frame_rate(m_inputs[m_segment]->ctx.get(), is.st, nullptr);
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{0, 1};
    char args[512];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width,
                  height, format, tb.num, tb.den, sar.num, sar.den);
    std::string srcArgs = args;
    if (fr.num > 0 && fr.den > 0)
        srcArgs += ":frame_rate=" + std::to_string(fr.num) + "/" + std::to_string(fr.den);

    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", srcArgs.c_str(),
                                           nullptr, graph.get());
    if (ret < 0) return filterError(capture, ret);
    ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       graph.get());
    if (ret < 0) return filterError(capture, ret);

    AVFilterContext* last = src;
    int lastPad = 0;
    // Upright first, so that the chain's crop and pad see the picture as it is shown. The input
    // hook's pictures arrive upright already.
    const std::string upright =
        m_settings.hooks.input ? std::string() : OrientationFilters(OrientationOf(is.st));
    if (!upright.empty()) {
        ret = appendChain(graph.get(), upright, last, lastPad, nullptr);
        if (ret < 0) return filterError(capture, ret);
    }
    const std::string filters = videoChain(format);
    if (!filters.empty()) {
        bool oneInOneOut = true;
        ret = appendChain(graph.get(), filters, last, lastPad, &oneInOneOut);
        if (!oneInOneOut)
            return makeError("Error configuring filters.",
                             "the filter chain '" + filters + "' must have one input and one output");
        if (ret < 0) return filterError(capture, ret);
    }

    int scaleW = plan.video.width, scaleH = plan.video.height;
    if (fixedTail) {
        scaleW = os.enc->width;
        scaleH = os.enc->height;
    }
    const std::string pixFmts = outputPixelFormats(os, plan.video, fixedTail);
    os.graphHasScale = scaleW > 0 || scaleH > 0;
    if (os.graphHasScale) {
        ret = appendFilter(graph.get(), last, lastPad, "scale", "scaler_out",
                           std::to_string(scaleW) + ":" + std::to_string(scaleH) + ":flags=bicubic");
        if (ret < 0) return filterError(capture, ret);
    }
    if (!pixFmts.empty()) {
        ret = appendFilter(graph.get(), last, lastPad, "format", "format_out", "pix_fmts=" + pixFmts);
        if (ret < 0) return filterError(capture, ret);
    }
    ret = avfilter_link(last, static_cast<unsigned>(lastPad), sink, 0);
    if (ret < 0) return filterError(capture, ret);
    ret = avfilter_graph_config(graph.get(), nullptr);
    if (ret < 0) return filterError(capture, ret);

    os.graph.graph = std::move(graph);
    os.graph.src = src;
    os.graph.sink = sink;
    os.graph.format = format;
    os.graph.width = width;
    os.graph.height = height;
    os.sourceTimeBase = tb;
    return {};
}

std::string TranscodeJob::videoChain(int format) const {
    // A joined input with a chain of its own uses it in place of the output's.
    const std::string& own = m_inputs[m_segment]->plan.filters;
    std::string filters = CropOnWholeSamples(own.empty() ? m_settings.plan.video.filters : own, format);
    // A DVD title's deinterlacing comes before everything else of the chain.
    if (const DvdSource* dvd = m_inputs[m_segment]->dvd.get(); dvd && !dvd->videoFilters().empty())
        filters = dvd->videoFilters() + (filters.empty() ? "" : "," + filters);
    return filters;
}

Result<void> TranscodeJob::configureAudioGraph(OutStream& os, const InStream& is, int format, int sampleRate,
                                               const AVChannelLayout& layoutIn, bool fixedTail) {
    LogCapture capture;
    const OutputPlan& plan = m_settings.plan;
    (void)is;
    os.graph.reset();
    av::GraphPtr graph(avfilter_graph_alloc());
    if (!graph) return makeError("Out of memory.");
    graph->nb_threads = m_dryRun ? 1 : plan.threads.value_or(0);

    AVChannelLayout layout{};
    if (layoutIn.order == AV_CHANNEL_ORDER_UNSPEC || layoutIn.nb_channels <= 0)
        av_channel_layout_default(&layout, std::max(1, layoutIn.nb_channels));
    else
        av_channel_layout_copy(&layout, &layoutIn);
    const char* fmtName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    if (!fmtName) {
        av_channel_layout_uninit(&layout);
        return makeError("Cannot tell the sample format of the input's audio stream.");
    }
    std::string srcArgs = "time_base=1/" + std::to_string(sampleRate) +
                          ":sample_rate=" + std::to_string(sampleRate) + ":sample_fmt=" + fmtName +
                          ":channel_layout=" + layoutText(layout);

    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", srcArgs.c_str(),
                                           nullptr, graph.get());
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                           nullptr, graph.get());
    if (ret < 0) {
        av_channel_layout_uninit(&layout);
        return filterError(capture, ret);
    }
    AVFilterContext* last = src;
    int lastPad = 0;
    if (plan.volume != 256) {
        char v[64];
        std::snprintf(v, sizeof v, "volume=%f", plan.volume / 256.0);
        ret = appendFilter(graph.get(), last, lastPad, "volume", "volume", v);
    }

    const std::string tail = audioFormatArgs(os, plan.audio, fixedTail);
    if (ret >= 0 && !tail.empty())
        ret = appendFilter(graph.get(), last, lastPad, "aformat", "format_out", tail);
    if (ret >= 0) ret = avfilter_link(last, static_cast<unsigned>(lastPad), sink, 0);
    if (ret >= 0) ret = avfilter_graph_config(graph.get(), nullptr);
    if (ret < 0) {
        av_channel_layout_uninit(&layout);
        return filterError(capture, ret);
    }
    os.graph.graph = std::move(graph);
    os.graph.src = src;
    os.graph.sink = sink;
    os.graph.format = format;
    os.graph.sampleRate = sampleRate;
    av_channel_layout_uninit(&os.graph.layout);
    os.graph.layout = layout; // takes over the copy
    return {};
}

void TranscodeJob::uprightHookPicture(const InStream& is, int& width, int& height, AVRational& sar) const {
    if (!m_settings.hooks.input || !OrientationOf(is.st).transpose) return;
    std::swap(width, height);
    if (sar.num > 0 && sar.den > 0) sar = av_inv_q(sar);
}

av::FramePtr TranscodeJob::runInputHook(InStream& is, AVFrame* frame) {
    const Orientation orientation = OrientationOf(is.st);
    int w = frame->width, h = frame->height;
    OrientedSize(orientation, w, h);
    const int stride = hookStride(w);
    const int size = stride * h;
    HookBuffer& hb = is.hook;
    if (!hb.pool || hb.poolSize != size) {
        av_buffer_pool_uninit(&hb.pool);
        hb.pool =
            av_buffer_pool_init(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, av_buffer_alloc);
        hb.poolSize = size;
    }
    av::FramePtr out = av::makeFrame();
    if (!out || !hb.pool) return nullptr;
    out->buf[0] = av_buffer_pool_get(hb.pool);
    if (!out->buf[0]) return nullptr;
    out->format = AV_PIX_FMT_BGR24;
    out->width = w;
    out->height = h;
    out->data[0] = out->buf[0]->data;
    out->linesize[0] = stride;
    av_frame_copy_props(out.get(), frame);
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;
    SwsContext* s = hookConverter(hb.toBgr, frame->width, frame->height,
                                  static_cast<AVPixelFormat>(frame->format), AV_PIX_FMT_BGR24, full);
    if (!s) return nullptr;
    if (orientation.identity()) {
        sws_scale(s, frame->data, frame->linesize, 0, h, out->data, out->linesize);
    } else {
        // Converted as stored, then turned upright into the hook's picture.
        const int storedStride = hookStride(frame->width);
        hb.scratch.resize(static_cast<size_t>(storedStride) * frame->height);
        uint8_t* bgr[4] = {hb.scratch.data(), nullptr, nullptr, nullptr};
        int bgrStride[4] = {storedStride, 0, 0, 0};
        sws_scale(s, frame->data, frame->linesize, 0, frame->height, bgr, bgrStride);
        OrientPixels(orientation, hb.scratch.data(), storedStride, frame->width, frame->height, 3,
                     out->data[0], stride);
        if (orientation.transpose && frame->sample_aspect_ratio.num > 0)
            out->sample_aspect_ratio = av_inv_q(frame->sample_aspect_ratio);
    }
    // RGB is full range by nature; a range flag would make the scaler widen the YUV it produces.
    out->color_range = AVCOL_RANGE_UNSPECIFIED;

    // The hook gets the part of the picture the chain's crop keeps, so that its effects (a
    // mirror, a blur at the edges, mosaic blocks) apply to the picture the output shows and
    // not to the whole frame before the crop; the crop filter then takes exactly that part.
    const std::string& own = m_inputs[m_segment]->plan.filters;
    HookRect keep{0, 0, w, h};
    LeadingCrop(own.empty() ? m_settings.plan.video.filters : own, w, h, keep);
    HookFrame hf;
    hf.task = m_settings.hooks.task;
    hf.data = out->data[0] + static_cast<size_t>(keep.y) * stride + static_cast<size_t>(keep.x) * 3;
    hf.width = keep.width;
    hf.height = keep.height;
    hf.stride = stride;
    hf.ptsUs =
        frame->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(frame->pts, is.st->time_base, av::kMicroseconds);
    m_settings.hooks.input(hf);
    return out;
}

Result<av::FramePtr> TranscodeJob::runOutputHook(OutStream& os, AVFrame* frame) {
    const int w = frame->width, h = frame->height;
    const int stride = hookStride(w);
    HookBuffer& hb = os.hook;
    hb.scratch.resize(static_cast<size_t>(stride) * h + AV_INPUT_BUFFER_PADDING_SIZE);
    const auto fmt = static_cast<AVPixelFormat>(frame->format);
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;
    SwsContext* to = hookConverter(hb.toBgr, w, h, fmt, AV_PIX_FMT_BGR24, full);
    SwsContext* from = hookConverter(hb.fromBgr, w, h, AV_PIX_FMT_BGR24, fmt, full);
    if (!to || !from) return makeError("Cannot convert the picture for the video hook.");
    uint8_t* bgr[4] = {hb.scratch.data(), nullptr, nullptr, nullptr};
    int bgrStride[4] = {stride, 0, 0, 0};
    sws_scale(to, frame->data, frame->linesize, 0, h, bgr, bgrStride);

    HookFrame hf;
    hf.task = m_settings.hooks.task;
    hf.data = hb.scratch.data();
    hf.width = w;
    hf.height = h;
    hf.stride = stride;
    hf.ptsUs = frame->pts == AV_NOPTS_VALUE
                   ? 0
                   : av_rescale_q(frame->pts, av_buffersink_get_time_base(os.graph.sink), av::kMicroseconds) +
                         m_segmentOffsetUs;
    m_settings.hooks.output(hf);

    av::FramePtr out = av::makeFrame();
    if (!out) return makeError("Out of memory.");
    out->format = frame->format;
    out->width = w;
    out->height = h;
    if (av_frame_get_buffer(out.get(), 0) < 0) return makeError("Out of memory.");
    av_frame_copy_props(out.get(), frame);
    sws_scale(from, bgr, bgrStride, 0, h, out->data, out->linesize);
    return out;
}

} // namespace clipmoth::media
