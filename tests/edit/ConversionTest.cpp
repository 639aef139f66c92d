// Effects reaching converted files: our transcoder with its hooks routed to the frame-effects
// handler, on clips made by the ffmpeg program, checked with our prober.
#include "edit/EditSession.h"
#include "edit/FrameEffects.h"
#include "media/EventQueue.h"
#include "media/Libraries.h"
#include "media/Prober.h"
#include "media/Player.h"
#include "media/Sound.h"
#include "media/Transcoder.h"
#include "sources/FileImport.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

namespace clipmoth::edit {
namespace {

using Means = std::array<double, 3>; // blue, green, red

// Mean channel values of picture n of a file, decoded by our prober.
Means meansOfFrame(const std::string& file, int n, Image* keep = nullptr) {
    media::Prober prober;
    EXPECT_TRUE(prober.open(file).ok()) << file;
    for (int i = 0; i <= n; ++i)
        EXPECT_TRUE(prober.decodeNextVideoFrame()) << file << " frame " << i;
    Image im;
    EXPECT_TRUE(prober.copyPicture(im, 3));
    Means m{0, 0, 0};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            for (int c = 0; c < 3; ++c)
                m[static_cast<size_t>(c)] += im.row(y)[3 * x + c];
    for (double& v : m)
        v /= static_cast<double>(im.width) * im.height;
    if (keep) *keep = std::move(im);
    return m;
}

struct Job {
    explicit Job(std::string out) : output(std::move(out)) {}
    std::string output;
    std::string options = " -c:v mpeg4 -q:v 2 -an";
    bool inputHook = false;
    bool outputHook = false;
    EffectValues values;
    MirrorSwitches switches;
};

class EffectsInConversion : public testing::Test {
protected:
    void SetUp() override { media::InitLibraries(); }

    // Converts every job of the batch from one source, at most `parallel` at once.
    void run(const std::string& source, const std::vector<Job>& jobs, int parallel) {
        media::EventQueue queue;
        media::Transcoder transcoder(queue.dispatcher());
        media::TranscoderEvents events;
        bool done = false;
        std::vector<int> failed;
        events.onTerminate = [&](int task, bool, bool taskFailed) {
            if (task < 0)
                done = true;
            else if (taskFailed)
                failed.push_back(task);
        };
        effects.connect(events);
        // Record which frame sizes each task's hook saw, then hand on to the handler.
        auto record = [this](const std::function<void(media::HookFrame&)>& next) {
            return [this, next](media::HookFrame& f) {
                {
                    std::lock_guard lock(m_seenLock);
                    seen.insert({f.task, {f.width, f.height}});
                }
                next(f);
            };
        };
        events.onVideoInputHook = record(events.onVideoInputHook);
        events.onVideoOutputHook = record(events.onVideoOutputHook);
        transcoder.setEvents(events);
        effects.clear();
        for (const Job& j : jobs) {
            media::InputOptions in;
            in.fileName = source;
            const int task = transcoder.AddTask(source, in);
            ASSERT_GE(task, 0) << transcoder.lastErrorMessage();
            media::OutputOptions out;
            out.fileName = j.output;
            out.options = j.options;
            out.videoInputHook = j.inputHook;
            out.videoOutputHook = j.outputHook;
            ASSERT_GE(transcoder.SetOutput(task, j.output, out), 0) << transcoder.lastErrorMessage();
            // Captured when the job is accepted, as the batch runner does.
            effects.setTaskEffects(task, j.values, j.switches);
        }
        transcoder.StartTask(parallel);
        for (int i = 0; i < 1200 && !done; ++i)
            queue.waitAndRun(std::chrono::milliseconds(100));
        ASSERT_TRUE(done);
        EXPECT_TRUE(failed.empty());
    }

