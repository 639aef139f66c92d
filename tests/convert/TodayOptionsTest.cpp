// The option rules of the "Today" page's profiles: frame rates kept up to a most, today's
// encoders and their tags, Opus where MP4 and WebM carry it, fast start, colour tags, portrait
// frames, the blurred fill, and HDR pictures tone-mapped for 8-bit targets on every profile.
#include "convert/OptionBuilder.h"

#include "media/Libraries.h"
#include "profiles/Panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace clipmoth::convert {
namespace {

using sources::TDVDItem;
using ItemEdit = std::function<void(TDVDItem&)>;

// A 1920x1080 phone clip at 30 fps with a profile of today's page applied: H.264 and AAC in MP4,
// 1920x1080, the source's rate up to 60 fps.
TDVDItem phoneItem() {
    TDVDItem it;
    it.titleBlock.setAspectCode(999);
    it.source.sourceName = "/videos/phone.mp4";
    it.output.outputName = "phone";
    it.output.profileName = "Phone";
    it.output.profileIndex = 0;
    it.texts.stateText = "Ready";
    it.checked = true;
    it.source.durationUs = it.trim.trimEnd = 10000000;
    it.source.hasAudio = it.source.hasVideo = true;
    it.source.sourceWidth = 1920;
    it.source.sourceHeight = 1080;
    it.source.sourceKind = "MP4";
    it.source.sourceVideoBitRate = 17000000;
    it.source.sourceFrameRate = 30;
    it.source.sourceSampleRate = 48000;
    it.source.sourceAudioBitRate = 256000;
    it.source.sourceChannels = 2;
    it.source.sourceAspectText = "1.77777777777778";
    it.source.sourceAudioCodec = "aac";
    it.source.sourceVideoCodec = "hevc";
    it.source.sourceColorTransfer = "bt709";
    it.output.outputExt = ".mp4";
    it.output.outputWidth = 1920;
    it.output.outputHeight = 1080;
    it.output.aspectText = "Auto";
    it.output.videoBitRate = 8000000;
    it.output.frameRate = -60;
    it.output.sampleRate = 48000;
    it.output.audioBitRate = 160000;
    it.output.channels = 2;
    it.output.audioEncoder = "aac";
    it.output.videoEncoder = "H264";
    it.output.volume = -1;
    return it;
}

std::string build(const ItemEdit& edit, const std::string& extra = "today") {
    TDVDItem it = phoneItem();
    if (edit) edit(it);
    profiles::Catalogue catalogue;
    profiles::TFormat f;
    f.Name = "Phone";
    f.Extra = extra;
    catalogue.profiles().push_back(f);
    PanelChoices panel;
    panel.outputFolder = "/out";
    BatchContext batch;
    batch.processorCount = 2;
    const auto out = BuildOutputOptions(it, catalogue, panel, batch);
    return out ? out->options : "<none>";
}

void expectParts(const std::string& options, const std::vector<std::string>& present,
                 const std::vector<std::string>& absent) {
    for (const auto& p : present)
        EXPECT_NE(options.find(p), std::string::npos) << "missing \"" << p << "\" in" << options;
    for (const auto& a : absent)
        EXPECT_EQ(options.find(a), std::string::npos) << "unexpected \"" << a << "\" in" << options;
}

TEST(TodayOptions, KeepTheSourceRateUpToTheMost) {
    struct Case {
        double source;
        double most; // the profile's "Up to" rate
        const char* rate;
        double nominal = 0; // the rate every picture's time falls on; 0 unknown
    };
    const Case cases[] = {
        {30, 60, "-r 30 "},
        {60, 60, "-r 60 "},
        {59.94006, 60, "-r 60000/1001 "},
        {29.97003, 60, "-r 30000/1001 "},
        {23.976, 60, "-r 24000/1001 "},
        {25, 60, "-r 25 "},
        {50, 60, "-r 50 "},
        {120, 60, "-r 60 "}, // halved, not 23.976
        {60, 30, "-r 30 "},  // every other picture
        {50, 30, "-r 25 "},  // 50 to 25, not to 30
        {59.94006, 30, "-r 30000/1001 "},
        {27.4, 60, "-r 30000/1001 "}, // a variable rate's average: the next common rate above it
        // A phone between 20 and 60 fps: its nominal 60, halved where the most is 30.
        {36.2, 60, "-r 60 ", 60},
        {36.2, 30, "-r 30 ", 60},
        {27.4, 60, "-r 30000/1001 ", 90000}, // a nominal rate that is no common one
        {36.2, 60, "-r 48 ", 30},            // a nominal rate below the average
        {25, 60, "-r 25 ", 50},              // a steady average stands (fields counted as pictures)
        {0, 60, "-r 30 "},                   // no rate stated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " (nominal " + std::to_string(c.nominal) + ") up to " +
                     std::to_string(c.most));
        expectParts(build([&](TDVDItem& it) {
                        it.source.sourceFrameRate = c.source;
                        it.source.sourceNominalFrameRate = c.nominal;
                        it.output.frameRate = -c.most;
                    }) + " ",
                    {c.rate}, {"-r 23.976"});
    }
    // A fixed rate chosen in the panel is written as it stands; -1 keeps the design's own rule.
    expectParts(build([](TDVDItem& it) { it.output.frameRate = 25; }), {"-r 25"}, {});
    expectParts(build([](TDVDItem& it) {
                    it.output.frameRate = -1;
                    it.source.sourceFrameRate = 60;
                }),
                {"-r 23.976"}, {});
}

