// The "Today" page converted for real: each profile through our engine and through the ffmpeg
// program on the same options, checked with ffprobe for the codecs, tags, size, rate, colour
// tags and the MP4 index at the front; HLG and PQ clips tone-mapped to the SDR picture; and a
// variable-rate phone clip of ten minutes whose sound and picture still end together.
#include "media/TranscodeOptions.h"
#include "sources/FileImport.h"
#include "tests/convert/ProfileJobs.h"
#include "tests/media/TranscoderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace clipmoth::convert {
namespace {

struct Expected {
    const char* name;
    const char* video; // ffprobe's codec name; "" for audio only
    const char* tag;   // codec tag, "" when not checked
    int width, height;
    const char* audio;
    int channels;
    int fps = 60;         // from the 60 fps clip
    int64_t limit = 0;    // the profile's size limit in bytes; 0 for none
    bool quarter = false; // converts the quarter-second clip
};

const Expected kToday[] = {
    {"Phone, H.264 1080p", "h264", "avc1", 1920, 1080, "aac", 2},
    {"Phone, HEVC 1080p", "hevc", "hvc1", 1920, 1080, "aac", 2},
    {"Phone, HEVC 2160p", "hevc", "hvc1", 3840, 2160, "aac", 2, 60, 0, true},
    {"Vertical video 1080x1920", "h264", "avc1", 1080, 1920, "aac", 2},
    {"AV1 1080p (MP4)", "av1", "av01", 1920, 1080, "opus", 2},
    {"AV1 1080p (WebM)", "av1", "", 1920, 1080, "opus", 2},
    {"VP9 1080p (WebM)", "vp9", "", 1920, 1080, "opus", 2},
    {"Voice note (Opus)", "", "", 0, 0, "opus", 1},
    {"Send, up to 16 MB", "h264", "avc1", 1280, 720, "aac", 2, 30, 16'000'000},
    {"Send, up to 25 MB", "h264", "avc1", 1280, 720, "aac", 2, 30, 25'000'000},
    {"Send, up to 100 MB", "h264", "avc1", 1920, 1080, "aac", 2, 30, 100'000'000},
};

std::vector<std::string> arguments(const std::string& options) {
    auto args = media::SplitOptions(options);
    EXPECT_TRUE(args) << options;
    return args ? *args : std::vector<std::string>{};
}

bool runFfmpeg(const Job& job, const std::string& out, std::string& errors) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
    for (auto& a : arguments(job.input.options))
        argv.push_back(a);
    argv.insert(argv.end(), {"-i", job.input.fileName});
    for (auto& a : arguments(job.output.options))
        argv.push_back(a);
    argv.push_back(out);
    const auto r = test::Run(argv);
    errors = r.errors;
    return r.exitCode == 0;
}

bool runEngine(const Job& job, const std::string& out, std::string& errors) {
    test::TranscoderRun run;
    const int t = run.add(job.input.fileName, job.input.options, out, job.output.options);
    if (t < 0) {
        errors = run.error();
        return false;
    }
    if (!run.runAll(1, std::chrono::seconds(600))) return false;
    errors = run.transcoder.taskError(t);
    return run.finished(t);
}

// Where the MP4 index lies: true when "moov" comes before "mdat".
bool indexAtTheFront(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto moov = bytes.find("moov"), mdat = bytes.find("mdat");
    return moov != std::string::npos && mdat != std::string::npos && moov < mdat;
}

// "space\ntransfer\nprimaries" of the first video stream.
std::string colourTags(const std::string& file) {
    return test::Ffprobe(file, "stream=color_space", "v:0") + "\n" +
           test::Ffprobe(file, "stream=color_transfer", "v:0") + "\n" +
           test::Ffprobe(file, "stream=color_primaries", "v:0");
}

int profileNamed(const profiles::Catalogue& c, const std::string& name) {
    const int p = c.findByName(name);
    EXPECT_GE(p, 0) << name;
    return p;
}

