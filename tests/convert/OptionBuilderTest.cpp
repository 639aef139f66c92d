/*
 * Checks the text that turns a conversion job into ffmpeg-style options and an output path. A
 * baseline item is altered by small per-row edits and passed through BuildOutputOptions, and the
 * result is compared either as a whole string or by fragments that must or must not occur. Tests
 * that depend on state carried between calls, such as paths already taken in a batch or values
 * written back to the item, call the builder directly instead of using the helper. Input options
 * and the encoder look-ups are checked at the end.
 */
#include "convert/OptionBuilder.h"

#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace clipmoth::convert {
namespace {

using sources::TDVDItem;
using ItemEdit = std::function<void(TDVDItem&)>;
using PanelEdit = std::function<void(PanelChoices&)>;

// A 10-second 640x480 H.264/AAC file at 25 fps, with a 320x240 MP4 profile applied.
TDVDItem fileItem() {
    TDVDItem it;
    it.titleBlock.setPictureWidth(640);
    it.titleBlock.setPictureHeight(480);
    it.titleBlock.setAspectCode(999);
    it.source.sourceName = "/videos/clip.mp4";
    it.output.outputName = "clip_mp4_Output_1";
    it.output.profileName = "MP4";
    // An item in state "Done" gets no options at all, so the baseline has to carry a different
    // state.
    it.texts.stateText = "Ready";
    it.checked = true;
    it.source.durationUs = 10000000;
    it.trim.trimStart = 0;
    // The output length comes from the trim points, not from durationUs: 10000000 - 0 microseconds
    // is printed as "-t 10".
    it.trim.trimEnd = 10000000;
    it.source.hasAudio = it.source.hasVideo = true;
    it.source.sourceWidth = 640;
    it.source.sourceHeight = 480;
    it.source.sourceKind = "MP4";
    // Bit rates are held in bits per second and printed in thousands, so 1000000 appears as
    // "1000k" and the profile's 768000 as "768k".
    it.source.sourceVideoBitRate = 1000000;
    it.source.sourceFrameRate = 25;
    it.source.sourceSampleRate = 44100;
    it.source.sourceAudioBitRate = 128000;
    it.source.sourceChannels = 2;
    it.source.sourceAspectText = "1.33333333333333";
    // Codec, bit rate, channel count and sample rate all agree with the .mp4 output below, so the
    // baseline copies its audio. A row that wants to see an audio encoder has to break that match.
    it.source.sourceAudioCodec = "aac";
    it.source.sourceVideoCodec = "h264";
    it.output.outputExt = ".mp4";
    // This size and the lower video rate differ from the source, so the baseline re-encodes its
    // H.264 picture. smartFit() removes both differences and gets a stream copy instead.
    it.output.outputWidth = 320;
    it.output.outputHeight = 240;
    it.output.aspectText = "Auto";
    it.output.videoBitRate = 768000;
    it.output.frameRate = 25;
    it.output.sampleRate = 44100;
    it.output.audioBitRate = 128000;
    it.output.channels = 2;
    it.output.audioEncoder = "";
    it.output.videoEncoder = "";
    // -1 leaves "-vol" out. Zero is a real level and is written as "-vol 0", so it cannot serve as
    // the neutral value here.
    it.output.volume = -1;
    return it;
}

// "Smart Fit" everywhere: same size, rate, frame rate and audio as the source.
void smartFit(TDVDItem& it) {
    it.output.outputWidth = it.output.outputHeight = -1;
    // With -1 the builder works out the rate. Here H.264 stays H.264 and the result is the
    // source's 1000k, but for other codec pairs it can be higher or lower, as AutomaticVideoRate
    // shows.
    it.output.videoBitRate = -1;
    it.output.frameRate = -1;
    it.output.sampleRate = -1;
    it.output.audioBitRate = -1;
    it.output.channels = -1;
}

// Outcome of one BuildOutputOptions call, kept together so that a test can look at the options,
// the item after the call and the load added to the batch.
struct Built {
    // Empty when the builder skipped the item.
    std::optional<media::OutputOptions> out;
    // The item as the builder left it, with resolved sizes and encoder names written back into it.
    TDVDItem item;
    int load = 0;
    // Gives a readable placeholder for a skipped item, so a search for an expected option fails
    // with a message instead of dereferencing an empty optional.
    std::string options() const { return out ? out->options : "<none>"; }
};

// Runs one job from the baseline. The item edit is applied to a fresh fileItem(), the panel edit
// comes after the folder is set and may therefore replace it, and both edits finish before the
// builder sees anything.
Built build(const ItemEdit& editItem, const PanelEdit& editPanel = {}, const std::string& folder = "/out") {
    Built b;
    b.item = fileItem();
    // Table rows pass nullptr for "no change", which gives an empty std::function. Calling one
    // throws, hence the test first.
    if (editItem) editItem(b.item);
    PanelChoices panel;
    panel.outputFolder = folder;
    if (editPanel) editPanel(panel);
    // A new batch for each call keeps taken paths and encoder load from leaking between rows. That
    // is why many rows can expect the same "clip_mp4_Output_1" name without a numbered suffix.
    BatchContext batch;
    // Fixed so that "-threads 4" and the expected loads do not depend on the machine running the
    // tests.
    batch.processorCount = 4;
    const profiles::Catalogue catalogue;
    b.out = BuildOutputOptions(b.item, catalogue, panel, batch);
    b.load = batch.encoderLoad;
    return b;
}

// Plain substring search, with no check on the order of the fragments. Blanks inside a fragment
// matter: "-r 25 " insists that the value ends there, and "-r " does not match "-ar 44100" because
// of its dash.
void expectParts(const std::string& options, const std::vector<std::string>& present,
                 const std::vector<std::string>& absent) {
    for (const auto& p : present)
        EXPECT_NE(options.find(p), std::string::npos) << "missing \"" << p << "\"";
    for (const auto& a : absent)
        EXPECT_EQ(options.find(a), std::string::npos) << "unexpected \"" << a << "\"";
}

// One row whose complete option string is known. A null edit leaves the baseline item or panel as
// it is.
struct ExactCase {
    const char* name;
    ItemEdit item;
    PanelEdit panel;
    const char* options;
};

// Comparing whole strings fixes the order and the spacing of the options, including the leading
// blank, which the fragment tests further down leave open.
TEST(OptionBuilder, WholeOptionStrings) {
    const ExactCase cases[] = {
        {"typical re-encode", nullptr, nullptr,
         " -b:v 768k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a copy -c:v libx264 -aspect 1.33333333333333 -t 10"
         " -map 0:v -map 0:a:0 -vf \"scale=320:240\" -threads 4"},
        // Same picture, same rates: both streams copied, no filter at all.
        {"stream copy", smartFit, nullptr,
         " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a copy -c:v copy -aspect 1.33333333333333 -t 10"
         " -map 0:v -map 0:a:0"},
        // The same job with one effect re-encodes, scaling to its own size.
        {"copy with an effect",
         [](TDVDItem& it) {
             // Compared with the row before, the effect changes the video alone: libx264 replaces
             // the copy and the filter and thread options appear, while the audio is still copied.
             smartFit(it);
             it.effects.brightness = 10;
         },
         nullptr,
         " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a copy -c:v libx264 -aspect 1.33333333333333 -t 10"
         " -map 0:v -map 0:a:0 -vf \"scale=640:480\" -threads 4"},
        {"VBR medium", nullptr,
         [](PanelChoices& p) {
             // Quality mode replaces "-b:v 768k" by "-qscale 4 ". The two blanks after the 4 are
             // part of the exact text being compared.
             p.vbrChecked = true;
             p.vbrIndex = 1;
         },
         " -qscale 4  -b:a 128k -ac 2 -ar 44100 -r 25 -c:a copy -c:v libx264 -aspect 1.33333333333333 -t 10"
         " -map 0:v -map 0:a:0 -vf \"scale=320:240\" -threads 4"},
        // Audio profile: "-vn " (with its blank), no video rate, no scale, still rates and length.
        {"audio only",
         [](TDVDItem& it) {
             it.output.outputExt = ".mp3";
             // A size of 0x0, unlike -1, marks a job without a picture. The baseline's 768000
             // video rate is still set in the item and must not reach the options.
             it.output.outputWidth = it.output.outputHeight = 0;
             it.output.audioBitRate = 192000;
         },
         nullptr, " -b:a 192k -ac 2 -ar 44100 -vn  -t 10 -map 0:v -map 0:a:0"},
        {"pal dvd",
         [](TDVDItem& it) {
             // "-target" brings its own codecs and frame rate, so this row expects neither "-c:v",
             // "-c:a" nor "-r". The aspect is written as 4:3 rather than as the source's decimal
             // text.
             it.output.outputExt = ".dvd";
             it.output.outputWidth = 720;
             it.output.outputHeight = 576;
             it.output.frameRate = -1;
             it.output.videoBitRate = -1;
         },
         [](PanelChoices& p) {
             // The rows set index and text as a pair, 1 with "PAL" and 2 with "NTSC". Keep the two
             // in step when adding a row.
             p.normIndex = 1;
             p.normText = "PAL";
         },
         " -b:v 1000k -b:a 128k -target pal-dvd -ac 2 -ar 44100 -aspect 4:3 -t 10 -map 0:v -map 0:a:0"
         " -vf \"scale=720:576\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = build(c.item, c.panel);
        // A skipped item would make the dereference below undefined. ASSERT leaves the whole test
        // at this point, so later rows are not run.
        ASSERT_TRUE(b.out);
        EXPECT_EQ(b.out->options, c.options);
    }
}

// One row checked by fragments: every entry in present must occur in the options and no entry in
// absent may.
struct PartsCase {
    const char* name;
    ItemEdit item;
    PanelEdit panel;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    const char* fileName = nullptr; // expected output path under /out, when given
};

// Shows how much the extension alone decides: codecs, sample rate, frame rate, size and file name.
// Some of these extensions are keys rather than real file endings, so ".rm10" ends up as
// "_rv10.rm". The 3gp row expects both "-b:a 128k" and "-b:a 12.2k", because the fixed speech rate
// is added to the ordinary one instead of replacing it.
TEST(OptionBuilder, ContainerRules) {
    // Makes an item edit that sets the extension and then runs an optional further edit.
    auto ext = [](const char* e, ItemEdit more = nullptr) {
        // Both captures are copies because the returned lambda outlives this call. Copying the
        // pointer is enough for e, since the rows pass string literals.
        return [e, more](TDVDItem& it) {
            it.output.outputExt = e;
            if (more) more(it);
        };
    };
    // In the first rows 22050 Hz survives for flv, while 48000 (flv) and 8000 (swf) become 44100.
    // Rows asking for 96000 bit/s audio do so to differ from the source's 128000; at the baseline
    // rate the AAC track would be copied into an mp4 and no encoder would show.
    const PartsCase cases[] = {
        {"flv keeps 22050",
         ext(".flv", [](TDVDItem& it) { it.output.sampleRate = 22050; }),
         nullptr,
         {"-ar 22050"},
         {"-ar 44100"}},
        {"flv lifts 48000",
         ext(".flv", [](TDVDItem& it) { it.output.sampleRate = 48000; }),
         nullptr,
         {"-ar 44100"},
         {"-ar 48000"}},
        {"swf lifts 8000",
         ext(".swf", [](TDVDItem& it) { it.output.sampleRate = 8000; }),
         nullptr,
         {"-ar 44100"},
         {}},
        {"ogg", ext(".ogg"), nullptr, {"-c:a libvorbis", "-c:v libtheora"}, {}, "/out/clip_mp4_Output_1.ogg"},
        {"psp",
         ext(".psp",
             [](TDVDItem& it) {
                 // The requested 480x272 gives way to a fixed 320x240. The rate 15000/1001 is
                 // about 14.985 fps, and the name gets a "_psp" tag in front of a plain ".mp4".
                 it.output.outputWidth = 480;
                 it.output.outputHeight = 272;
             }),
         nullptr,
         {" -f psp", "-c:v mpeg4", "-c:a aac -astrict experimental", "-ar 24000", "-r 15000/1001",
          "scale=320:240"},
         {"scale=480:272"},
         "/out/clip_mp4_Output_1_psp.mp4"},
        {"ipod keeps its frame rate",
         ext(".ipod"),
         nullptr,
         {"-c:v mpeg4", "-c:a aac", "-r 25", "scale=320:240"},
         {"15000/1001"},
         "/out/clip_mp4_Output_1_ipod.mp4"},
        {"mp4",
         ext(".mp4", [](TDVDItem& it) { it.output.audioBitRate = 96000; }),
         nullptr,
         {"-c:a aac", "-c:v libx264"},
         {}},
        {"m4v",
         ext(".m4v", [](TDVDItem& it) { it.output.audioBitRate = 96000; }),
         nullptr,
         {"-c:a aac"},
         {"-c:v"}},
        {"mov, first audio encoder",
         ext(".mov", [](TDVDItem& it) { it.output.audioBitRate = 96000; }),
         nullptr,
         {"-c:a aac"},
         {}},
        {"mov, another audio encoder",
         ext(".mov", [](TDVDItem& it) { it.output.audioBitRate = 96000; }),
         [](PanelChoices& p) { p.audioEncoderIndex = 1; },
         {},
         {"-c:a"}},
        {"rm10", ext(".rm10"), nullptr, {"-c:v rv10"}, {}, "/out/clip_mp4_Output_1_rv10.rm"},
        {"rm", ext(".rm"), nullptr, {"-c:v rv20"}, {}, "/out/clip_mp4_Output_1_rv20.rm"},
        {"webm", ext(".webm"), nullptr, {" -f webm", "-c:v libvpx", "-c:a libvorbis"}, {}},
        {"wmv", ext(".wmv"), nullptr, {"-c:v wmv2", "-c:a wmav2"}, {}},
        {"mkv over a chosen encoder",
         ext(".mkv", [](TDVDItem& it) { it.output.videoEncoder = "xvid"; }),
         nullptr,
         {"-c:a ac3", "-c:v libx264", "-c:s copy", "-map 0:s?"},
         {"libxvid"}},
        {"wma",
         ext(".wma",
             [](TDVDItem& it) {
                 // 0x0 makes this an audio-only job, hence the "-vn" next to the wmav2 encoder.
                 it.output.outputWidth = it.output.outputHeight = 0;
                 it.output.audioBitRate = 96000;
             }),
         nullptr,
         {" -vn", "-c:a wmav2"},
         {}},
        {"3gp",
         ext(".3gp", [](TDVDItem& it) { it.output.audioEncoder = "aac"; }),
         nullptr,
         {"-b:a 128k", "-b:a 12.2k", "-ac 1", "-ar 8000", "-c:a aac"},
         {"-ac 2"}},
        {"3g2", ext(".3g2"), nullptr, {"-b:a 12.2k", "-ac 1", "-ar 8000"}, {}},
        {"dv", ext(".dv"), nullptr, {}, {"-r "}},
        {"dv pal frame",
         ext(".dv",
             [](TDVDItem& it) {
                 // For dv the frame size picks the frame rate: 720x576 means 25 fps even though
                 // the source runs at 29.97. The plain dv row above, at 320x240, fits neither norm
                 // and gets no "-r".
                 it.output.outputWidth = 720;
                 it.output.outputHeight = 576;
                 it.source.sourceFrameRate = 29.97;
             }),
         nullptr,
         {"-r 25 "},
         {"-r 29.97"}},
        {"dv ntsc frame",
         ext(".dv",
             [](TDVDItem& it) {
                 // 480 lines mean 30000/1001, about 29.97 fps, overriding the 25 that both the
                 // source and the profile give.
                 it.output.outputWidth = 720;
                 it.output.outputHeight = 480;
                 it.source.sourceFrameRate = 25;
             }),
         nullptr,
         {"-r 30000/1001 "},
         {"-r 25"}},
        {"vcd ntsc",
         ext(".vcd"),
         [](PanelChoices& p) {
             // The norm replaces the profile's 320x240 by the disc frame and ends up in the file
             // name. "-r" is left out, although the profile sets 25 fps, because "-target" fixes
             // the rate.
             p.normIndex = 2;
             p.normText = "NTSC";
         },
         {"-target ntsc-vcd", "-aspect 4:3", "scale=352:240"},
         {"-r "},
         "/out/clip_mp4_Output_1_ntsc_vcd.mpg"},
        {"svcd pal",
         ext(".svcd"),
         [](PanelChoices& p) {
             p.normIndex = 1;
             p.normText = "PAL";
         },
         {"-target pal-svcd", "scale=480:576"},
         {"-r "},
         "/out/clip_mp4_Output_1_pal_svcd.mpg"},
        {"vob",
         ext(".vob", [](TDVDItem& it) { it.output.audioEncoder = "mp2"; }),
         [](PanelChoices& p) {
             // A vob is built like a dvd, down to the target name, but its file keeps the ".vob"
             // ending and gets no norm tag. The mp2 asked for in the item is replaced by ac3.
             p.normIndex = 2;
             p.normText = "NTSC";
         },
         {"-target ntsc-dvd", "-c:a ac3", "scale=720:480"},
         {"-r "},
         "/out/clip_mp4_Output_1.vob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = build(c.item, c.panel);
        ASSERT_TRUE(b.out);
        expectParts(b.out->options, c.present, c.absent);
        // Rows without an expected path hold a null pointer, which must not be compared with a
        // std::string.
        if (c.fileName) {
            EXPECT_EQ(b.out->fileName, c.fileName);
        }
    }
}

// One row of the automatic bit rate table. dvdMode goes to the panel, the remaining inputs to the
// item, and rate is the expected option without its leading blank.
struct RateCase {
    const char* name;
    bool dvdMode;
    const char* sourceCodec;
    const char* sourceKind;
    const char* encoder;
    const char* ext;
    const char* rate;
};

// For file sources the result depends on the source codec and on whether the output counts as
// H.264. From 1000k, an H.264 source gives 1000k or else 2000k, a RealVideo source 2000k or 4000k,
// and other sources 500k or 1000k. An mkv counts as H.264 even with xvid chosen, whereas an mp4
// with xvid does not. In DVD mode the two .mp4 rows differ in the encoder alone, giving 3000k or
// 800k.
TEST(OptionBuilder, AutomaticVideoRate) {
    // Source rate 1000 kbit/s throughout.
    const RateCase cases[] = {
        {"DVD, H.264", true, "mpeg2video", "DVD", "H264", ".mp4", "-b:v 3000k"},
        {"DVD, other", true, "mpeg2video", "DVD", "", ".mp4", "-b:v 800k"},
        {"h264 source, auto, mp4", false, "h264", "MP4", "Smart Fit", ".mp4", "-b:v 1000k"},
        {"avc source, H.264 encoder, mkv", false, "avc1", "MOV", "AVC1", ".mkv", "-b:v 1000k"},
        {"h264 source, H.264 into avi", false, "h264", "MP4", "h264", ".avi", "-b:v 1000k"},
        {"h264 source, auto into avi", false, "h264", "MP4", "", ".avi", "-b:v 2000k"},
        {"h264 source, xvid into mp4", false, "h264", "MP4", "xvid", ".mp4", "-b:v 2000k"},
        {"rm source, H.264", false, "rv40", "RMVB", "H264", ".avi", "-b:v 2000k"},
        {"rm source, mkv", false, "rv40", "RM", "xvid", ".mkv", "-b:v 2000k"},
        {"rm source, auto mp4", false, "rv40", "RM", "-1", ".m4v", "-b:v 2000k"},
        {"rm source, otherwise", false, "rv40", "RM", "", ".avi", "-b:v 4000k"},
        {"other source, H.264", false, "mpeg4", "AVI", "H264", ".avi", "-b:v 500k"},
        {"other source, mkv", false, "mpeg4", "AVI", "", ".mkv", "-b:v 500k"},
        {"other source, auto mov", false, "mpeg4", "AVI", "", ".mov", "-b:v 500k"},
        {"other source, xvid mp4", false, "mpeg4", "AVI", "xvid", ".mp4", "-b:v 1000k"},
        {"other source, otherwise", false, "mpeg4", "AVI", "", ".wmv", "-b:v 1000k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = build(
            [&c](TDVDItem& it) {
                // Without this the baseline's explicit 768000 would be used and the table would
                // test nothing.
                it.output.videoBitRate = -1;
                it.source.sourceVideoCodec = c.sourceCodec;
                it.source.sourceKind = c.sourceKind;
                it.output.videoEncoder = c.encoder;
                it.output.outputExt = c.ext;
            },
            [&c](PanelChoices& p) { p.dvdMode = c.dvdMode; });
        ASSERT_TRUE(b.out);
        // Cuts the text off before the audio rate, so the video rate has to be the very first
        // option. If " -b:a" were missing, find() would return npos, substr() would keep the whole
        // string and the comparison would fail.
        EXPECT_EQ(b.out->options.substr(0, b.out->options.find(" -b:a")), std::string(" ") + c.rate);
    }
}

TEST(OptionBuilder, AudioRatesAndChannels) {
    // Rates from 64000 to 192000 are kept, while 63999, 256000 and the automatic -1 fall back to
    // 128k. The pair 63999 and 64000 pins the lower edge.
    const struct {
        int64_t rate;
        const char* text;
    } rates[] = {{256000, "-b:a 128k"}, {-1, "-b:a 128k"},   {63999, "-b:a 128k"},
                 {64000, "-b:a 64k"},   {96000, "-b:a 96k"}, {192000, "-b:a 192k"}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        const Built b = build([&r](TDVDItem& it) { it.output.audioBitRate = r.rate; });
        // The blanks on both sides make sure that a complete option is found and not the beginning
        // of a longer one.
        EXPECT_NE(b.options().find(std::string(" ") + r.text + " "), std::string::npos) << b.options();
    }

    // A count of -1 follows the source, but the encoder has the last word: mp3 and vorbis fold six
    // channels down to two, while ac3 and aac keep six. A source with 0 channels gives no "-ac" at
    // all.
    const struct {
        const char* name;
        int channels, sourceChannels;
        const char* encoder;
        const char* ext;
        const char* ac; // "" for none
    } channelCases[] = {
        {"mono", 1, 6, "", ".avi", "-ac 1"},
        {"as the source, stereo", -1, 2, "", ".avi", "-ac 2"},
        {"as the source, no audio", -1, 0, "", ".avi", ""},
        {"surround source, mp3 default", -1, 6, "", ".avi", "-ac 2"},
        {"surround source, ac3 chosen", -1, 6, "AC3", ".avi", "-ac 6"},
        {"six asked, aac default", 6, 2, "Smart Fit", ".mp4", "-ac 6"},
        {"six asked, vorbis", 6, 2, "-1", ".ogg", "-ac 2"},
    };
    for (const auto& c : channelCases) {
        SCOPED_TRACE(c.name);
        const Built b = build([&c](TDVDItem& it) {
            it.output.channels = c.channels;
            it.source.sourceChannels = c.sourceChannels;
            it.output.audioEncoder = c.encoder;
            it.output.outputExt = c.ext;
        });
        if (*c.ac) {
            EXPECT_NE(b.options().find(std::string(" ") + c.ac + " "), std::string::npos) << b.options();
        } else {
            EXPECT_EQ(b.options().find(" -ac "), std::string::npos) << b.options();
        }
    }
}

// Encoder names are matched without regard to case and translated to library names. The remaining
// rows cover how frame rate, aspect, subtitles and length are written.
TEST(OptionBuilder, EncoderNamesFrameRateVolumeAndDivx) {
    const PartsCase cases[] = {
        {"xvid",
         [](TDVDItem& it) {
             it.output.outputExt = ".avi";
             it.output.videoEncoder = "Xvid";
         },
         nullptr,
         {"-c:v libxvid"},
         {}},
        {"x264",
         [](TDVDItem& it) {
             it.output.outputExt = ".avi";
             it.output.videoEncoder = "x264";
         },
         nullptr,
         {"-c:v libx264"},
         {}},
        {"avc1",
         [](TDVDItem& it) {
             it.output.outputExt = ".avi";
             // "x264" in the row above and "AVC1" here both lead to libx264.
             it.output.videoEncoder = "AVC1";
         },
         nullptr,
         {"-c:v libx264"},
         {}},
        {"mp3 and dts",
         [](TDVDItem& it) {
             it.output.outputExt = ".avi";
             it.output.audioEncoder = "mp3";
         },
         nullptr,
         {"-c:a libmp3lame"},
         {"-astrict"}},
        {"dca is experimental",
         [](TDVDItem& it) {
             // FFmpeg treats its dca encoder as experimental and refuses it without this flag. A
             // chosen audio encoder is honoured in an mkv, in contrast to the video encoder, where
             // libx264 wins over xvid.
             it.output.outputExt = ".mkv";
             it.output.audioEncoder = "DTS";
         },
         nullptr,
         {"-c:a dca -astrict experimental"},
         {}},
        {"divx with a frame rate",
         [](TDVDItem& it) {
             // FFmpeg has no encoder called divx, so the stream is made with mpeg4 and tagged
             // DIVX. The profile's 25 fps stays.
             it.output.outputExt = ".avi";
             it.output.videoEncoder = "DIVX";
         },
         nullptr,
         {"-c:v mpeg4 -tag:v DIVX -vstrict unofficial", "-r 25"},
         {"15000/1001", "-c:v divx"}},
        {"divx without one",
         [](TDVDItem& it) {
             // A dv output of 320x240 gets no frame rate of its own, so the DivX rule supplies
             // 15000/1001 right behind its own options.
             it.output.outputExt = ".dv";
             it.output.videoEncoder = "divx";
         },
         nullptr,
         {"-c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001"},
         {"-c:v divx"}},
        {"source 29.97 kept to two decimals",
         [](TDVDItem& it) {
             // 29.97 lies inside the range that is taken over from the source. The trailing blank
             // in the expected text rules out further decimals.
             it.output.frameRate = -1;
             it.source.sourceFrameRate = 29.97;
         },
         nullptr,
         {"-r 29.97 "},
         {}},
        {"source 30 and above gives 23.976",
         [](TDVDItem& it) {
             // -0.001 counts as automatic just like -1, so a check for exactly -1 would not do.
             // The source's 59.94 is too high to keep and becomes 23.976.
             it.output.frameRate = -0.001;
             it.source.sourceFrameRate = 59.94;
         },
         nullptr,
         {"-r 23.976 "},
         {}},
        {"source below 12 gives 23.976",
         [](TDVDItem& it) {
             it.output.frameRate = -1;
             it.source.sourceFrameRate = 10;
         },
         nullptr,
         {"-r 23.976 "},
         {}},
        {"source 24.999 truncated",
         [](TDVDItem& it) {
             // Cut after two decimals, not rounded: rounding would turn 24.999 into 25.
             it.output.frameRate = -1;
             it.source.sourceFrameRate = 24.999;
         },
         nullptr,
         {"-r 24.99 "},
         {}},
        {"volume", [](TDVDItem& it) { it.output.volume = 0; }, nullptr, {" -vol 0 -b:v"}, {}},
        {"panel aspect",
         [](TDVDItem& it) {
             // An aspect other than "Auto" is passed on as it stands and takes the place of the
             // source's 1.33333333333333.
             it.output.aspectText = "16:9";
             it.output.outputWidth = 640;
             it.output.outputHeight = 480;
         },
         nullptr,
         {"-aspect 16:9"},
         {}},
        {"subtitles disabled",
         [](TDVDItem& it) {
             // Position 1 turns subtitles off, which also has to remove the "-c:s copy" that an
             // mkv otherwise gets.
             it.choice.subtitleListPos = 1;
             it.output.outputExt = ".mkv";
         },
         nullptr,
         {" -sn"},
         {"-c:s copy"}},
        {"no subtitle options in DVD mode",
         [](TDVDItem& it) {
             // The same choice as in the row above, but in DVD mode neither subtitle option may
             // appear.
             it.choice.subtitleListPos = 1;
             it.output.outputExt = ".mkv";
         },
         [](PanelChoices& p) { p.dvdMode = true; },
         {},
         {" -sn", "-c:s copy"}},
        {"trimmed length",
         [](TDVDItem& it) {
             // (4000000 - 1500000) microseconds give 2.5 seconds.
             it.trim.trimStart = 1500000;
             it.trim.trimEnd = 4000000;
         },
         nullptr,
         {" -t 2.5 "},
         {}},
        {"a merged output has no length", nullptr, [](PanelChoices& p) { p.join = true; }, {}, {" -t "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = build(c.item, c.panel);
        ASSERT_TRUE(b.out);
        expectParts(b.out->options, c.present, c.absent);
    }
}

// Jobs that the simple rules would make unacceptable to the libraries, or give a plainly wrong
// picture: copies with filters, copies of changed audio, undetermined norms, disc frames, maps.
TEST(OptionBuilder, JobsStayAcceptableAndThePictureRight) {
    const PartsCase cases[] = {
        // A failed look-up (".rm10" names no format, "mpeg4" names no file type) is no match.
        {"empty default codec is no match",
         [](TDVDItem& it) {
             // smartFit() makes size and rates match the source, so the codec comparison is the
             // one thing left that can refuse the copy.
             smartFit(it);
             it.output.outputExt = ".rm10";
             it.source.sourceVideoCodec = "mpeg4";
             it.source.sourceKind = "AVI";
         },
         nullptr,
         {"-c:v rv10"},
         {"-c:v copy"}},
        // A crop, bars or another size are filters, which a copied stream cannot take.
        {"crop stops the copy",
         [](TDVDItem& it) {
             // The crop values are edges, not sizes, and become crop=640:360:0:0. Padding then
             // restores the 640x480 shape: (480 - 360) / 2 = 60 lines above and below.
             smartFit(it);
             it.crop.cropActive = true;
             it.crop.cropLeft = 0;
             it.crop.cropTop = 0;
             it.crop.cropRight = 640;
             it.crop.cropBottom = 360;
         },
         nullptr,
         {"-c:v libx264", "-vf \"crop=640:360:0:0,pad=640:480:0:60:black,scale=640:480\""},
         {"-c:v copy"}},
        {"bars stop the copy",
         [](TDVDItem& it) {
             smartFit(it);
             it.output.outputExt = ".avi";
             it.source.sourceKind = "AVI";
             it.source.sourceVideoCodec = "mpeg4";
             // 640x480 pixels shown as 16:9 have to fit a 4:3 output of the same size. The padded
             // height is 480 * (16/9) / (4/3) = 640, so each bar is (640 - 480) / 2 = 80, and the
             // result is scaled back to 480 lines.
             it.source.sourceAspectText = "1.77777777777778";
         },
         nullptr,
         {"pad=640:640:0:80:black,scale=640:480", "-aspect 1.33333333333333"},
         {"-c:v copy"}},
        {"psp size stops the copy",
         [](TDVDItem& it) {
             // The codec already matches the mpeg4 of this output, but the fixed 320x240 differs
             // from the source's 640x480 and needs a scale filter.
             smartFit(it);
             it.output.outputExt = ".psp";
             it.source.sourceVideoCodec = "mpeg4";
         },
         nullptr,
         {"-c:v mpeg4", "scale=320:240"},
         {"-c:v copy"}},
        // Audio copy only when channels, rate and level stay.
        {"volume stops the audio copy",
         [](TDVDItem& it) { it.output.volume = 200; },
         nullptr,
         {"-vol 200", "-c:a aac"},
         {"-c:a copy"}},
        {"3gp mono 8000 stops the audio copy",
         [](TDVDItem& it) {
             // The source is AAC too, but it is stereo at 44100 Hz, and a copied stream could not
             // become mono at 8000 Hz.
             it.output.outputExt = ".3gp";
             it.source.sourceKind = "3GP";
             it.output.audioEncoder = "AAC";
         },
         nullptr,
         {"-ac 1 -ar 8000", "-c:a aac"},
         {"-c:a copy"}},
        {"surround fold-down stops the audio copy",
         [](TDVDItem& it) {
             // Codec and rates match the avi default, so six source channels against two output
             // channels are the single reason to re-encode. The next row is the same job with a
             // stereo source, and it is copied.
             it.output.outputExt = ".avi";
             it.source.sourceAudioCodec = "mp3";
             it.source.sourceChannels = 6;
             it.output.channels = -1;
             it.output.audioBitRate = -1;
             it.output.sampleRate = -1;
         },
         nullptr,
         {"-ac 2"},
         {"-c:a copy"}},
        {"matching audio is copied",
         [](TDVDItem& it) {
             it.output.outputExt = ".avi";
             it.source.sourceAudioCodec = "mp3";
             it.output.channels = -1;
             it.output.audioBitRate = -1;
             it.output.sampleRate = -1;
         },
         nullptr,
         {"-c:a copy"},
         {}},
        // Norm "Auto": the source decides, the name keeps "auto".
        {"auto norm, 25 fps is PAL",
         [](TDVDItem& it) { it.output.outputExt = ".dvd"; },
         nullptr,
         {"-target pal-dvd", "scale=720:576"},
         {},
         "/out/clip_mp4_Output_1_auto_dvd.mpg"},
        {"auto norm, 29.97 fps is NTSC",
         [](TDVDItem& it) {
             it.output.outputExt = ".vcd";
             it.source.sourceFrameRate = 29.97;
         },
         nullptr,
         {"-target ntsc-vcd", "scale=352:240"},
         {},
         "/out/clip_mp4_Output_1_auto_vcd.mpg"},
        {"auto norm, svcd gets its frame",
         [](TDVDItem& it) {
             // 24 fps falls on the NTSC side, as 29.97 does, which gives the 480x480 frame instead
             // of the PAL 480x576.
             it.output.outputExt = ".svcd";
             it.source.sourceFrameRate = 24;
         },
         nullptr,
         {"-target ntsc-svcd", "scale=480:480"},
         {}},
        // Disc frames: every source reaches the pad at the frame's size, centred, flagged 4:3 or 16:9.
        {"16:9 source into a dvd",
         [](TDVDItem& it) {
             // A dvd can be flagged 16:9, so the picture fills all of 720x576 and the player
             // restores its shape without bars.
             it.output.outputExt = ".dvd";
             it.source.sourceWidth = 1280;
             it.source.sourceHeight = 720;
             it.source.sourceAspectText = "1.77777777777778";
         },
         [](PanelChoices& p) {
             p.normIndex = 1;
             p.normText = "PAL";
         },
         {"-aspect 16:9", "-vf \"scale=720:576\""},
         {"pad="}},
        {"16:9 source into a vcd",
         [](TDVDItem& it) {
             // A vcd is shown as 4:3, so the wide picture takes (4/3) / (16/9) = 0.75 of the
             // height: 288 * 0.75 = 216 lines, with (288 - 216) / 2 = 36 black lines above and
             // below.
             it.output.outputExt = ".vcd";
             it.source.sourceWidth = 1280;
             it.source.sourceHeight = 720;
             it.source.sourceAspectText = "1.77777777777778";
         },
         [](PanelChoices& p) {
             p.normIndex = 1;
             p.normText = "PAL";
         },
         {"-aspect 4:3", "-vf \"scale=352:216,pad=352:288:0:36:black,scale=352:288\""},
         {}},
        {"16:9 DVD title into a dvd needs no bars",
         [](TDVDItem& it) {
             it.output.outputExt = ".dvd";
             it.source.sourceWidth = 720;
             it.source.sourceHeight = 576;
             // In DVD mode the shape comes from the title's aspect code. The baseline's
             // sourceAspectText still says 1.33333333333333 and must not win.
             it.titleBlock.setAspectCode(1);
             it.output.outputWidth = it.output.outputHeight = -1;
         },
         [](PanelChoices& p) {
             p.normIndex = 1;
             p.normText = "PAL";
             p.dvdMode = true;
         },
         {"-aspect 16:9"},
         {"pad=", "-aspect 4:3"}},
        // A DVD title's sound comes mixed to its locator's channel count: Smart Fit keeps that.
        {"DVD title mixed to mono stays mono",
         [](TDVDItem& it) {
             it.output.channels = -1;
             it.source.sourceChannels = 2;
             it.choice.audioChannels = 1;
         },
         [](PanelChoices& p) { p.dvdMode = true; },
         {"-ac 1"},
         {"-ac 2"}},
        {"DVD 5.1 title mixed to stereo is not widened again",
         [](TDVDItem& it) {
             // The aac default of an mp4 could carry six channels, so the 2 comes from the title's
             // mix and not from a limit of the encoder.
             it.output.channels = -1;
             it.source.sourceChannels = 6;
             it.choice.audioChannels = 2;
         },
         [](PanelChoices& p) { p.dvdMode = true; },
         {"-ac 2"},
         {"-ac 6"}},
        {"dvd audio mp2 becomes ac3",
         [](TDVDItem& it) {
             it.output.outputExt = ".dvd";
             it.output.audioEncoder = "MP2";
         },
         nullptr,
         {"-c:a ac3"},
         {"-c:a aac", "-c:a mp2"}},
        // A 16:9 DVD title letterboxed into an avi of its own size is flagged with the new shape.
        {"letterboxed DVD title keeps no 16:9 flag",
         [](TDVDItem& it) {
             it.output.outputExt = ".avi";
             it.source.sourceWidth = 720;
             it.source.sourceHeight = 576;
             // The 16:9 title goes into a frame of 720 / 576 = 1.25. Exact bars would be (576 *
             // 1.7778 / 1.25 - 576) / 2, about 121.6 lines; the expected 120 gives the padded
             // height 576 + 240 = 816.
             it.titleBlock.setAspectCode(1);
             it.output.outputWidth = it.output.outputHeight = -1;
         },
         [](PanelChoices& p) { p.dvdMode = true; },
         {"pad=720:816:0:120:black", "-aspect 1.25"},
         {"-aspect 16:9"}},
        // Audio-extension sources are opened without video: map the audio only.
        {"audio-only input maps its audio",
         [](TDVDItem& it) { it.source.sourceName = "/music/song.mp3"; },
         nullptr,
         {"-map 0:a:0"},
         {"-map 0:v"}},
        // The top half of an anamorphic 16:9 frame is 32:9 on screen.
        {"crop keeps its own aspect",
         [](TDVDItem& it) {
             // The crop halves the height, so 720x288 is 32:9 on screen. Doubling it to 576 with
             // bars of 144 restores 16:9, the shape of the 640x360 output. The left and top edges
             // are not set and count as 0.
             it.source.sourceWidth = 720;
             it.source.sourceHeight = 576;
             it.source.sourceAspectText = "1.77777777777778";
             it.output.outputWidth = 640;
             it.output.outputHeight = 360;
             it.crop.cropActive = true;
             it.crop.cropRight = 720;
             it.crop.cropBottom = 288;
         },
         nullptr,
         {"-vf \"crop=720:288:0:0,pad=720:576:0:144:black,scale=640:360\""},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = build(c.item, c.panel);
        ASSERT_TRUE(b.out);
        expectParts(b.out->options, c.present, c.absent);
        if (c.fileName) {
            EXPECT_EQ(b.out->fileName, c.fileName);
        }
    }
}

// A profile name of "---" or the state "Done" makes the builder return nothing, and it has to do
// so before it changes the item or the batch.
TEST(OptionBuilder, ItemsWithNothingToBuildAreSkippedUntouched) {
    for (const auto& edit : std::vector<ItemEdit>{[](TDVDItem& it) { it.output.profileName = "---"; },
                                                  [](TDVDItem& it) { it.texts.stateText = "Done"; }}) {
        const Built b = build([&edit](TDVDItem& it) {
            // Leaves the width at -1, which a real build would replace by 640, so any write-back
            // would show.
            smartFit(it);
            edit(it);
        });
        EXPECT_FALSE(b.out);
        EXPECT_EQ(b.item.output.outputWidth, -1); // nothing written back
        // The same baseline gives a load of 4 when it is built.
        EXPECT_EQ(b.load, 0);
    }
}

// The builder replaces automatic values in the item by resolved ones. A second run starts from
// those and has to reach the same options, so resolving must not change what an item means.
TEST(OptionBuilder, WritesBackAndBuildsTheSameJobTwice) {
    TDVDItem item = fileItem();
    item.output.outputWidth = -1;
    item.output.outputHeight = -1;
    item.output.videoEncoder = "H264";
    item.output.audioEncoder = "Smart Fit";
    // One colour value is enough to set hasEffects and to ask for the input hook.
    item.effects.blue = 3;
    PanelChoices panel;
    panel.outputFolder = "/out";
    BatchContext batch;
    batch.processorCount = 4;
    const profiles::Catalogue catalogue;
    const auto first = BuildOutputOptions(item, catalogue, panel, batch);
    ASSERT_TRUE(first);
    EXPECT_EQ(item.output.outputWidth, 640);
    EXPECT_EQ(item.output.outputHeight, 480);
    EXPECT_EQ(item.output.videoEncoder, "h264");
    EXPECT_EQ(item.output.audioEncoder, "");
    EXPECT_TRUE(item.effects.hasEffects);
    EXPECT_TRUE(first->videoInputHook);
    EXPECT_FALSE(first->videoOutputHook);

    // A second batch, so that nothing the first call recorded influences the repeat.
    BatchContext again;
    again.processorCount = 4;
    const auto second = BuildOutputOptions(item, catalogue, panel, again);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->options, first->options);
}

TEST(OptionBuilder, HooksAndEncoderLoad) {
    // Effects, flip and mirror are drawn on the source frame (after its crop), whether the job
    // enlarges or shrinks the picture, as the edit dialog draws them.
    Built up = build([](TDVDItem& it) {
        it.effects.noise = 5;
        it.output.outputWidth = 1280;
        it.output.outputHeight = 960;
    });
    EXPECT_TRUE(up.out->videoInputHook);
    EXPECT_FALSE(up.out->videoOutputHook);
    // Both rounds shrink 640x480 to the profile's 320x240, the opposite direction to the case
    // above.
    for (int k = 0; k < 2; ++k) {
        Built down = build([k](TDVDItem& it) {
            if (k == 0)
                it.effects.contrast = 5;
            else
                it.effects.mirror = true; // flip or mirror alone is an edit of the picture too
        });
        EXPECT_TRUE(down.out->videoInputHook);
        EXPECT_FALSE(down.out->videoOutputHook);
    }
    Built none = build([](TDVDItem& it) {
        // An effect is set, but a 0x0 audio job has no frames to draw on, so neither hook may be
        // requested.
        it.effects.noise = 5;
        it.output.outputWidth = it.output.outputHeight = 0;
        it.output.outputExt = ".mp3";
    });
    EXPECT_FALSE(none.out->videoOutputHook || none.out->videoInputHook);
    EXPECT_FALSE(build(nullptr).out->videoOutputHook);

    // With processorCount at 4, libx264 adds 4 and an mkv adds 8, while avi with its default
    // encoder adds nothing. The two checks for mov and m4v show that the encoder counts and not
    // just the extension: naming MPEG4 brings the load to 0.
    EXPECT_EQ(build(nullptr).load, 4);                                     // libx264 threads
    EXPECT_EQ(build([](TDVDItem& it) { it.output.outputExt = ".mkv"; }).load, 8); // and mkv
    EXPECT_EQ(build([](TDVDItem& it) { it.output.outputExt = ".mov"; }).load, 4); // mov, default encoder
    EXPECT_EQ(build([](TDVDItem& it) { it.output.outputExt = ".avi"; }).load, 0);
    EXPECT_EQ(build([](TDVDItem& it) {
                  it.output.outputExt = ".m4v";
                  it.output.videoEncoder = "MPEG4";
              }).load,
              0);
}

TEST(OptionBuilder, OutputFileNames) {
    test::TempDir dir;
    const std::string folder = dir.path().string();
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the builder looks for it.
    auto touch = [](const std::string& p) { std::ofstream(p) << "x"; };
    touch(folder + "/clip.mp4");
    touch(folder + "/clip_(new_1).mp4");

    PanelChoices panel;
    panel.outputFolder = folder; // no trailing separator
    // Shared by the builds below on purpose, because it is the batch that remembers which paths
    // were given out.
    BatchContext batch;
    const profiles::Catalogue catalogue;
    TDVDItem a = fileItem();
    a.output.outputName = "/somewhere/clip.avi"; // folder and extension are dropped
    // Copied before the first build, which writes back into a.
    TDVDItem b = a;
    const auto first = BuildOutputOptions(a, catalogue, panel, batch);
    const auto second = BuildOutputOptions(b, catalogue, panel, batch);
    ASSERT_TRUE(first && second);
    // "clip.mp4" and "clip_(new_1).mp4" exist on disk, so 2 is the first free number. The folder
    // comes from the panel and the extension from the profile.
    EXPECT_EQ(first->fileName, folder + "/clip_(new_2).mp4");
    // A path given to an earlier job of the batch counts as taken.
    EXPECT_EQ(second->fileName, folder + "/clip_(new_3).mp4");
    EXPECT_EQ(batch.takenPaths.size(), 2u);

    // A folder that already ends in a separator must not get a second one.
    panel.outputFolder = folder + "/";
    TDVDItem c = fileItem();
    c.output.outputName = "fresh";
    EXPECT_EQ(BuildOutputOptions(c, catalogue, panel, batch)->fileName, folder + "/fresh.mp4");
}

// An audio extension, in upper or lower case, adds "-vn" to the input. The start time is printed
// in seconds without trailing zeros, so 250000 gives 0.25. The length is absent here because it
// belongs to the output options.
TEST(OptionBuilder, InputOptions) {
    const struct {
        const char* name;
        int64_t trimStart;
        const char* options;
    } cases[] = {
        {"/v/clip.mp4", 0, " -ss 0"},
        {"/v/song.MP3", 1500000, " -vn -ss 1.5"},
        {"/v/song.flac", 0, " -vn -ss 0"},
        {"/v/a.wav/clip", 0, " -ss 0"}, // the point belongs to a folder
        {"/v/noext", 250000, " -ss 0.25"},
        {"opendvd:/media/disc/|Title=1,FromChapter=1,ToChapter=9,AudioID=128,SubtitleID=0,AudioChannels=2,"
         "Deinterlace=0",
         0, " -ss 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDVDItem it = fileItem();
        it.source.sourceName = c.name;
        it.trim.trimStart = c.trimStart;
        const auto in = BuildInputOptions(it);
        // The name is handed on unchanged, including the long "opendvd:" locator.
        EXPECT_EQ(in.fileName, c.name);
        EXPECT_EQ(in.options, c.options);
    }
    TDVDItem it = fileItem();
    it.trim.trimStart = 2000000;
    it.trim.trimEnd = 5500000;
    // Each merged input carries its own length, (5500000 - 2000000) microseconds = 3.5 seconds,
    // which fits with the joined output having no "-t".
    EXPECT_EQ(BuildMergedInputOptions(it).options, " -ss 2 -t 3.5");
}

// The first argument may be a bare extension or a file name, and the second selects video or
// audio. An empty result means that nothing usable was found, and callers must not take it for a
// codec name that matches.
TEST(OptionBuilder, AskTheLibrariesForEncoders) {
    EXPECT_EQ(GuessEncoder(".avi", 'v'), "mpeg4");
    EXPECT_EQ(GuessEncoder(".mp4", 'a'), "aac");
    EXPECT_EQ(GuessEncoder("aaa.h264", 'v'), "libx264");
    EXPECT_EQ(GuessEncoder(".ipod", 'v'), "");     // no such format
    EXPECT_EQ(GuessEncoder(".3gp", 'a'), "");      // AMR: no encoder here
    EXPECT_EQ(GuessEncoder("aaa.mpeg4", 'v'), ""); // no format named after the codec
    // Which AAC encoder is available depends on how the libraries were built, so either name is
    // accepted.
    const std::string aac = ChooseAacEncoder();
    EXPECT_TRUE(aac == "aac" || aac == "libfaac") << aac;
}

} // namespace
} // namespace clipmoth::convert