    FrameEffects effects;
    std::mutex m_seenLock;
    std::set<std::pair<int, std::pair<int, int>>> seen;
};

TEST_F(EffectsInConversion, BrightnessSixtyComesOutBrighter) {
    test::TempDir dir;
    const std::string src = dir.file("src.mp4");
    ASSERT_TRUE(test::MakeClip(src, 2, 320, 240, 25, false));
    Job plain(dir.file("plain.mp4"));
    Job bright(dir.file("bright.mp4"));
    bright.outputHook = true;
    bright.values.brightness = 60;
    run(src, {plain, bright}, 1);

    Image plainFrame;
    const Means p = meansOfFrame(plain.output, 10, &plainFrame);
    const Means b = meansOfFrame(bright.output, 10);
    // What the brightness curve makes of the plain frame's means, roughly (the codec blurs it).
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_GT(b[c], p[c] + 20) << c;
        EXPECT_NEAR(b[c], p[c] + (255 - p[c]) * 60 / 256, 6) << c;
    }
    EXPECT_EQ(test::Ffprobe(bright.output, "stream=width", "v:0"), "320");
}

TEST_F(EffectsInConversion, ItemsWithDifferentEffectsInOneBatch) {
    test::TempDir dir;
    const std::string src = dir.file("src.mp4");
    ASSERT_TRUE(test::MakeClip(src, 3, 320, 240, 25, false));
    Job red(dir.file("red.mp4"));
    red.outputHook = true;
    red.values.red = 255;
    Job grey(dir.file("grey.mp4"));
    grey.outputHook = true;
    grey.values.saturation = -255;
    Job none(dir.file("none.mp4"));
    // Upscaled: the effects run on the 320 x 240 source frames of the input hook.
    Job dark(dir.file("dark.mp4"));
    dark.options += " -vf \"scale=640:480\"";
    dark.inputHook = true;
    dark.values.brightness = -255;
    run(src, {red, grey, none, dark}, 3);

    for (int frame : {5, 40}) {
        SCOPED_TRACE(frame);
        const Means r = meansOfFrame(red.output, frame);
        const Means n = meansOfFrame(none.output, frame);
        EXPECT_GT(r[2], 245);        // red channel full
        EXPECT_NEAR(r[0], n[0], 12); // blue and green roughly kept
        EXPECT_GT(n[2], 30);
        EXPECT_LT(n[2], 200); // the plain job is not red

        Image g;
        meansOfFrame(grey.output, frame, &g);
        double spread = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const uint8_t* px = g.row(y) + 3 * x;
                spread += std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
            }
        EXPECT_LT(spread / (g.width * g.height), 4); // grey

        const Means d = meansOfFrame(dark.output, frame);
        for (double v : d)
            EXPECT_LT(v, 5);
    }
    EXPECT_EQ(test::Ffprobe(dark.output, "stream=width", "v:0"), "640");
    std::lock_guard lock(m_seenLock);
    std::set<std::pair<int, std::pair<int, int>>> expected = {
        {0, {320, 240}}, {1, {320, 240}}, {3, {320, 240}}};
    EXPECT_EQ(seen, expected); // no hook for the job without effects
}

TEST_F(EffectsInConversion, MirrorReachesItsOwnJobOnly) {
    test::TempDir dir;
    const std::string src = dir.file("src.mp4");
    // Left half black, right half white.
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=160x120:r=25:d=1", "-vf",
                              "drawbox=x=0:y=0:w=80:h=120:c=black:t=fill", "-c:v", "libx264", "-pix_fmt",
                              "yuv420p", src}));
    Job mirrored(dir.file("m.mp4"));
    mirrored.outputHook = true;
    mirrored.switches.mirror = true;
    Job plain(dir.file("p.mp4"));
    plain.outputHook = true;
    plain.values.contrast = 1;
    run(src, {mirrored, plain}, 2);
    Image im;
    meansOfFrame(mirrored.output, 3, &im);
    EXPECT_LT(im.row(60)[3 * 150], 40); // right now black
    EXPECT_GT(im.row(60)[3 * 10], 215); // left now white
    meansOfFrame(plain.output, 3, &im);
    EXPECT_GT(im.row(60)[3 * 150], 215); // as it was
    EXPECT_LT(im.row(60)[3 * 10], 40);
}

} // namespace
} // namespace clipmoth::edit

