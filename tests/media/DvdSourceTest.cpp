// "opendvd:" locators opened by the prober and the transcoder like media files, on discs made by
// tools/make_test_dvd.sh (see tests/support/TestDvd.h for what each title holds).
#include "media/DvdSource.h"
#include "media/DvdLocator.h"
#include "media/Prober.h"
#include "tests/media/TranscoderTestSupport.h"
#include "tests/support/TestDvd.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace clipmoth::media {
namespace {

namespace fs = std::filesystem;

std::string locatorText(const std::string& source, int title, int from, int to, int audio, int subtitle = 0,
                    int channels = 2, bool deinterlace = false) {
    return BuildDvdLocator({source, title, from, to, audio, subtitle, channels, deinterlace});
}

struct ProbeCase {
    bool pal;
    bool iso;
    int title, from, to, audioId, channels;
    double seconds;
    double aspect;
    int wantChannels;
};

TEST(DvdSource, OpensLikeAMediaFileInTheProber) {
    const ProbeCase cases[] = {
        {true, true, 1, 1, 3, 0x80, 2, 6.0, 4.0 / 3, 2},   {true, false, 1, 1, 3, 0x81, 2, 6.0, 4.0 / 3, 2},
        {true, true, 1, 2, 2, 0x80, 2, 2.0, 4.0 / 3, 2},   // one chapter
        {true, true, 1, 2, 3, 0x80, 2, 4.0, 4.0 / 3, 2},   // the last two
        {true, true, 1, 3, 9, 0x80, 2, 2.0, 4.0 / 3, 2},   // ToChapter past the end: to the end
        {true, true, 3, 1, 2, 0x80, 2, 4.0, 16.0 / 9, 2},  // 5.1 presented as stereo
        {true, false, 3, 1, 2, 0x80, 1, 4.0, 16.0 / 9, 1}, // and as mono
        {true, true, 2, 1, 1, 0, 0, 2.0, 4.0 / 3, 0},      // no audio chosen
        {false, true, 1, 1, 3, 0x81, 2, 6.0, 4.0 / 3, 2},  {false, true, 3, 2, 2, 0x80, 2, 2.0, 16.0 / 9, 2},
    };
    for (const ProbeCase& c : cases) {
        const auto& disc = test::TestDvd(c.pal);
        ASSERT_TRUE(disc.ok);
        const std::string loc =
            locatorText(c.iso ? disc.iso : disc.folder, c.title, c.from, c.to, c.audioId, 0, c.channels);
        SCOPED_TRACE(loc);
        Prober p;
        auto r = p.open(loc);
        ASSERT_TRUE(r.ok()) << r.error().full();
        const double frame = c.pal ? 0.04 : 1001.0 / 30000;
        EXPECT_NEAR(static_cast<double>(p.durationUs()) / 1e6, c.seconds, frame + 1e-6);
        ASSERT_EQ(p.videoStreams().size(), 1u);
        const VideoStreamInfo& v = p.videoStreams()[0];
        EXPECT_EQ(v.codecName, "mpeg2video");
        EXPECT_EQ(v.width, 720);
        EXPECT_EQ(v.height, c.pal ? 576 : 480);
        EXPECT_NEAR(static_cast<double>(v.frameRateNum) / v.frameRateDen, c.pal ? 25.0 : 30000.0 / 1001,
                    1e-3);
        EXPECT_NEAR(v.displayAspect, c.aspect, 0.01);
        EXPECT_EQ(p.subtitleStreamCount(), 0) << "a subtitle is burned in, never a stream";
        if (c.wantChannels) {
            ASSERT_EQ(p.audioStreams().size(), 1u);
            EXPECT_EQ(p.audioStreams()[0].codecName, "ac3");
            EXPECT_EQ(p.audioStreams()[0].sampleRate, 48000);
            EXPECT_EQ(p.audioStreams()[0].channels, c.wantChannels);
        } else {
            EXPECT_TRUE(p.audioStreams().empty());
        }
        const std::string info = p.fileInfoText();
        const auto at = info.find("bitrate: ");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_GT(std::atoi(info.c_str() + at + 9), 100) << info;
        ASSERT_TRUE(p.decodeNextVideoFrame());
        EXPECT_EQ(p.pictureHeight(), c.pal ? 576 : 480);
        // Seeking inside the range works, and lands within it.
        EXPECT_TRUE(p.seek(1000000));
        ASSERT_TRUE(p.decodeNextVideoFrame());
        EXPECT_LT(p.positionUs(), static_cast<int64_t>(c.seconds * 1e6));
    }
}

TEST(DvdSource, BadLocatorsAndBrokenDiscsGiveClearErrors) {
    const auto& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    test::TempDir dir;
    const std::string cut = dir.file("cut.iso");
    fs::copy_file(disc.iso, cut);
    fs::resize_file(cut, 400 * 2048); // the IFO files survive, most of the video does not
    const std::string encrypted = dir.file("encrypted") + "/";
    ASSERT_TRUE(test::MakeScrambledCopy(disc, encrypted));
    fs::create_directory(dir.path() / "empty");

    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"opendvd:" + disc.iso + "|Title=1", "Invalid DVD locator."},
        {"opendvd:" + disc.iso +
             "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2",
         "Invalid DVD locator."},
        {locatorText(dir.file("missing.iso"), 1, 1, 1, 0x80), kNoDvdTitles},
        {locatorText(dir.file("empty") + "/", 1, 1, 1, 0x80), kNoDvdTitles},
        {locatorText("/dev/null", 1, 1, 1, 0x80), kNoDvdTitles},
        {locatorText(encrypted, 1, 1, 3, 0x80), kNoDvdTitles},
        {locatorText(disc.iso, 4, 1, 1, 0x80), "DVD title 4 not found."},
        {locatorText(disc.iso, 2, 2, 2, 0x80), "DVD title 2 has no chapter 2."},
        {locatorText(cut, 3, 1, 2, 0x80), ""}, // any clear message, no crash and no hang
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prober p;
        auto r = p.open(c.name);
        ASSERT_FALSE(r.ok());
        if (!c.message.empty()) {
            EXPECT_EQ(r.error().message, c.message) << r.error().full();
        }
        EXPECT_FALSE(r.error().message.empty());
        EXPECT_FALSE(p.isOpen());