TEST(TodayOptions, EncodersTagsAndContainers) {
    struct Case {
        const char* name;
        const char* ext;
        const char* video;
        const char* audio;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string av1 = AvailableAv1Encoder();
    const std::vector<Case> cases = {
        {"H.264 MP4",
         ".mp4",
         "H264",
         "aac",
         {"-c:a aac", "-c:v libx264", "-preset veryfast", "-profile:v high", "-pix_fmt yuv420p",
          "-movflags +faststart", "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv",
          "-b:a 160k", "-threads 2"},
         {"-tag:v"}},
        {"HEVC MP4",
         ".mp4",
         "hevc",
         "aac",
         {"-c:v libx265", "-tag:v hvc1", "-preset superfast", "-pix_fmt yuv420p", "-movflags +faststart",
          "-color_trc bt709"},
         {"-c:v hevc"}},
        {"AV1 MP4",
         ".mp4",
         "av1",
         "opus",
         {"-c:v " + av1, "-c:a libopus", "-movflags +faststart"},
         {"-c:a aac"}},
        {"AV1 WebM",
         ".webm",
         "av1",
         "opus",
         {"-f webm", "-c:v " + av1, "-c:a libopus"},
         {"libvpx ", "libvorbis", "movflags"}},
        {"VP9 WebM",
         ".webm",
         "vp9",
         "opus",
         {"-f webm", "-c:v libvpx-vp9", "-deadline realtime", "-cpu-used 8", "-row-mt 1", "-c:a libopus"},
         {"libvorbis", "movflags"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectParts(build([&](TDVDItem& it) {
                        it.output.outputExt = c.ext;
                        it.output.videoEncoder = c.video;
                        it.output.audioEncoder = c.audio;
                    }),
                    c.present, c.absent);
    }
    // The voice note: audio only, Opus at a speech rate (the design's 64 kbit/s floor is for AAC and MP3).
    expectParts(build([](TDVDItem& it) {
                    it.output.outputExt = ".opus";
                    it.output.outputWidth = it.output.outputHeight = 0;
                    it.output.videoEncoder = "";
                    it.output.audioEncoder = "opus";
                    it.output.audioBitRate = 32000;
                    it.output.channels = 1;
                }),
                {"-vn", "-b:a 32k", "-ac 1", "-ar 48000", "-c:a libopus", "-application voip"},
                {"-b:a 128k", "movflags", "-colorspace", "-pix_fmt"});
    // The same rules stay off the design's own profiles.
    expectParts(build({}, "hd"), {"-c:v libx264"}, {"-preset", "-movflags", "-colorspace", "-pix_fmt"});
}

TEST(TodayOptions, PortraitClipsAndTheBlurredFill) {
    // A portrait clip on a landscape frame of today's page comes out upright at the profile's size.
    expectParts(build([](TDVDItem& it) {
                    it.source.sourceWidth = 1080;
                    it.source.sourceHeight = 1920;
                    it.source.sourceAspectText = "0.5625";
                }),
                {"scale=1080:1920"}, {"pad=", "scale=1920:1080"});
    // A wide clip in the vertical frame: over its own blurred picture by default, with bars
    // when the aspect list says "Bars".
    auto vertical = [](const std::string& aspect) {
        return [aspect](TDVDItem& it) {
            it.output.outputWidth = 1080;
            it.output.outputHeight = 1920;
            it.output.aspectText = aspect;
        };
    };
    const std::string blurred = build(vertical("Auto"));
    expectParts(blurred,
                {"split=2", "boxblur", "scale=1080:1920,setsar=1[fill_blur]",
                 "scale=1080:608,setsar=1[fill_pic]", "overlay=0:656"},
                {"pad="});
    expectParts(build(vertical(profiles::kBlurredFill)), {"boxblur", "overlay=0:656"}, {"pad="});
    expectParts(build(vertical(profiles::kBars)), {"pad=", "scale=1080:1920"}, {"boxblur", "-aspect Bars"});
    // On the design's profiles the default stays bars; the fill only when asked for.
    expectParts(build(vertical("Auto"), "web"), {"pad="}, {"boxblur"});
    expectParts(build(vertical(profiles::kBlurredFill), "web"), {"boxblur"}, {"pad=", "-aspect Blurred"});
}

TEST(TodayOptions, HdrPicturesAreToneMappedForEightBitTargets) {
    const std::string toneMap =
        "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius";
    const std::string sdrTags = "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv";
    for (const char* transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        auto hdr = [transfer](const char* encoder, const char* extra) {
            return build(
                [&](TDVDItem& it) {
                    it.source.sourceColorTransfer = transfer;
                    it.source.sourceBitDepth = 10;
                    it.output.videoEncoder = encoder;
                },
                extra);
        };
        // Tone-mapped before the picture is scaled, and tagged BT.709, on today's H.264 ...
        const std::string h264 = hdr("H264", "today");
        expectParts(h264, {"-vf \"" + toneMap, sdrTags, "-pix_fmt yuv420p"}, {});
        EXPECT_LT(h264.find("tonemap"), h264.find("scale=1920:1080")) << h264;
        // ... and on the design's own profiles, which are all 8-bit.
        expectParts(hdr("H264", "hd"), {toneMap, sdrTags}, {});
        // Today's HEVC keeps the HDR picture in 10 bits with the source's own tags.
        expectParts(hdr("hevc", "today"), {"-c:v libx265", "-pix_fmt yuv420p10le"}, {"tonemap", "bt709"});
    }
    // An SDR picture is never tone-mapped.
    expectParts(build({}), {}, {"tonemap", "zscale"});
    expectParts(build({}, "hd"), {}, {"tonemap", "-colorspace"});
}

} // namespace
} // namespace clipmoth::convert