// Half a second of pictures is enough for every check here (30 pictures at 60 fps, a whole
// encoder's start and end); the page's 2160p and AV1 targets make each second costly. The 2160p
// row converts a quarter second: 15 pictures of 3840x2160 still start, fill and end x265, and each
// picture costs it about a fifth of a second of processor time.
constexpr double kClipSeconds = 0.5;
constexpr double kShortClipSeconds = 0.25;

TEST(TodayProfiles, EachConvertsThroughOurEngineAndTheFfmpegProgram) {
    auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue) << catalogue.error().full();
    test::TempDir dir;
    // A phone clip at 60 fps with 48 kHz stereo: the rate must come out as it went in.
    const std::vector<std::string> phone = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                            "aac",  "-ar",     "48000",    "-ac",     "2"};
    const std::string clip = dir.file("phone60.mp4"), shortClip = dir.file("phone60_short.mp4");
    ASSERT_TRUE(test::MakeClip(clip, kClipSeconds, 320, 180, 60, true, phone));
    ASSERT_TRUE(test::MakeClip(shortClip, kShortClipSeconds, 320, 180, 60, true, phone));

    int covered = 0;
    for (int p = 0; p < catalogue->count(); ++p)
        if (catalogue->at(p).Extra == "today") ++covered;
    EXPECT_EQ(covered, static_cast<int>(std::size(kToday))) << "a profile of the page has no row here";

    for (const Expected& e : kToday) {
        SCOPED_TRACE(e.name);
        const int p = profileNamed(*catalogue, e.name);
        if (p < 0) continue;
        const auto job =
            test_support::PlanProfileJob(*catalogue, p, e.quarter ? shortClip : clip, dir.path());
        ASSERT_TRUE(job);
        if (job->output.options.find("-c:v av1") != std::string::npos) {
            std::printf("no AV1 encoder: %s left out\n", e.name);
            continue;
        }
        // A sending profile fits its limit: the job carries it, with the rate capped for two passes.
        EXPECT_EQ(job->output.maxSizeBytes, e.limit);
        if (e.limit > 0) {
            EXPECT_NE(job->output.options.find("-maxrate "), std::string::npos) << job->output.options;
        }
        const std::string ext = std::filesystem::path(job->output.fileName).extension().string();
        for (const bool engine : {true, false}) {
            SCOPED_TRACE(std::string(engine ? "our engine" : "the ffmpeg program") +
                         ", options:" + job->output.options);
            const std::string out = dir.file(std::to_string(p) + (engine ? "_engine" : "_ffmpeg") + ext);
            std::string errors;
            ASSERT_TRUE(engine ? runEngine(*job, out, errors) : runFfmpeg(*job, out, errors)) << errors;

            const auto a = test::ProbeEntries(out, "a:0");
            EXPECT_EQ(a.count("codec_name") ? a.at("codec_name") : "", e.audio);
            EXPECT_EQ(a.count("channels") ? a.at("channels") : "", std::to_string(e.channels));
            EXPECT_EQ(a.count("sample_rate") ? a.at("sample_rate") : "", "48000");
            EXPECT_NEAR(test::FfprobeDuration(out), e.quarter ? kShortClipSeconds : kClipSeconds, 0.1);
            if (ext == ".mp4") {
                EXPECT_TRUE(indexAtTheFront(out));
            }
            if (*e.video == '\0') {
                EXPECT_EQ(test::Ffprobe(out, "stream=codec_type", "v:0"), "");
                continue;
            }
            const auto v = test::ProbeEntries(out, "v:0");
            EXPECT_EQ(v.at("codec_name"), e.video);
            if (*e.tag) {
                EXPECT_EQ(v.at("codec_tag_string"), e.tag);
            }
            EXPECT_EQ(v.at("width"), std::to_string(e.width));
            EXPECT_EQ(v.at("height"), std::to_string(e.height));
            EXPECT_EQ(v.at("pix_fmt"), "yuv420p");
            EXPECT_NEAR(test::RatioValue(v.at("avg_frame_rate")), e.fps, 0.5);
            if (e.limit > 0) {
                EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(out)), e.limit);
            }
            EXPECT_EQ(colourTags(out), "bt709\nbt709\nbt709") << "space, transfer, primaries";
        }
    }
}

