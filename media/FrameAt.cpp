#include "media/FrameAt.h"

namespace clipmoth::media {

Result<PictureAt> DecodePictureAt(Prober& prober, int64_t targetUs) {
    prober.seek(targetUs);
    PictureAt at;
    bool have = false;
    // A key frame interval is far below this; it only stops a runaway walk.
    for (int n = 0; n < 100000; ++n) {
        if (!prober.decodeNextVideoFrame()) break;
        if (prober.positionUs() > targetUs && have) break;
        Image im;
        if (!prober.copyPicture(im, 3)) break;
        at.picture = std::move(im);
        at.ptsUs = prober.positionUs();
        have = true;
        if (prober.positionUs() >= targetUs) break;
    }
    if (!have || at.picture.empty()) return makeError("no picture at that time");
    return at;
}

} // namespace clipmoth::media
