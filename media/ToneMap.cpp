/*
 * Runs HDR pictures through a libavfilter graph that goes from a buffer source through an optional
 * scaler and the tone-mapping chain to a buffer sink. The map method is the entry: it has
 * configure build the graph again when the picture or the wanted size differs from what the graph
 * was made for, then pushes one frame in and pulls one out. The source and sink pointers belong to
 * the graph, so they are good only while m_graph is set.
 */
#include "media/ToneMap.h"

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

const char* const kToneMapFilters =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

bool IsHdrFrame(const AVFrame* frame) {
    return frame && (frame->color_trc == AVCOL_TRC_SMPTE2084 || frame->color_trc == AVCOL_TRC_ARIB_STD_B67);
}

ToneMapper::ToneMapper() = default;
ToneMapper::~ToneMapper() = default;

// Builds in a local graph and moves it to m_graph only when all of it worked, so a failure at any
// step leaves m_graph empty and the next map call tries again.
bool ToneMapper::configure(const AVFrame* f, int width, int height) {
    m_graph.reset();
    m_source = m_sink = nullptr;
    av::GraphPtr graph(avfilter_graph_alloc());
    if (!graph) return false;
    // One thread: the mapper runs beside the decoder and the player's own threads.
    graph->nb_threads = 1;
    const std::string args = "video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
                             ":pix_fmt=" + std::to_string(f->format) + ":time_base=1/1:pixel_aspect=1/1";
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                     graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0)
        return false;
    std::string chain = kToneMapFilters;
    // With 320 and 180 the chain starts with scale=320:180, ahead of the costly float steps. One
    // size alone above 0 is ignored.
    if (width > 0 && height > 0)
        chain = "scale=" + std::to_string(width) + ":" + std::to_string(height) + "," + chain;
    AVFilterInOut* outs = avfilter_inout_alloc();
    AVFilterInOut* ins = avfilter_inout_alloc();
    if (!outs || !ins) {
        avfilter_inout_free(&outs);
        avfilter_inout_free(&ins);
        return false;
    }
    // The names are seen from outside the chain: "in" is the source's open output, "out" the
    // sink's open input. They are duplicated because avfilter_inout_free frees them.
    outs->name = av_strdup("in");
    outs->filter_ctx = src;
    ins->name = av_strdup("out");
    ins->filter_ctx = sink;
    // Parsing takes what it linked out of both lists and leaves the rest, so they are freed after
    // success and failure alike.
    int ret = avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &ins, &outs, nullptr);
    avfilter_inout_free(&outs);
    avfilter_inout_free(&ins);
    if (ret < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) return false;
    m_graph = std::move(graph);
    m_source = src;
    m_sink = sink;
    m_inW = f->width;
    m_inH = f->height;
    m_inFormat = f->format;
    m_outW = width;
    m_outH = height;
    return true;
}

const AVFrame* ToneMapper::map(const AVFrame* frame, int width, int height) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
    if (!m_graph || frame->width != m_inW || frame->height != m_inH || frame->format != m_inFormat ||
        width != m_outW || height != m_outH) {
        if (!configure(frame, width, height)) return nullptr;
    }
    // A new reference to the same picture, so the pts can change without touching the caller's
    // frame. The buffer source takes this reference over.
    av::FramePtr in(av_frame_clone(frame));
    if (!in) return nullptr;
    in->pts = 0;
    if (av_buffersrc_add_frame(m_source, in.get()) < 0) {
        m_graph.reset(); // a graph that refused a frame is rebuilt for the next
        return nullptr;
    }
    if (!m_out) m_out = av::makeFrame();
    // Lets go of the picture the last call returned.
    av_frame_unref(m_out.get());
    if (av_buffersink_get_frame(m_sink, m_out.get()) < 0) {
        m_graph.reset();
        return nullptr;
    }
    return m_out.get();
}

} // namespace clipmoth::media
