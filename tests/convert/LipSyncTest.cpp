// Sound and picture stay together when the output's frame rate differs from the source's: a clip
// that flashes white and beeps at the start of every second, converted on the user's path
// (import, the profile's job, the transcoder), keeps every flash within 20 ms of its beep, for
// rates cut and raised, constant-rate and variable-rate muxers, and joined inputs.
#include "convert/OptionBuilder.h"
#include "convert/PlanBatch.h"
#include "profiles/ApplyProfile.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/FileImport.h"
#include "tests/media/TranscoderTestSupport.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace clipmoth::convert {
namespace {

using test::TempDir;
using test::TranscoderRun;

constexpr int kMp4 = 72;    // "MP4 Video (H.264/AAC)": -r 23.976
constexpr int kWebm = 130;  // WebM (360p): -r 23.976, VP8 and Vorbis
constexpr int kDvdPal = 92; // DVD (PAL): -target pal-dvd, 25 fps
constexpr int kFlv = 137;   // FLV (Sorenson): -r 25 into a muxer of variable rate
constexpr int kSeconds = 4;
constexpr double kTolerance = 0.020;

const profiles::Catalogue& catalogue() {
    static const profiles::Catalogue c = *profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    return c;
}

// Black pictures at the given rate, white for the first 50 ms of every second; a 440 Hz tone
// with a 1760 Hz beep at the start of every second.
bool makeFlashBeepClip(const std::string& path, const std::string& rate) {
    return test::Ffmpeg({"-f", "lavfi", "-i",
                         "color=c=black:s=320x240:r=" + rate +
                             ",drawbox=w=iw:h=ih:c=white:t=fill:enable='lt(mod(t\\,1)\\,0.05)'",
                         "-f", "lavfi", "-i", "sine=f=440:beep_factor=4:sample_rate=48000", "-t",
                         std::to_string(kSeconds), "-c:v", "libx264", "-c:a", "aac", "-shortest", path});
}

// (time in seconds, value) for each line "time,value" of ffprobe's output over a filter graph.
std::vector<std::pair<double, double>> probeSeries(const std::string& graph, const std::string& tag) {
    auto r = test::Run({"ffprobe", "-v", "error", "-f", "lavfi", "-i", graph, "-show_entries",
                        "frame=pts_time:frame_tags=" + tag, "-of", "csv=p=0"});
    std::vector<std::pair<double, double>> out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string value = line.substr(comma + 1);
        // astats writes "-inf" for a silent block.
        out.emplace_back(std::atof(line.c_str()),
                         value.find("inf") != std::string::npos ? -200.0 : std::atof(value.c_str()));
    }
    return out;
}

// The times at which the picture turns white (mean luma crosses the middle), as stored.
std::vector<double> flashTimes(const std::string& file) {
    std::vector<double> out;
    double before = 0;
    for (const auto& [t, luma] :
         probeSeries("movie=" + file + ",scale=16:16,signalstats", "lavfi.signalstats.YAVG")) {
        if (luma > 128 && before <= 128) out.push_back(t);
        before = luma;
    }
    return out;
}

// The times at which a beep starts: the level of the sound above the tone, in blocks of 48
// samples, rising out of a quiet half second.
std::vector<double> beepTimes(const std::string& file) {
    std::vector<double> out;
    double lastLoud = -10;
    for (const auto& [t, level] :
         probeSeries("amovie=" + file +
                         ",aformat=channel_layouts=mono,highpass=f=1200,highpass=f=1200,"
                         "asetnsamples=n=48:p=0,astats=metadata=1:reset=1",
                     "lavfi.astats.Overall.RMS_level")) {
        if (level < -35) continue;
        if (t - lastLoud > 0.5) out.push_back(t);
        lastLoud = t;
    }
    return out;
}

// Every beep has a flash within the tolerance, and there is one beep a second.
void expectInSync(const std::string& file, size_t beeps) {
    const auto flashes = flashTimes(file);
    const auto sounds = beepTimes(file);
    std::ostringstream seen;
    for (double f : flashes)
        seen << " flash " << f;
    for (double b : sounds)
        seen << " beep " << b;
    SCOPED_TRACE(file + ":" + seen.str());
    EXPECT_EQ(sounds.size(), beeps);
    for (double b : sounds) {
        double nearest = 1e9;
        for (double f : flashes)
            if (std::abs(f - b) < std::abs(nearest - b)) nearest = f;
        EXPECT_NEAR(nearest, b, kTolerance) << "the beep at " << b << " s";
    }
}

class LipSync : public ::testing::Test {
protected:
    TempDir dir;

