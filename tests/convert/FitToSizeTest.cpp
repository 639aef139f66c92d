// The fit-to-size arithmetic: size texts, the rates that fill a limit, the floor, the steps
// down and the refusal.
#include "convert/FitToSize.h"
#include "convert/PlanBatch.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clipmoth::convert {
namespace {

TEST(FitToSize, SizeTexts) {
    struct Case {
        const char* text;
        int64_t bytes; // 0: refused
    } cases[] = {
        {"25M", 25000000},
        {"25MB", 25000000},
        {"25m", 25000000},
        {"8MiB", 8388608},
        {"1.5G", 1500000000},
        {"1GiB", 1073741824},
        {"100K", 100000},
        {"2KiB", 2048},
        {"1000", 1000},
        {"16 MB", 16000000},
        {"0.5M", 500000},
        {"", 0},
        {"M", 0},
        {"-5M", 0},
        {"0", 0},
        {"5X", 0},
        {"5MiBs", 0},
        {"1.2.3M", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseSizeLimit(c.text);
        if (c.bytes == 0) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, c.bytes) << c.text;
        }
    }
}

TEST(FitToSize, ContainerTableByRealExtension) {
    const auto mp4 = OverheadFor(".mp4");
    EXPECT_GT(mp4.fixedBytes, 0);
    EXPECT_EQ(OverheadFor("_psp.mp4").fixedBytes, mp4.fixedBytes); // pseudo extensions: the real container
    EXPECT_EQ(OverheadFor(".MP4").bytesPerSecond, mp4.bytesPerSecond);
    // A container the table does not know is given the most any known one needs.
    const auto unknown = OverheadFor(".xyz");
    for (const char* ext : {".mp4", ".mkv", ".avi", ".mpg", ".webm", ".flv", ".wmv"}) {
        EXPECT_GE(unknown.fixedBytes, OverheadFor(ext).fixedBytes) << ext;
        EXPECT_GE(unknown.bytesPerSecond, OverheadFor(ext).bytesPerSecond) << ext;
        EXPECT_GE(unknown.payloadFraction, OverheadFor(ext).payloadFraction) << ext;
    }
}

// The size the plan predicts: its rates over the length, plus the container's share.
double predictedBytes(const FitPlan& p, const FitRequest& r) {
    const auto oh = r.overhead ? *r.overhead : OverheadFor(r.extension);
    const double s = static_cast<double>(r.lengthUs) / 1e6;
    return oh.fixedBytes + oh.bytesPerSecond * s +
           (1 + oh.payloadFraction) * static_cast<double>(p.videoBitRate + p.audioBitRate) * s / 8;
}

TEST(FitToSize, RatesFillTheLimitLessTheMargin) {
    struct Case {
        const char* ext;
        int64_t limit;
        int64_t lengthUs;
        int w, h;
        int64_t audio;
    } cases[] = {
        {".mp4", 25000000, 60000000, 1280, 720, 128000},  {".mkv", 8000000, 90000000, 854, 480, 96000},
        {".avi", 50000000, 300000000, 640, 480, 128000},  {".webm", 10000000, 30500000, 640, 360, 64000},
        {".mpg", 100000000, 600000000, 720, 576, 192000},
    };
    for (const auto& c : cases) {
        FitRequest r;
        r.limitBytes = c.limit;
        r.lengthUs = c.lengthUs;
        r.extension = c.ext;
        r.width = c.w;
        r.height = c.h;
        r.frameRate = 25;
        r.audioBitRate = c.audio;
        const FitPlan p = PlanFit(r);
        ASSERT_FALSE(p.refused) << c.ext << ": " << p.message;
        EXPECT_EQ(p.width, c.w) << c.ext;
        EXPECT_EQ(p.audioBitRate, c.audio) << c.ext;
        EXPECT_NEAR(predictedBytes(p, r), c.limit * (1 - kFitMargin), c.limit * 0.0005) << c.ext;
        EXPECT_EQ(p.maxRate, p.videoBitRate * 3 / 2) << c.ext;
        EXPECT_EQ(p.bufSize, p.videoBitRate * 2) << c.ext;
        EXPECT_TRUE(p.notes.empty()) << c.ext << ": " << p.notes.front();
    }
}

