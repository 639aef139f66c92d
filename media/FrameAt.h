#pragma once
// The picture shown at a given time of a file: what a snapshot saves and the preview shows after
// a seek.
// Thread: the prober's owner thread.
#include "common/Image.h"
#include "common/Result.h"
#include "media/Prober.h"

#include <cstdint>

namespace clipmoth::media {

struct PictureAt {
    Image picture;     // 24-bit BGR, top-down
    int64_t ptsUs = 0; // its time, counted like Prober::positionUs
};

// Seeks to targetUs and decodes forward to the last picture that starts at or before it (the
// first picture after the seek point when the time falls before it). Fails when no picture
// decodes there.
Result<PictureAt> DecodePictureAt(Prober& prober, int64_t targetUs);

} // namespace clipmoth::media