        test::TranscoderRun run;
        EXPECT_LT(run.add(c.name, "", dir.file("out.mp4"), " -c:v mpeg4 -c:a aac"), 0);
        if (!c.message.empty()) {
            EXPECT_NE(run.error().find(c.message), std::string::npos) << run.error();
        }
        EXPECT_FALSE(fs::exists(dir.file("out.mp4")));
    }
}

// What the reader hands the demuxer: the chosen audio sounds from the first picture on (its first
// packet within one AC-3 frame of the first picture, not after the disc's first packet of sound
// that runs into it), and its times only ever increase, across cells and from a later chapter.
TEST(DvdSource, AudioStartsWithThePictureAndOnlyMovesOn) {
    struct Case {
        bool pal;
        int title, from, to, audioId;
    };
    const Case cases[] = {
        {true, 1, 1, 3, 0x80}, {true, 1, 2, 3, 0x81}, {true, 3, 1, 2, 0x80}, {false, 1, 1, 3, 0x80},
        {false, 1, 3, 3, 0x81},
    };
    for (const Case& c : cases) {
        const auto& disc = test::TestDvd(c.pal);
        ASSERT_TRUE(disc.ok);
        const std::string loc = locatorText(disc.iso, c.title, c.from, c.to, c.audioId);
        SCOPED_TRACE(loc);
        av::InputPtr ctx;
        auto source = DvdSource::open(loc, nullptr, ctx);
        ASSERT_TRUE(source.ok()) << source.error().full();
        av::PacketPtr pkt = av::makePacket();
        int64_t firstVideoUs = AV_NOPTS_VALUE, firstAudioUs = AV_NOPTS_VALUE, lastAudioUs = AV_NOPTS_VALUE;
        int audioPackets = 0, backwards = 0;
        while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
            const AVStream* st = ctx->streams[pkt->stream_index];
            const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            if (ts != AV_NOPTS_VALUE) {
                const int64_t us = av_rescale_q(ts, st->time_base, av::kMicroseconds);
                if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && firstVideoUs == AV_NOPTS_VALUE)
                    firstVideoUs = av_rescale_q(pkt->pts, st->time_base, av::kMicroseconds);
                if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                    if (firstAudioUs == AV_NOPTS_VALUE) firstAudioUs = us;
                    if (lastAudioUs != AV_NOPTS_VALUE && us <= lastAudioUs) ++backwards;
                    lastAudioUs = us;
                    ++audioPackets;
                }
            }
            av_packet_unref(pkt.get());
        }
        EXPECT_TRUE((*source)->readFailure().empty()) << (*source)->readFailure();
        ASSERT_GT(audioPackets, 20);
        EXPECT_EQ(backwards, 0) << "audio times that repeat or go back";
        EXPECT_LE(std::llabs(firstAudioUs - firstVideoUs), 32000)
            << "sound starts " << (firstAudioUs - firstVideoUs) / 1000 << " ms after the picture";
        // The title's time 0 is its first picture, though the sound may start before it.
        EXPECT_LE(std::llabs(ctx->start_time - firstVideoUs), 1)
            << "the title starts " << firstVideoUs - ctx->start_time << " µs before its first picture";
    }
}