// A grey picture with the HDR transfer, as a phone's 10-bit HEVC clip carries it.
bool makeHdrClip(const std::string& out, const std::string& transfer) {
    return test::Ffmpeg({"-f",
                         "lavfi",
                         "-i",
                         "color=c=0x808080:s=320x240:r=30:d=0.5",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=frequency=440:sample_rate=48000:duration=0.5",
                         "-vf",
                         "format=gbrpf32le,zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
                             ":p=bt2020:m=bt2020nc:r=tv:npl=100,format=yuv420p10le",
                         "-c:v",
                         "libx265",
                         "-x265-params",
                         "log-level=error",
                         "-tag:v",
                         "hvc1",
                         "-color_trc",
                         transfer,
                         "-color_primaries",
                         "bt2020",
                         "-colorspace",
                         "bt2020nc",
                         "-c:a",
                         "aac",
                         "-shortest",
                         out});
}

// The mean luma of the middle of the first picture, in 8-bit code values.
double middleLuma(const std::string& file) {
    const auto r = test::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-frames:v", "1", "-vf",
                              "crop=iw/2:ih/2,scale=1:1:flags=area,format=gray", "-f", "rawvideo", "-"});
    return r.output.empty() ? -1 : static_cast<uint8_t>(r.output[0]);
}

Job importAndPlan(const profiles::Catalogue& catalogue, int p, const std::string& clip,
                  const std::string& outDir, sources::TDVDItem* imported = nullptr) {
    sources::SourceList list;
    sources::ImportFiles({clip}, list);
    profiles::PanelModel panel;
    EXPECT_TRUE(sources::MakeListReady(list));
    EXPECT_TRUE(profiles::ApplyProfile(list, catalogue, p, panel));
    // The picture's tone and tags do not depend on its size: the source's own keeps each
    // conversion small (the profiles' own sizes are checked by the test of each profile above).
    list.at(0).output.outputWidth = list.at(0).source.sourceWidth;
    list.at(0).output.outputHeight = list.at(0).source.sourceHeight;
    if (imported) *imported = list.at(0);
    BatchContext batch;
    batch.processorCount = 2;
    std::filesystem::create_directories(outDir);
    auto out = BuildOutputOptions(list.at(0), catalogue, PanelChoicesOf(panel, outDir, false, false), batch);
    EXPECT_TRUE(out);
    return Job{BuildInputOptions(list.at(0)), out.value_or(media::OutputOptions{})};
}

TEST(TodayProfiles, HlgAndPqClipsComeOutAsTheSdrPicture) {
    auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue) << catalogue.error().full();
    test::TempDir dir;
    // The SDR reference: the same grey, as an 8-bit BT.709 file.
    const std::string reference = dir.file("reference.mp4");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=30:d=0.5", "-c:v", "libx264",
                              "-pix_fmt", "yuv420p", reference}));
    const double sdr = middleLuma(reference);
    ASSERT_GT(sdr, 100);

    const int phone = profileNamed(*catalogue, "Phone, H.264 1080p");
    const int older = profileNamed(*catalogue, "MP4 Video (H.264/AAC)");
    const int hevc = profileNamed(*catalogue, "Phone, HEVC 1080p");
    ASSERT_TRUE(phone >= 0 && older >= 0 && hevc >= 0);
    for (const std::string transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const std::string clip = dir.file(transfer + ".mp4");
        ASSERT_TRUE(makeHdrClip(clip, transfer));
        // Unmapped, the picture is far from the SDR grey: the check below can tell.
        EXPECT_GT(std::fabs(middleLuma(clip) - sdr), 15);

        for (const int p : {phone, older}) {
            SCOPED_TRACE(catalogue->at(p).Name);
            sources::TDVDItem item;
            const Job job = importAndPlan(*catalogue, p, clip, dir.file(transfer + std::to_string(p)), &item);
            EXPECT_EQ(item.source.sourceColorTransfer, transfer);
            EXPECT_EQ(item.source.sourceBitDepth, 10);
            for (const bool engine : {true, false}) {
                SCOPED_TRACE(engine ? "our engine" : "the ffmpeg program");
                const std::string out = dir.file(transfer + std::to_string(p) + (engine ? "e.mp4" : "f.mp4"));
                std::string errors;
                ASSERT_TRUE(engine ? runEngine(job, out, errors) : runFfmpeg(job, out, errors))
                    << errors << job.output.options;
                EXPECT_EQ(colourTags(out), "bt709\nbt709\nbt709");
                EXPECT_EQ(test::Ffprobe(out, "stream=pix_fmt", "v:0"), "yuv420p");
                EXPECT_NEAR(middleLuma(out), sdr, 3) << "SDR grey " << sdr;
            }
        }
        // Today's HEVC keeps the HDR picture: 10 bits, the source's transfer.
        const Job keep = importAndPlan(*catalogue, hevc, clip, dir.file(transfer + "hevc"));
        const std::string out = dir.file(transfer + "_hevc.mp4");
        std::string errors;
        ASSERT_TRUE(runEngine(keep, out, errors)) << errors;
        EXPECT_EQ(test::Ffprobe(out, "stream=pix_fmt", "v:0"), "yuv420p10le");
        EXPECT_EQ(test::Ffprobe(out, "stream=color_transfer", "v:0"), transfer);
    }
}