TEST(FitToSize, BelowTheFloorTheFrameThenTheSoundStepDown) {
    struct Case {
        int64_t limit;
        int64_t lengthUs;
        int w, h;
        int64_t audio;
        int wantW, wantH;
        int64_t wantAudio;
    } cases[] = {
        // 2 MB for a minute of 720p: about 126 kbit/s of picture, enough for 426x240.
        {2000000, 60000000, 1280, 720, 128000, 426, 240, 128000},
        // 4:3 frames keep their shape.
        {2000000, 60000000, 640, 480, 128000, 360, 270, 128000},
        // Three minutes: even the smallest frame needs the sound lowered, 128 -> 96 -> 64 -> 48 -> 32.
        {2000000, 180000000, 1280, 720, 128000, 256, 144, 32000},
        // Already small enough: nothing changes.
        {5000000, 60000000, 320, 240, 128000, 320, 240, 128000},
    };
    for (const auto& c : cases) {
        FitRequest r;
        r.limitBytes = c.limit;
        r.lengthUs = c.lengthUs;
        r.extension = ".mp4";
        r.width = c.w;
        r.height = c.h;
        r.frameRate = 25;
        r.audioBitRate = c.audio;
        const FitPlan p = PlanFit(r);
        ASSERT_FALSE(p.refused) << p.message;
        EXPECT_EQ(p.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(p.audioBitRate, c.wantAudio) << c.w << "x" << c.h;
        EXPECT_GE(static_cast<double>(p.videoBitRate), kFloorBitsPerPixel * p.width * p.height * 25 - 1);
        EXPECT_LE(predictedBytes(p, r), c.limit * (1 - kFitMargin) + 1);
        const bool changed = p.width != c.w || p.audioBitRate != c.audio;
        EXPECT_EQ(!p.notes.empty(), changed);
    }
}

TEST(FitToSize, TooLongIsRefusedWithTheLongestLengthThatFits) {
    struct Case {
        int w, h;
        int64_t audio;
        int64_t lengthUs;
    } cases[] = {
        {1280, 720, 128000, 3600000000}, // an hour of picture into 2 MB
        {0, 0, 128000, 3600000000},      // an hour of sound alone
        {0, 0, 0, 3600000000},           // picture without sound
    };
    for (const auto& c : cases) {
        FitRequest r;
        r.limitBytes = 2000000;
        r.lengthUs = c.lengthUs;
        r.extension = ".mp4";
        r.width = c.w;
        r.height = c.h;
        r.audioBitRate = c.audio;
        if (c.w == 0 && c.audio == 0) r.width = 640, r.height = 360;
        const FitPlan p = PlanFit(r);
        ASSERT_TRUE(p.refused);
        EXPECT_NE(p.message.find("At most"), std::string::npos) << p.message;
        EXPECT_NE(p.message.find("2.0 MB"), std::string::npos) << p.message;
        ASSERT_GT(p.maxLengthUs, 0);
        // The length offered fits; a tenth more does not.
        r.lengthUs = p.maxLengthUs;
        EXPECT_FALSE(PlanFit(r).refused) << p.maxLengthUs;
        r.lengthUs = p.maxLengthUs + p.maxLengthUs / 10;
        EXPECT_TRUE(PlanFit(r).refused) << p.maxLengthUs;
    }
}

TEST(FitToSize, SoundOnlyJobsStepTheirRateDown) {
    FitRequest r;
    r.limitBytes = 1000000;
    r.lengthUs = 120000000; // about 58 kbit/s for everything
    r.extension = ".m4a";
    r.audioBitRate = 128000;
    FitPlan p = PlanFit(r);
    ASSERT_FALSE(p.refused) << p.message;
    EXPECT_EQ(p.audioBitRate, 48000);
    EXPECT_EQ(p.videoBitRate, 0);
    EXPECT_EQ(p.notes.size(), 3u); // 128 -> 96 -> 64 -> 48
    // A container with a fixed sound rate cannot step down.
    r.audioAdjustable = false;
    EXPECT_TRUE(PlanFit(r).refused);
}

TEST(FitToSize, HighLimitsAreFilledNotHeldBackAndUnknownLengthsAreRefused) {
    FitRequest r;
    r.limitBytes = 100000000;
    r.lengthUs = 10000000;
    r.extension = ".mp4";
    r.width = 320;
    r.height = 240;
    r.frameRate = 25;
    r.audioBitRate = 128000;
    FitPlan p = PlanFit(r);
    ASSERT_FALSE(p.refused);
    // The whole limit goes to the rates, however far past what most pictures need.
    EXPECT_GT(static_cast<double>(p.videoBitRate), 10 * kCeilingBitsPerPixel * 320 * 240 * 25);
    EXPECT_NEAR(predictedBytes(p, r), 100000000 * (1 - kFitMargin), 100000000 * 0.001);
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_NE(p.notes[0].find("may come out smaller"), std::string::npos) << p.notes[0];

    // Half a second into 100 MB: the rates stay within what the encoders' options take (the
    // ffmpeg program refused "-maxrate 2351763k"), and the plan says the rate was held.
    r.lengthUs = 500000;
    p = PlanFit(r);
    ASSERT_FALSE(p.refused);
    EXPECT_LE(p.maxRate, kHighestRateOption);
    EXPECT_LE(p.bufSize, kHighestRateOption);
    EXPECT_GT(p.videoBitRate, 1000000000);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_NE(p.notes[1].find("held at"), std::string::npos) << p.notes[1];

    r.lengthUs = 0;
    p = PlanFit(r);
    EXPECT_TRUE(p.refused);
    EXPECT_NE(p.message.find("not known"), std::string::npos);
}

TEST(FitToSize, AGivenOverheadReplacesTheMeasuredOne) {
    FitRequest r;
    r.limitBytes = 10000000;
    r.lengthUs = 60000000;
    r.extension = ".mkv";
    r.width = 640;
    r.height = 360;
    r.audioBitRate = 128000;
    const FitPlan measured = PlanFit(r);
    r.overhead = ContainerOverhead{0, 0, 0};
    const FitPlan none = PlanFit(r);
    EXPECT_GT(none.videoBitRate, measured.videoBitRate);
    EXPECT_NEAR(predictedBytes(none, r), 10000000 * (1 - kFitMargin), 10); // whole bits per second
}

// A 640x360 H.264/AAC file of the given length with a 640x360 MP4 profile applied.
std::unique_ptr<sources::TDVDItem> item(int64_t durationUs, const std::string& name = "clip") {
    auto it = sources::SourceList::createItem();
    it->titleBlock.setAspectCode(999);
    it->source.sourceName = "/videos/" + name + ".mp4";
    it->output.outputName = name;
    it->output.profileName = "MP4";
    it->texts.stateText = "Ready";
    it->checked = true;
    it->source.durationUs = durationUs;
    it->trim.trimEnd = durationUs;
    it->source.hasAudio = it->source.hasVideo = true;
    it->source.sourceWidth = 640;
    it->source.sourceHeight = 360;
    it->source.sourceKind = "MP4";
    it->source.sourceVideoBitRate = 1000000;
    it->source.sourceFrameRate = 25;
    it->source.sourceSampleRate = 44100;
    it->source.sourceAudioBitRate = 128000;
    it->source.sourceChannels = 2;
    it->source.sourceAspectText = "1.77777777777778";
    it->source.sourceAudioCodec = "aac";
    it->source.sourceVideoCodec = "h264";
    it->output.outputExt = ".mp4";
    it->output.outputWidth = 640;
    it->output.outputHeight = 360;
    it->output.aspectText = "Auto";
    it->output.videoBitRate = -1; // as the source: a plain job would copy the streams
    it->output.frameRate = -1;
    it->output.sampleRate = -1;
    it->output.audioBitRate = -1;
    it->output.channels = -1;
    it->output.volume = -1;
    return it;
}

std::vector<PlannedJob> plan(sources::SourceList& list, bool join, BatchContext batch = {}) {
    static const auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    PanelChoices choices;
    choices.outputFolder = "/nonexistent-output";
    choices.join = join;
    batch.processorCount = 1;
    return PlanBatch(list, *catalogue, choices, batch);
}

TEST(FitToSizePlan, LengthsAfterTrimsAndSummedForAMerge) {
    sources::SourceList list;
    list.append(item(60000000, "a"));
    auto trimmed = item(60000000, "b");
    trimmed->trim.trimStart = 10000000;
    trimmed->trim.trimEnd = 40000000; // 30 s
    list.append(std::move(trimmed));
    list.append(item(20000000, "c"));
    auto unlimited = item(20000000, "d");
    list.append(std::move(unlimited));
    for (int i = 0; i < 3; ++i)
        list.at(i).output.maxSizeBytes = 10000000;

    auto jobs = plan(list, false);
    ASSERT_EQ(jobs.size(), 4u);
    const int64_t want[] = {60000000, 30000000, 20000000};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(jobs[i].fit()) << i;
        EXPECT_EQ(jobs[i].fit()->lengthUs, want[i]) << i;
        EXPECT_EQ(jobs[i].output().maxSizeBytes, 10000000) << i;
        const std::string& o = jobs[i].output().options;
        EXPECT_NE(o.find("-b:v " + std::to_string(jobs[i].fit()->plan.videoBitRate / 1000) + "k -maxrate "),
                  std::string::npos)
            << o;
        EXPECT_NE(o.find(" -bufsize "), std::string::npos) << o;
        // Fitted jobs encode: a copy would keep the source's size.
        EXPECT_EQ(o.find("copy"), std::string::npos) << o;
    }
    // Shorter jobs get more per second.
    EXPECT_LT(jobs[0].fit()->plan.videoBitRate, jobs[1].fit()->plan.videoBitRate);
    EXPECT_LT(jobs[1].fit()->plan.videoBitRate, jobs[2].fit()->plan.videoBitRate);
    // Without a limit: no fit, no limit on the output, the streams copied as before.
    EXPECT_FALSE(jobs[3].fit());
    EXPECT_EQ(jobs[3].output().maxSizeBytes, 0);
    EXPECT_NE(jobs[3].output().options.find("-c:v copy"), std::string::npos) << jobs[3].output().options;

    // Merged: one limit for the whole file, over the summed trimmed lengths (60 + 30 + 20 s).
    for (int i = 0; i < 4; ++i)
        list.at(i).output.maxSizeBytes = 10000000;
    jobs = plan(list, true);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs[0].fit());
    EXPECT_EQ(jobs[0].fit()->lengthUs, 130000000);
    EXPECT_EQ(jobs[0].output().maxSizeBytes, 10000000);
}