// A disc image cut short: the title reads up to the cut and then ends, telling where the disc
// failed; stepping over the damage reads on to the title's end without more data.
TEST(DvdSource, ACutDiscEndsTheTitleWithItsReason) {
    const auto& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    test::TempDir dir;
    const std::string cut = dir.file("cut.iso");
    ASSERT_TRUE(test::MakeTruncatedImage(disc, cut, 0.4));
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "stepping over" : "stopping");
        av::InputPtr ctx;
        auto source = DvdSource::open(locatorText(cut, 1, 1, 3, 0x80), nullptr, ctx);
        ASSERT_TRUE(source.ok()) << source.error().full();
        (*source)->setSkipDamaged(skip);
        av::PacketPtr pkt = av::makePacket();
        int64_t firstVideoUs = INT64_MAX, lastVideoUs = 0;
        while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
            const AVStream* st = ctx->streams[pkt->stream_index];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && pkt->pts != AV_NOPTS_VALUE) {
                const int64_t us = av_rescale_q(pkt->pts, st->time_base, av::kMicroseconds);
                firstVideoUs = std::min(firstVideoUs, us);
                lastVideoUs = std::max(lastVideoUs, us);
            }
            av_packet_unref(pkt.get());
        }
        const std::string why = (*source)->readFailure();
        EXPECT_NE(why.find("cannot be read in title 1 at about 00:00:0"), std::string::npos) << why;
        // The pictures end where the image does, between a second and five of the six.
        EXPECT_GT(lastVideoUs - firstVideoUs, 1000000);
        EXPECT_LT(lastVideoUs - firstVideoUs, 5000000);
    }
}

// Converts one locator; the output file's name, empty on failure.
std::string convert(const test::TempDir& dir, const std::string& locator, const std::string& name,
                    const std::string& options) {
    test::TranscoderRun run;
    const std::string out = dir.file(name);
    const int t = run.add(locator, "", out, options);
    EXPECT_GE(t, 0) << run.error();
    if (t < 0) return "";
    EXPECT_TRUE(run.runAll(1));
    EXPECT_TRUE(run.finished(t)) << run.transcoder.taskError(t);
    return run.finished(t) ? out : "";
}