namespace clipmoth::edit {
namespace {

// The samples a sound device was given, from SDL's disk driver: 16-bit, interleaved.
std::vector<int16_t> deviceSamples(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// After an item with effects, old film and mirror was edited and converted (with the completion
// sound played, as a finished batch does), the preview plays the source's sound: the device gets
// the 440 Hz tone at its level, not silence.
TEST(PreviewAfterConversion, SoundIsTheSources) {
    test::TempDir dir;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    media::InitLibraries();
    const std::string src = dir.file("src.mp4");
    ASSERT_TRUE(test::MakeClip(src, 2, 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "aac", "-ac", "2"}));

    // The edit: the dialog's state shares its texture clip with the conversion, as the program's.
    sources::SourceList list;
    sources::ImportOptions options;
    ASSERT_EQ(sources::ImportFiles({src}, list, options).added, 1);
    list.setCurrentIndex(0);
    std::string noDvd;
    EditSession session(EditContext{list, &noDvd, OldFilm::TexturePathIn(test::ProgramDir()), {}});
    session.open();
    session.setEffect(0, 40);
    session.setEffect(8, 6);
    session.setMirror({false, true});
    session.close();
    ASSERT_TRUE(list.at(0).effects.mirror);

    // The conversion of it.
    media::EventQueue queue;
    media::Transcoder transcoder(queue.dispatcher());
    FrameEffects effects(session.oldFilm().texture());
    media::TranscoderEvents events;
    bool done = false;
    events.onTerminate = [&](int task, bool, bool) { done = done || task < 0; };
    effects.connect(events);
    transcoder.setEvents(events);
    media::InputOptions in{src, ""};
    const int task = transcoder.AddTask(src, in);
    ASSERT_GE(task, 0);
    media::OutputOptions out;
    out.fileName = dir.file("out.mp4");
    out.options = " -c:v mpeg4 -c:a aac";
    out.videoInputHook = true;
    ASSERT_GE(transcoder.SetOutput(task, out.fileName, out), 0) << transcoder.lastErrorMessage();
    effects.setTaskEffects(task, list.at(0));
    transcoder.StartTask(1);
    for (int i = 0; i < 600 && !done; ++i)
        queue.waitAndRun(std::chrono::milliseconds(50));
    ASSERT_TRUE(done);
    // The completion sound, on a device of its own that stays open.
    media::SoundPlayer completion;
    ::setenv("SDL_DISKAUDIOFILE", dir.file("completion.raw").c_str(), 1);
    const std::string wav = dir.file("done.wav");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=0.3", wav}));
    ASSERT_TRUE(completion.play(wav).ok());

    // The preview of the source.
    const std::string heard = dir.file("preview.raw");
    ::setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
    {
        media::Player player(queue.dispatcher());
        player.setAudioVolume(media::kMaxVolume);
        ASSERT_TRUE(player.open(src));
        ASSERT_TRUE(player.hasAudioOutput());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (player.currentPosition() < 1200000 && std::chrono::steady_clock::now() < until)
            queue.waitAndRun(std::chrono::milliseconds(20));
        player.close(true);
    }
    std::vector<int16_t> samples = deviceSamples(heard);
    // Without the silence before the first sound arrived and after the close.
    while (!samples.empty() && samples.back() == 0)
        samples.pop_back();
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    samples.erase(samples.begin(), samples.begin() + ((first - samples.begin()) & ~1));
    ASSERT_GT(samples.size(), 44100u); // half a second of stereo at least
    // Level and pitch of the left channel: the source's sine (ffmpeg's default amplitude 1/8).
    double energy = 0;
    int crossings = 0, counted = 0;
    for (size_t i = 2; i < samples.size(); i += 2) {
        energy += double(samples[i]) * samples[i];
        ++counted;
        crossings += (samples[i - 2] < 0) != (samples[i] < 0);
    }
    const double rms = std::sqrt(energy / counted);
    EXPECT_GT(rms, 1500.0); // a sine of amplitude 4096 has an RMS of 2896
    const double seconds = double(counted) / 44100.0;
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 40.0);
}

} // namespace
} // namespace clipmoth::edit
