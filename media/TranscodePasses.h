#pragma once
// Two-pass encoding for jobs fitted to a size: which encoders have a first pass, where the first
// pass's statistics live, and how each encoder is told about them.
//
// The statistics live in a folder of their own under the system's temporary folder ($TMPDIR),
// made for one job and removed with everything in it when the job ends, however it ends
// (finished, failed, stopped): libx264 and libx265 write there themselves (with side files of
// their own), the other encoders hand their lines to us and we write them.
// Owned by one job's worker thread.
#include "common/Result.h"

#include <cstdio>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVCodec;
struct AVDictionary;

namespace clipmoth::media {

// True for the encoders run in two passes (opts: the encoder's options): libx264, libx265, libvpx
// (VP8 and VP9) unless under the realtime deadline, libaom-av1 and
// libavcodec's MPEG-style encoders (MPEG-4 and its Microsoft variants, H.263, Sorenson, MPEG-1
// and MPEG-2). Every other encoder (WMV 8 among them: its second pass was refused by the encoder
// at rates the check below lets through) runs one pass with capped rate control, and the check
// after it.
bool HasTwoPasses(const AVCodec* codec, const AVDictionary* opts);
// True for the encoders that write their statistics file themselves (libx264, libx265); the
// others hand their lines to a StatsWriter.
bool WritesOwnStats(const AVCodec* codec);

class PassStats {
public:
    // A fresh folder for one job's statistics.
    static Result<std::unique_ptr<PassStats>> create();
    ~PassStats(); // removes the folder and everything in it
    PassStats(const PassStats&) = delete;
    PassStats& operator=(const PassStats&) = delete;

    const std::string& folder() const { return m_folder; }
    const std::string& file() const { return m_file; }

private:
    PassStats() = default;
    std::string m_folder;
    std::string m_file;
};

// What one video encoder needs for its pass (1 or 2), set before it is opened. Pass 2 of the
// encoders that take their statistics from us reads them into enc->stats_in, which they parse
// when opened: the caller frees it with FreeStatsIn right after avcodec_open2. Pass 2 of the
// MPEG-style encoders fails here, before opening, when the encoder's own plan for the rate on the
// first pass's pictures fails (MpegPassPlan.h): it would refuse to open, and corrupt its heap.
Result<void> ConfigurePass(AVCodecContext* enc, const AVCodec* codec, AVDictionary** opts, int pass,
                           const std::string& statsFile);
void FreeStatsIn(AVCodecContext* enc);

// The first pass's lines of the encoders that hand them to us (stats_out): appended to the
// statistics file after each packet and once more at the end, each text written once.
class StatsWriter {
public:
    StatsWriter() = default;
    ~StatsWriter();
    StatsWriter(const StatsWriter&) = delete;
    StatsWriter& operator=(const StatsWriter&) = delete;

    Result<void> open(const std::string& file);
    bool active() const { return m_file != nullptr; }
    // Writes enc->stats_out when it holds something not yet written.
    Result<void> take(const AVCodecContext* enc);
    Result<void> close();

private:
    FILE* m_file = nullptr;
    std::string m_last;
};

} // namespace clipmoth::media
