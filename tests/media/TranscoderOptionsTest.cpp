// The option parser: what each option of the option strings becomes, and the refusals.
#include "media/TranscodeOptions.h"
#include "media/TranscodePipeline.h"

#include <gtest/gtest.h>

using namespace clipmoth::media;

namespace {

// One row of the settings table. The check folds all its comparisons into a single bool, so a
// failure names the row but not the field that differed; split a row when that matters.
struct ValueCase {
    const char* name;
    const char* options;
    std::function<bool(const OutputPlan&)> check;
};

// Each row is parsed from scratch into its own plan, so no setting carries over from one row to
// the next, and order matters only within an options string.
TEST(TranscoderOptions, OutputOptionsBecomeTheirSettings) {
    const ValueCase cases[] = {
        {"bit rates with SI suffix", " -b:v 800k -b:a 128k",
         [](const OutputPlan& s) { return s.video.bitRate == 800000 && s.audio.bitRate == 128000; }},
        {"the later audio rate wins (3gp's 12.2k)", " -b:a 128k -ac 1 -ar 8000 -b:a 12.2k",
         [](const OutputPlan& s) {
             // Both -b:a values are written to the same field in reading order, so 128000 is
             // replaced by 12.2 * 1000 = 12200.
             return s.audio.bitRate == 12200 && s.audio.channels == 1 && s.audio.sampleRate == 8000;
         }},
        {"frame rates: decimal, fraction", " -r 23.976",
         [](const OutputPlan& s) {
             // The decimal is kept exactly and reduced: 23.976 = 23976/1000, and dividing both by
             // 8 gives 2997/125. It is not rounded to the nearby 24000/1001.
             return s.video.frameRate == Ratio{2997, 125};
         }},
        {"frame rate fraction", " -r 15000/1001",
         [](const OutputPlan& s) {
             // A rate written as a fraction keeps its terms; 15000 and 1001 share no factor, so
             // there is nothing to reduce.
             return s.video.frameRate == Ratio{15000, 1001};
         }},
        {"codecs and copy", " -c:a copy -c:v libx264 -c:s copy",
         [](const OutputPlan& s) {
             return s.audio.codec == "copy" && s.video.codec == "libx264" && s.subtitle.codec == "copy";
         }},
        {"qscale is the video quality", " -qscale 0.01 ",
         [](const OutputPlan& s) { return s.video.qscale == 0.01; }},
        {"aspect", " -aspect 16:9",
         [](const OutputPlan& s) {
             return s.video.aspect == Ratio{16, 9};
         }},
        {"divx tag and strictness per stream type",
         " -c:v mpeg4 -tag:v DIVX -vstrict unofficial -astrict experimental",
         [](const OutputPlan& s) {
             // The tag packs its four characters with the first in the lowest byte: D is 0x44, I
             // 0x49, V 0x56, X 0x58, giving 0x58564944. The strictness words become FFmpeg's
             // levels, unofficial -1 and experimental -2, held separately for picture and sound.
             return s.video.tag == 0x58564944u && s.video.strict == -1 && s.audio.strict == -2 &&
                    s.video.codec == "mpeg4";
         }},
        {"quoted filter chain", R"( -vf "crop=100:80:10:20,pad=320:240:0:30:black,scale=320:240")",
         [](const OutputPlan& s) {
             // The surrounding quotes are dropped, while the commas and colons inside stay for the
             // filter graph to interpret.
             return s.video.filters == "crop=100:80:10:20,pad=320:240:0:30:black,scale=320:240";
         }},
        {"maps in order", " -map 0:v -map 0:a:0 -map 0:s?",
         [](const OutputPlan& s) {
             // Index -1 stands for a map without a stream number, as in 0:v, and differs from the
             // explicit 0 of 0:a:0. The trailing question mark sets only the optional flag.
             return s.maps.size() == 3 && s.maps[0].type == 'v' && s.maps[0].index == -1 &&
                    s.maps[1].type == 'a' && s.maps[1].index == 0 && !s.maps[1].optional &&
                    s.maps[2].type == 's' && s.maps[2].optional;
         }},
        {"switches", " -vn -sn", [](const OutputPlan& s) { return s.video.disabled && s.subtitle.disabled; }},
        {"duration, volume, threads", " -vol 512 -t 12.5 -threads 4",
         [](const OutputPlan& s) { return s.volume == 512 && s.durationUs == 12500000 && s.threads == 4; }},
        {"forced formats", " -f psp", [](const OutputPlan& s) { return s.format == "psp"; }},
        {"pal-dvd target", " -target pal-dvd",
         [](const OutputPlan& s) {
             // One -target word fills the container, both codecs, picture size, rates and muxer
             // settings together. The name is kept in target as well.
             return s.format == "dvd" && s.video.codec == "mpeg2video" && s.audio.codec == "ac3" &&
                    s.video.width == 720 && s.video.height == 576 && s.video.frameRate == Ratio{25, 1} &&
                    s.video.gop == 15 && s.video.bitRate == 6000000 && s.video.maxRate == 9000000 &&
                    s.video.bufSize == 1835008 && s.audio.bitRate == 448000 && s.audio.sampleRate == 48000 &&
                    s.packetSize == 2048 && s.muxRate == 10080000 && s.video.pixelFormat == "yuv420p" &&
                    s.target == "pal-dvd";
         }},
        {"ntsc-vcd target", " -target ntsc-vcd",
         [](const OutputPlan& s) {
             // The NTSC norm shows in the height of 240, the 30000/1001 rate and the GOP of 18,
             // against 15 in the PAL row above.
             return s.format == "vcd" && s.video.codec == "mpeg1video" && s.audio.codec == "mp2" &&
                    s.video.height == 240 && s.video.frameRate == Ratio{30000, 1001} && s.video.gop == 18 &&
                    s.video.minRate == 1150000 && s.audio.channels == 2 && s.muxRate == 1411200 &&
                    s.preloadUs == 440000;
         }},
        {"svcd target", " -target pal-svcd",
         [](const OutputPlan& s) {
             // Unlike the other two targets, this one leaves the mux rate without a value, and it
             // passes an extra encoder option through codecOptions.
             return s.video.width == 480 && s.video.height == 576 && s.packetSize == 2324 && !s.muxRate &&
                    s.video.codecOptions.count("scan_offset") == 1;
         }},
        {"a target's bit rates never replace the user's, wherever written",
         " -b:v 3000k -b:a 128k -target pal-dvd",
         [](const OutputPlan& s) { return s.video.bitRate == 3000000 && s.audio.bitRate == 128000; }},
        {"an option after the target overrides it", " -target ntsc-dvd -ar 44100 -c:a mp2",
         [](const OutputPlan& s) { return s.audio.sampleRate == 44100 && s.audio.codec == "mp2"; }},
        {"an option before the target is overridden by it", " -c:v libx264 -target ntsc-dvd",
         [](const OutputPlan& s) { return s.video.codec == "mpeg2video"; }},
    };
    // A refused string stops the whole test, because the plan must not be read from a failed
    // result; a wrong setting only marks its row and the loop goes on.
    for (const auto& c : cases) {
        auto r = ParseOutputOptions(c.options);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().full();
        EXPECT_TRUE(c.check(*r)) << c.name;
    }
}

// The second argument is called for the norm when the target has no pal- or ntsc- prefix. The
// resolved name is what ends up in the plan: dvd with Pal becomes pal-dvd, with its 576 lines.
TEST(TranscoderOptions, TargetWithoutNormAsksForTheGuess) {
    auto pal = ParseOutputOptions(" -target dvd", [] { return Norm::Pal; });
    ASSERT_TRUE(pal.ok());
    EXPECT_EQ(pal->target, "pal-dvd");
    EXPECT_EQ(pal->video.height, 576);
    auto ntsc = ParseOutputOptions(" -target vcd", [] { return Norm::Ntsc; });
    ASSERT_TRUE(ntsc.ok());
    EXPECT_EQ(ntsc->video.height, 240);
    // An undetermined norm refuses the options instead of falling back to one of the two.
    auto unknown = ParseOutputOptions(" -target dvd", [] { return Norm::Unknown; });
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().message.find("Could not determine norm"), std::string::npos);
}