TEST(TodayProfiles, TenMinutesOfVariableRateKeepSoundAndPictureTogether) {
    auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue) << catalogue.error().full();
    test::TempDir dir;
    // A phone in changing light: ten seconds at 60 fps, ten at 20, and so on for ten minutes,
    // with 48 kHz sound throughout; made small, as the check is about time, not pictures.
    const std::string clip = dir.file("vfr.mp4");
    ASSERT_TRUE(test::Ffmpeg({"-f",      "lavfi",
                              "-i",      "testsrc2=s=128x72:r=60:d=600",
                              "-f",      "lavfi",
                              "-i",      "sine=frequency=300:sample_rate=48000:duration=600",
                              "-vf",     "select='if(lt(mod(t,20),10),1,not(mod(n,3)))'",
                              "-vsync",  "vfr",
                              "-c:v",    "libx264",
                              "-preset", "ultrafast",
                              "-c:a",    "aac",
                              "-ac",     "2",
                              clip}));
    const int phone = profileNamed(*catalogue, "Phone, H.264 1080p");
    ASSERT_GE(phone, 0);
    sources::SourceList list;
    sources::ImportFiles({clip}, list);
    profiles::PanelModel panel;
    ASSERT_TRUE(sources::MakeListReady(list));
    ASSERT_TRUE(profiles::ApplyProfile(list, *catalogue, phone, panel));
    auto& item = list.at(0);
    // The panel would say 1920*1080; time does not care, and the source is this size.
    item.output.outputWidth = 128;
    item.output.outputHeight = 72;
    BatchContext batch;
    batch.processorCount = 2;
    const auto output =
        BuildOutputOptions(item, *catalogue, PanelChoicesOf(panel, dir.path().string(), false, false), batch);
    ASSERT_TRUE(output);
    const Job job{BuildInputOptions(item), *output};
    const std::string out = dir.file("vfr_out.mp4");
    std::string errors;
    ASSERT_TRUE(runEngine(job, out, errors)) << errors << job.output.options;

    const auto v = test::ProbeEntries(out, "v:0");
    const auto a = test::ProbeEntries(out, "a:0");
    const double rate = test::RatioValue(v.at("avg_frame_rate"));
    ASSERT_GT(rate, 20);
    // Drift would show as seconds after ten minutes. The last picture of the source (shown for
    // 1/20 s) states the stream's 1/60 s as its duration and is held that long, so the end may
    // come up to two output pictures early.
    const double frame = 1 / rate;
    const double picture = std::atof(v.at("duration").c_str());
    const double sound = std::atof(a.at("duration").c_str());
    EXPECT_NEAR(picture, sound, 2.5 * frame)
        << "picture " << picture << " s, sound " << sound << " s at " << rate << " fps";
    EXPECT_NEAR(picture, 600, 2.5 * frame);
    // Constant rate: the frame count is the length times the rate.
    EXPECT_NEAR(std::atof(v.at("nb_frames").c_str()), 600 * rate, 2.5);
}

} // namespace
} // namespace clipmoth::convert
