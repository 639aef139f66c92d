#pragma once
// One input of a transcoding job: the demuxer opened with the job's input options, sought to the
// start point, and the offset that makes the start point time 0. Owned by one thread at a time
// (the owner's while the job is checked, the worker's while it runs).
#include "common/Result.h"
#include "media/AvHandles.h"
#include "media/DvdSource.h"
#include "media/TranscodeOptions.h"

#include <atomic>
#include <memory>
#include <string>

namespace clipmoth::media {

struct InputFile {
    std::string fileName;
    InputPlan plan;
    std::unique_ptr<DvdSource> dvd; // an "opendvd:" title; declared first so it outlives ctx
    av::InputPtr ctx;
    int64_t tsOffsetUs = 0; // added to every timestamp: minus (start point + the file's start time)
    int64_t lengthUs = 0;   // what this input contributes from its start point, 0 when unknown

    // Opens, reads the stream parameters, discards the streams the options switch off and seeks.
    // stop (may be null) interrupts blocking reads.
    static Result<std::unique_ptr<InputFile>> open(const std::string& fileName, const InputPlan& plan,
                                                   const std::atomic<bool>* stop);

    // Every stream read again, except those the input options switch off.
    void resetDiscards();
    // The flag that interrupts blocking reads from now on (may be null).
    void setStopFlag(const std::atomic<bool>* stop);

    // Why the input ended before its end: the sectors of a DVD title that could not be read.
    // Empty otherwise. On the reading thread.
    std::string readFailure() const { return dvd ? dvd->readFailure() : std::string(); }

    bool usable(const AVStream* st) const { return st->discard != AVDISCARD_ALL; }
    bool hasUsable(AVMediaType type) const;
    // The offset in a stream's time base.
    int64_t offsetIn(AVRational tb) const { return av_rescale_q(tsOffsetUs, av::kMicroseconds, tb); }
    // A packet read from the stream with time base tb, moved so that the start point is time 0.
    void shift(AVPacket* pkt, AVRational tb) const {
        const int64_t offset = offsetIn(tb);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    }
};

} // namespace clipmoth::media