// Pairs of an option string and a part of the expected message. The messages quote the offending
// option or value, so rewording one in the parser means changing its row here.
TEST(TranscoderOptions, RefusesWhatItDoesNotKnow) {
    const std::pair<const char*, const char*> cases[] = {
        {" -foo 1", "Unrecognized option '-foo'."},
        {" -b:v", "Missing argument for option '-b:v'."},
        {" -b:v fast", "Invalid value 'fast' for option '-b:v'."},
        {" -b:a -128k", "Invalid value '-128k' for option '-b:a'."},
        {" -ac 0", "Invalid value '0' for option '-ac'."},
        {" -ar 44.1x", "Invalid value '44.1x' for option '-ar'."},
        {" -r 0", "Invalid frame rate value: '0'."},
        {" -aspect 0:1", "Invalid aspect ratio: '0:1'."},
        {" -t later", "Invalid duration for t: 'later'."},
        {" -t 0", "The length to convert is 0 (-t 0): the trim's start and end are the same."},
        {" -vstrict sloppy", "Invalid value 'sloppy' for option '-vstrict'."},
        {" -map x:v", "Invalid stream map: 'x:v'."},
        {" -map 0:q", "Invalid stream map: '0:q'."},
        {" -f nosuchformat", "Requested output format 'nosuchformat' is not a suitable output format."},
        {" -target pal-laserdisc", "Unknown target: 'pal-laserdisc'."},
        {" -b:v 800k stray", "Unexpected text 'stray' in the output options."},
        {R"( -vf "scale=320:240)", "Unterminated quote"},
    };
    for (const auto& [options, message] : cases) {
        auto r = ParseOutputOptions(options);
        ASSERT_FALSE(r.ok()) << options;
        // The text is searched for, not compared whole, so a message may say more around it, as
        // the short unterminated quote row relies on.
        EXPECT_NE(r.error().message.find(message), std::string::npos)
            << options << " gave: " << r.error().message;
    }
}