    // The files imported under a profile and converted as one batch (merged when join is set);
    // the output file, or empty with a test failure.
    std::string convert(const std::vector<std::string>& files, int profile, const std::string& outName,
                        bool join = false) {
        sources::SourceList list;
        sources::ImportOptions options;
        options.prepareItem = [profile](sources::TDVDItem& it) {
            profiles::ApplyProfileToItem(catalogue().at(profile), profile, it, false);
        };
        sources::ImportFiles(files, list, options);
        profiles::PanelModel panel;
        profiles::Catalogue cat = catalogue();
        if (list.count() != static_cast<int>(files.size()) || !sources::MakeListReady(list) ||
            !profiles::ApplyProfile(list, cat, profile, panel)) {
            ADD_FAILURE() << "the files could not be imported";
            return {};
        }
        BatchContext batch;
        batch.processorCount = 2;
        const std::string outDir = dir.file(outName);
        std::filesystem::create_directories(outDir);
        const auto jobs = PlanBatch(list, catalogue(), PanelChoicesOf(panel, outDir, join, false), batch);
        if (jobs.size() != 1) {
            ADD_FAILURE() << jobs.size() << " jobs";
            return {};
        }
        const PlannedJob& job = jobs[0];
        TranscoderRun r;
        const int t = r.transcoder.AddTask(job.inputs[0].fileName, job.inputs[0]);
        if (t < 0) {
            ADD_FAILURE() << r.error();
            return {};
        }
        for (size_t k = 1; k < job.inputs.size(); ++k)
            if (r.transcoder.AddInput(t, job.inputs[k].fileName, job.inputs[k]) < 0) {
                ADD_FAILURE() << r.error();
                return {};
            }
        if (r.transcoder.SetOutput(t, job.output().fileName, job.output()) < 0) {
            ADD_FAILURE() << r.error() << "\n" << job.output().options;
            return {};
        }
        if (!r.runAll(1) || !r.finished(t)) {
            ADD_FAILURE() << "failed: " << r.transcoder.taskError(t) << "\n" << job.output().options;
            return {};
        }
        return job.output().fileName;
    }
};

TEST_F(LipSync, FlashesMeetTheirBeepsWhateverTheOutputRate) {
    struct Case {
        const char* what;
        const char* rate; // of the source
        int profile;
        const char* frameRateOption; // what the profile's job must ask for
    };
    const Case cases[] = {
        {"30 fps cut to 23.976 fps (MP4)", "30", kMp4, "-r 23.976"},
        {"60 fps cut to 23.976 fps (MP4)", "60", kMp4, "-r 23.976"},
        {"30 fps cut to 23.976 fps (WebM)", "30", kWebm, "-r 23.976"},
        {"60 fps cut to 25 fps (DVD PAL)", "60", kDvdPal, "-target pal-dvd"},
        {"30 fps cut to 25 fps, variable-rate muxer (FLV)", "30", kFlv, "-r 25"},
        {"10 fps raised to 23.976 fps (MP4)", "10", kMp4, "-r 23.976"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = dir.file(std::string("flash") + c.rate + ".mp4");
        if (!std::filesystem::exists(src)) {
            ASSERT_TRUE(makeFlashBeepClip(src, c.rate));
            // The fixture itself is in sync (checked once: the cases of a rate share the file).
            expectInSync(src, kSeconds);
        }
        const std::string out =
            convert({src}, c.profile, std::string("p") + std::to_string(c.profile) + "_" + c.rate);
        ASSERT_FALSE(out.empty());
        expectInSync(out, kSeconds);
        // As many pictures as the output rate gives over the clip (within one).
        const double rate = c.profile == kDvdPal ? 25 : c.profile == kFlv ? 25 : 24000.0 / 1001;
        const int frames =
            std::atoi(test::Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                 "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", out})
                          .output.c_str());
        EXPECT_NEAR(frames, kSeconds * rate, 1.01);
    }
}

// Joined inputs of two rates into one file: both parts keep their sound with their pictures.
TEST_F(LipSync, JoinedInputsOfTwoRatesStayInSync) {
    const std::string a = dir.file("a30.mp4");
    const std::string b = dir.file("b60.mp4");
    ASSERT_TRUE(makeFlashBeepClip(a, "30"));
    ASSERT_TRUE(makeFlashBeepClip(b, "60"));
    const std::string out = convert({a, b}, kMp4, "merged", true);
    ASSERT_FALSE(out.empty());
    expectInSync(out, 2 * kSeconds);
}

} // namespace
} // namespace clipmoth::convert
