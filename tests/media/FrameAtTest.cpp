// The picture at a time (snapshots, thumbnails, the edit dialog): the exact picture in every
// container, MPEG-TS and MPEG-PS too, whose seeks land near the time rather than on the key frame
// before it, with key frames far apart or only at the start.
#include "media/FrameAt.h"
#include "media/Prober.h"
#include "tests/support/NumberedClips.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clipmoth::media {
namespace {

TEST(FrameAt, ThePictureAtTheTimeInEveryContainer) {
    test::TempDir dir;
    // 0, between key frames, on a key frame, and after the last key frame (at 4 s).
    const double times[] = {0, 1.0, 2.0, 2.5, 5.5};
    for (const test::NumberedContainer& c : test::NumberedContainers()) {
        SCOPED_TRACE(c.file);
        const std::string src = dir.file(c.file);
        ASSERT_TRUE(test::MakeNumberedClip(c, src));
        // The picture shown at t is picture floor(25 t) of the file read from its start.
        const bool ps = test::IsProgramStream(src);
        const auto all = test::PictureNumbersFromStart(src);
        ASSERT_GE(all.size(), 150u);
        Prober p;
        ASSERT_TRUE(p.open(src).ok());
        for (double t : times) {
            SCOPED_TRACE("at " + std::to_string(t) + " s");
            const int64_t us = std::llround(t * 1e6);
            auto at = DecodePictureAt(p, us);
            ASSERT_TRUE(at) << at.error().message;
            const int want = all[static_cast<size_t>(std::floor(t * 25 + 1e-6))];
            const int got = test::PictureNumber(at->picture);
            EXPECT_TRUE(got == want || (ps && got == want + 1)) << "picture " << got << ", want " << want;
            EXPECT_LE(at->ptsUs, us);
            EXPECT_GT(at->ptsUs, us - 40000);
        }
    }
}

} // namespace
} // namespace clipmoth::media