TEST(TranscoderOptions, InputOptions) {
    auto r = ParseInputOptions(" -vn -ss 1.5 -t 00:00:02.25");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->noVideo);
    // Times are held in microseconds, whether written as seconds or as a clock time: 1.5 gives
    // 1500000 and 00:00:02.25 gives 2250000.
    EXPECT_EQ(r->startUs, 1500000);
    EXPECT_EQ(r->durationUs, 2250000);
    auto none = ParseInputOptions("");
    ASSERT_TRUE(none.ok());
    // No -ss leaves the start without a value, which callers can tell apart from an explicit start
    // of 0.
    EXPECT_FALSE(none->startUs.has_value());
    // A joined input's own picture chain.
    auto chain = ParseInputOptions(R"( -ss 0 -t 2 -vf "pad=640:480:0:60:black,scale=320:240")");
    ASSERT_TRUE(chain.ok());
    EXPECT_EQ(chain->filters, "pad=640:480:0:60:black,scale=320:240");

    // Input options are a smaller set: -b:v is accepted for outputs but unknown here, and a bare
    // word is refused rather than taken as a file name. A zero start is fine in the chain above,
    // but a zero length is not.
    const std::pair<const char*, const char*> bad[] = {
        {" -ss", "Missing argument"},
        {" -ss -1", "Invalid duration for ss"},
        {" -b:v 800k", "Unrecognized option '-b:v'."},
        {" movie.mp4", "Unexpected text"},
        {" -t 0", "The length to convert is 0"},
        {" -vf", "Missing argument"},
    };
    for (const auto& [options, message] : bad) {
        auto e = ParseInputOptions(options);
        ASSERT_FALSE(e.ok()) << options;
        EXPECT_NE(e.error().message.find(message), std::string::npos)
            << options << " gave: " << e.error().message;
    }
}