TEST(DvdSource, ConvertsAChapterRangeWithTheChosenAudio) {
    const auto& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    test::TempDir dir;
    const std::string opts = " -c:v mpeg4 -b:v 400k -s 176x144 -c:a aac -b:a 64k";

    // Chapters 2 and 3 of title 1 in German (1000 Hz).
    std::string out = convert(dir, locatorText(disc.iso, 1, 2, 3, 0x81), "de.mp4", opts);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(test::FfprobeDuration(out), 4.0, 0.15);
    EXPECT_NEAR(test::ToneFrequency(out), 1000, 20);

    // Chapter 1 in English (440 Hz), from the folder.
    out = convert(dir, locatorText(disc.folder, 1, 1, 1, 0x80), "en.mp4", opts);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(test::FfprobeDuration(out), 2.0, 0.15);
    EXPECT_NEAR(test::ToneFrequency(out), 440, 20);

    // The 5.1 title comes out in the channels asked for, with its 660 Hz tone.
    for (int channels : {2, 1}) {
        out = convert(dir, locatorText(disc.iso, 3, 1, 2, 0x80, 0, channels),
                      "fr" + std::to_string(channels) + ".mp4", opts);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(test::Ffprobe(out, "stream=channels", "a:0"), std::to_string(channels));
        EXPECT_NEAR(test::ToneFrequency(out), 660, 20);
        EXPECT_NEAR(test::FfprobeDuration(out), 4.0, 0.15);
    }
}

// Mean luma of a rectangle of the frame at a time, from the ffmpeg program.
double regionLuma(const std::string& file, double at, int x, int y, int w, int h) {
    auto r = test::Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(at), "-i", file,
                        "-frames:v", "1", "-vf",
                        "crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) +
                            ":" + std::to_string(y),
                        "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (r.output.empty()) return -1;
    double sum = 0;
    for (char c : r.output)
        sum += static_cast<uint8_t>(c);
    return sum / static_cast<double>(r.output.size());
}

TEST(DvdSource, BurnsTheSubtitleInAndKeepsTheNorm) {
    for (bool pal : {true, false}) {
        const auto& disc = test::TestDvd(pal);
        ASSERT_TRUE(disc.ok);
        test::TempDir dir;
        const int height = pal ? 576 : 480;
        const std::string opts = " -c:v mpeg4 -qscale 2 -an";
        const std::string plain = convert(dir, locatorText(disc.iso, 1, 1, 1, 0x80, 0), "plain.avi", opts);
        const std::string subbed = convert(dir, locatorText(disc.iso, 1, 1, 1, 0x80, 0x20), "sub.avi", opts);
        const std::string deint =
            convert(dir, locatorText(disc.iso, 1, 1, 1, 0x80, 0x20, 2, true), "deint.avi", opts);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(subbed.empty());
        ASSERT_FALSE(deint.empty());
        for (const std::string& f : {plain, subbed, deint}) {
            EXPECT_EQ(test::Ffprobe(f, "stream=height", "v:0"), std::to_string(height)) << f;
            EXPECT_NEAR(test::RatioValue(test::Ffprobe(f, "stream=avg_frame_rate", "v:0")),
                        pal ? 25.0 : 30000.0 / 1001, 0.01)
                << f;
        }
        // The box sits at x 200..520, from 110 to 50 rows above the bottom; look inside its edges.
        const int boxY = height - 100;
        const double inPlain = regionLuma(plain, 1.0, 220, boxY, 280, 40);
        const double inSub = regionLuma(subbed, 1.0, 220, boxY, 280, 40);
        const double inDeint = regionLuma(deint, 1.0, 220, boxY, 280, 40);
        EXPECT_GT(inSub, 200) << "the white box is burned in";
        EXPECT_GT(inDeint, 200);
        EXPECT_LT(inPlain, 190) << "the picture without the subtitle";
        // Away from the box the picture is the same.
        EXPECT_NEAR(regionLuma(plain, 1.0, 40, 40, 200, 100), regionLuma(subbed, 1.0, 40, 40, 200, 100), 2.0);
    }
}

} // namespace
} // namespace clipmoth::media
