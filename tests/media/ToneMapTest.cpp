// HDR phone clips: the prober tells their transfer and depth, and the pictures it copies (the
// thumbnail, the edit dialog's frames, the snapshots' source) are the SDR picture a conversion
// makes, not the washed-out or dark one a plain conversion of PQ or HLG values gives.
#include "media/Prober.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clipmoth::media {
namespace {

// A grey picture (0x808080 in BT.709) stored with the HDR transfer, as a phone's 10-bit HEVC clip.
bool makeGreyClip(const std::string& out, const std::string& transfer) {
    if (transfer.empty())
        return test::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=160x120:r=25:d=0.2", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", "-color_trc", "bt709", "-colorspace", "bt709",
                             "-color_primaries", "bt709", out});
    return test::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=160x120:r=25:d=0.2", "-vf",
                         "format=gbrpf32le,zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
                             ":p=bt2020:m=bt2020nc:r=tv:npl=100,format=yuv420p10le",
                         "-c:v", "libx265", "-x265-params", "log-level=error", "-color_trc", transfer,
                         "-color_primaries", "bt2020", "-colorspace", "bt2020nc", out});
}

// The mean green of the copied picture's middle.
double middleGreen(Prober& prober) {
    Image im;
    if (!prober.decodeNextVideoFrame() || !prober.copyPicture(im, 3)) return -1;
    double sum = 0;
    int n = 0;
    for (int y = im.height / 4; y < im.height * 3 / 4; ++y)
        for (int x = im.width / 4; x < im.width * 3 / 4; ++x, ++n)
            sum += im.data[static_cast<size_t>(y) * im.stride + x * 3 + 1];
    return sum / n;
}

TEST(ToneMap, HdrPicturesAreToldAndCopiedAsTheSdrPicture) {
    test::TempDir dir;
    const std::string sdrClip = dir.file("sdr.mp4");
    ASSERT_TRUE(makeGreyClip(sdrClip, ""));
    Prober sdr;
    ASSERT_TRUE(sdr.open(sdrClip));
    ASSERT_EQ(sdr.videoStreams().size(), 1u);
    EXPECT_EQ(sdr.videoStreams()[0].colorTransfer, "bt709");
    EXPECT_EQ(sdr.videoStreams()[0].bitDepth, 8);
    EXPECT_FALSE(IsHdrTransfer(sdr.videoStreams()[0].colorTransfer));
    const double reference = middleGreen(sdr);
    ASSERT_GT(reference, 100);

    for (const std::string transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const std::string clip = dir.file(transfer + ".mp4");
        ASSERT_TRUE(makeGreyClip(clip, transfer));
        Prober p;
        ASSERT_TRUE(p.open(clip));
        ASSERT_EQ(p.videoStreams().size(), 1u);
        EXPECT_EQ(p.videoStreams()[0].colorTransfer, transfer);
        EXPECT_EQ(p.videoStreams()[0].bitDepth, 10);
        EXPECT_TRUE(IsHdrTransfer(transfer));
        EXPECT_NEAR(middleGreen(p), reference, 3);
    }
}

} // namespace
} // namespace clipmoth::media