TEST(TranscoderOptions, SingleValues) {
    EXPECT_EQ(ParseBitRate("12.2k"), 12200);
    EXPECT_EQ(ParseBitRate("2M"), 2000000);
    EXPECT_EQ(ParseBitRate("1Ki"), 1024);
    // The B suffix counts bytes, so the result is multiplied by 8: 1 * 1000 * 8 = 8000 bits. Ki is
    // the binary step of 1024.
    EXPECT_EQ(ParseBitRate("1kB"), 8000);
    EXPECT_FALSE(ParseBitRate("k").has_value());
    // A suffix without a number and a number that is not finite both give no value.
    EXPECT_FALSE(ParseBitRate("inf").has_value());
    EXPECT_EQ(ParseTag("DIVX"), 0x58564944u);
    // The hexadecimal form has to be recognised before the four-character form, since 0x31 is
    // itself four characters long and would otherwise pack to 0x31337830.
    EXPECT_EQ(ParseTag("0x31"), 0x31u);
    EXPECT_EQ(ParseFrameRate("ntsc"), (Ratio{30000, 1001}));
    // An aspect is matched to a nearby small fraction: 1.7777 is 17777/10000 exactly, yet 16/9 is
    // wanted. Frame rates above are kept exact instead.
    EXPECT_EQ(ParseAspect("1.7777"), (Ratio{16, 9}));
    EXPECT_EQ(ParseTimeUs("90"), 90000000);
}

TEST(TranscoderOptions, SplitKeepsQuotedTextTogether) {
    auto r = SplitOptions(R"( -vf "pad=320:240:0:30, scale='min(320,iw)':-2"  -t 2 )");
    ASSERT_TRUE(r.ok());
    // The four words are -vf, the chain, -t and 2. The blank inside the double quotes does not
    // split, the single quotes there survive for the filter, and the doubled blank before -t adds
    // no empty word.
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ((*r)[1], "pad=320:240:0:30, scale='min(320,iw)':-2");
    EXPECT_EQ((*r)[3], "2");
}

// A crop whose edges do not fall on whole chroma samples is taken in 4:4:4, of the same depth
// and range; every other chain goes to the graph as written.
TEST(TranscoderOptions, OddCropsAreTakenOnWholeSamples) {
    // With 4:2:0, one odd value among width, height, x and y is enough: 398:258:100:41 changes for
    // its y of 41. With 4:2:2 only the horizontal values count, so 259 rows from 41 pass but an x
    // of 101 does not. A crop that is not first in the chain, or whose size is an expression, is
    // left as written even when odd.
    const struct {
        const char* chain;
        AVPixelFormat format;
        const char* want;
    } cases[] = {
        {"crop=398:258:100:40,pad=430:258:16:0:black", AV_PIX_FMT_YUV420P,
         "crop=398:258:100:40,pad=430:258:16:0:black"},
        {"crop=399:259:101:41,pad=431:259:16:0:black", AV_PIX_FMT_YUV420P,
         "format=yuv444p,crop=399:259:101:41,pad=431:259:16:0:black"},
        {"crop=398:258:100:41", AV_PIX_FMT_YUV420P, "format=yuv444p,crop=398:258:100:41"},
        {"crop=398:259:100:41", AV_PIX_FMT_YUV422P, "crop=398:259:100:41"}, // whole rows of chroma
        {"crop=398:258:101:40", AV_PIX_FMT_YUV422P, "format=yuv444p,crop=398:258:101:40"},
        {"crop=398:258:101:40", AV_PIX_FMT_YUVJ420P, "format=yuvj444p,crop=398:258:101:40"},
        {"crop=398:258:101:40", AV_PIX_FMT_YUV420P10LE, "format=yuv444p10le,crop=398:258:101:40"},
        {"crop=399:259:101:41", AV_PIX_FMT_BGR24, "crop=399:259:101:41"}, // the hook's pictures
        {"crop=399:259:101:41", AV_PIX_FMT_YUV444P, "crop=399:259:101:41"},
        {"scale=320:240,crop=99:59:1:1", AV_PIX_FMT_YUV420P, "scale=320:240,crop=99:59:1:1"},
        {"crop=iw-1:ih:1:0", AV_PIX_FMT_YUV420P, "crop=iw-1:ih:1:0"},
        {"", AV_PIX_FMT_YUV420P, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CropOnWholeSamples(c.chain, c.format), c.want) << c.chain << " in " << c.format;
}

} // namespace