TEST(FitToSizePlan, TheFloorLowersTheFrameForEveryInputOfAMerge) {
    sources::SourceList list;
    list.append(item(300000000, "a")); // five minutes into 8 MB: about 85 kbit/s of picture
    list.append(item(300000000, "b"));
    for (int i = 0; i < 2; ++i)
        list.at(i).output.maxSizeBytes = 8000000;
    auto jobs = plan(list, false);
    ASSERT_TRUE(jobs[0].fit());
    const FitPlan& p = jobs[0].fit()->plan;
    EXPECT_LT(p.height, 360);
    ASSERT_FALSE(p.notes.empty());
    const std::string scale = "scale=" + std::to_string(p.width) + ":" + std::to_string(p.height);
    EXPECT_NE(jobs[0].output().options.find(scale), std::string::npos) << jobs[0].output().options;
    // The item keeps the frame its profile gave it; only the job is smaller.
    EXPECT_EQ(list.at(0).output.outputHeight, 360);

    // Merged, every input is fitted into the merged job's smaller frame.
    jobs = plan(list, true);
    ASSERT_TRUE(jobs[0].fit());
    const FitPlan& m = jobs[0].fit()->plan;
    const std::string mergedScale = "scale=" + std::to_string(m.width) + ":" + std::to_string(m.height);
    for (const auto& in : jobs[0].inputs)
        EXPECT_NE(in.options.find(mergedScale), std::string::npos) << in.options;
}

TEST(FitToSizePlan, RefusalAndTheOverheadSeam) {
    sources::SourceList list;
    list.append(item(7200000000LL, "long")); // two hours into 2 MB
    list.at(0).output.maxSizeBytes = 2000000;
    auto jobs = plan(list, false);
    ASSERT_TRUE(jobs[0].fit());
    EXPECT_TRUE(jobs[0].fit()->plan.refused);
    EXPECT_NE(jobs[0].fit()->plan.message.find("At most"), std::string::npos);

    list.at(0).source.durationUs = list.at(0).trim.trimEnd = 60000000;
    const auto measured = plan(list, false);
    BatchContext wrong;
    wrong.fitOverhead = ContainerOverhead{-500000, 0, 0}; // claims half a megabyte more room
    const auto seamed = plan(list, false, wrong);
    ASSERT_TRUE(measured[0].fit() && seamed[0].fit());
    EXPECT_FALSE(seamed[0].fit()->plan.refused);
    EXPECT_GT(seamed[0].fit()->plan.videoBitRate, measured[0].fit()->plan.videoBitRate + 60000);
}

} // namespace
} // namespace clipmoth::convert
