#pragma once
// PQ and HLG pictures shown as the BT.709 SDR picture our conversions write: the thumbnail, the
// preview, the edit dialog and snapshots pass HDR frames through the same tone map the option
// builder chains for 8-bit targets, so each shows what the converted file will hold.
// Thread: one owner thread per mapper; the chain text is shared read-only.
#include "media/AvHandles.h"

struct AVFrame;
struct AVFilterContext;

namespace clipmoth::media {

// The filters that tone-map a PQ or HLG picture to BT.709: to linear light (100 cd/m2 as 1.0),
// to BT.709 primaries, a curve that keeps everything up to SDR white as it is and rolls the
// highlights off smoothly, back to BT.709's transfer in limited range, 8-bit 4:2:0.
extern const char* const kToneMapFilters;

// True for a frame whose transfer is PQ (SMPTE 2084) or HLG (ARIB STD-B67).
bool IsHdrFrame(const AVFrame* frame);

class ToneMapper {
public:
    ToneMapper();
    ~ToneMapper();
    ToneMapper(const ToneMapper&) = delete;
    ToneMapper& operator=(const ToneMapper&) = delete;

    // The frame mapped to BT.709 SDR (yuv420p), scaled first to width x height when both are
    // above 0 (cheaper for a small view); null when the filters fail. The result lives until the
    // next call. The graph is kept while frames keep their size and format.
    const AVFrame* map(const AVFrame* frame, int width = 0, int height = 0);

private:
    bool configure(const AVFrame* frame, int width, int height);

    av::GraphPtr m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    int m_inW = 0, m_inH = 0, m_inFormat = -1, m_outW = 0, m_outH = 0;
    av::FramePtr m_out;
};

} // namespace clipmoth::media
