#pragma once
// The plan libavcodec's MPEG-style rate control (mpeg4, msmpeg4, h263, flv, mpeg1/2video) makes
// when its second pass opens, worked out here beforehand on the first pass's statistics. When the
// plan fails the encoder refuses to open, and libavcodec 59 then frees its rate expression twice
// (the process aborts): a second pass whose plan fails is never opened.
//
// The plan searches a factor on every picture's first-pass cost (40 halving steps); at each it
// takes each picture's quantiser from its cost, ties the I and B pictures to the P pictures
// around them, limits the change between neighbours, blurs over pictures of the same type, holds
// each within the buffer's limits and lmin..lmax, and adds up the bits this gives. It fails when
// every factor it tries gives more bits than the rate allows, or when the search ends more than
// 1 % away from the rate.
// Pure: no state, any thread.
#include "common/Result.h"

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVDictionary;

namespace clipmoth::media {

// The values of the encoder's context the plan reads, as they are once the options are applied.
struct MpegRateControl {
    int64_t bitRate = 0; // bit/s
    int64_t maxRate = 0; // bit/s, 0: none
    int64_t minRate = 0; // bit/s, 0: none
    int bufferSize = 0;  // bits, 0: none
    double framesPerSecond = 25;
    int lmin = 2 * 118; // lambda units (QP times 118)
    int lmax = 31 * 118;
    float iFactor = -0.8f, iOffset = 0, bFactor = 1.25f, bOffset = 1.25f;
    int maxQdiff = 3; // QP
    float qblur = 0.5f, qcompress = 0.5f, qsquish = 0, qmodAmp = 0;
    int qmodFreq = 0;
    float aggressivity = 1, maxVbvUse = 0, minVbvUse = 3;
    int maxBFrames = 0;
    int macroblocks = 300; // of one picture
    bool mpeg4 = false;    // MPEG-4 stuffs at least 4 bytes when its buffer overflows
    std::string equation;  // the rate equation; empty: libavcodec's own ("tex^qComp")
};

struct MpegPassVerdict {
    bool accepted = false;
    double expectedBits = 0;  // of the search's last step
    double availableBits = 0; // the rate over the pictures' time
};

// The encoder's verdict on its second pass with these statistics (its first pass's lines), or an
// error when they cannot be read.
Result<MpegPassVerdict> PlanMpegPass(const std::string& stats, const MpegRateControl& rc);

// The values an MPEG-style encoder of this context will plan with once opened with these
// options (its codec must be set). An error when the options cannot be applied.
Result<MpegRateControl> MpegRateControlOf(const AVCodecContext* enc, const AVDictionary* opts);

} // namespace clipmoth::media
