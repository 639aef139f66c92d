// The preview player on real files made with the ffmpeg program, sound through SDL's dummy
// driver (the test sets SDL_AUDIODRIVER=dummy), events run on the test's own queue.
#include "media/Player.h"
#include "media/DvdLocator.h"
#include "media/EventQueue.h"
#include "tests/support/NumberedClips.h"
#include "tests/support/SlowSource.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

namespace clipmoth::test {
namespace {

using media::PlayState;
using namespace std::chrono_literals;

constexpr int64_t kFrame25 = 40000; // one frame at 25 fps, µs

// The clips every test shares, made once.
class PlayerClips : public ::testing::Environment {
public:
    static TempDir* dir;
    static std::string withSound;  // 2 s, 320x240, 25 fps, key frame each second, sine sound
    static std::string silent;     // the same without sound
    static std::string intra;      // every frame a key frame
    static std::string anamorphic; // 720x576 with 16:15 pixels (4:3 shown)
    static std::string rotated;    // 320x240 stored, shown turned a quarter
    // Runs before the first test. The file names are set before the clips are made, and a clip
    // that cannot be made ends the set-up there, so the ones after it do not exist.
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir = new TempDir;
        withSound = dir->file("sound.mp4");
        silent = dir->file("silent.mp4");
        intra = dir->file("intra.mp4");
        anamorphic = dir->file("anamorphic.mkv");
        rotated = dir->file("rotated.mp4");
        const std::vector<std::string> h264 = {"-c:v",      "libx264",  "-preset",
                                               "ultrafast", "-pix_fmt", "yuv420p"};
        // Takes a copy of the shared H.264 options for each clip and appends the clip's own, so
        // one clip's options never leak into the next.
        auto with = [&](std::vector<std::string> extra) {
            std::vector<std::string> v = h264;
            v.insert(v.end(), extra.begin(), extra.end());
            return v;
        };
        // At 25 fps, "-g 25" puts key frames at 0 and 1 s of this 2 s clip. The key frame seek
        // cases expect exactly 1000000 µs, so changing the interval breaks them.
        ASSERT_TRUE(
            MakeClip(withSound, 2, 320, 240, 25, true, with({"-g", "25", "-c:a", "aac", "-shortest"})));
        ASSERT_TRUE(MakeClip(silent, 2, 320, 240, 25, false, with({"-g", "25"})));
        ASSERT_TRUE(MakeClip(intra, 2, 320, 240, 25, true, with({"-g", "1", "-c:a", "aac", "-shortest"})));
        // 720 pixels of 16:15 show as 720 * 16 / 15 = 768 wide, and 768x576 is 4:3.
        ASSERT_TRUE(MakeClip(anamorphic, 1, 720, 576, 25, false, with({"-vf", "setsar=16/15"})));
        // The turn is written by a stream copy; an encoding run does not keep it.
        const std::string upright = dir->file("upright.mp4");
        ASSERT_TRUE(MakeClip(upright, 1, 320, 240, 25, false, h264));
        ASSERT_TRUE(Ffmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated}));
    }
    void TearDown() override { delete dir; }
};
TempDir* PlayerClips::dir = nullptr;
std::string PlayerClips::withSound, PlayerClips::silent, PlayerClips::intra, PlayerClips::anamorphic,
    PlayerClips::rotated;
// Registering from a namespace-scope initializer gets the environment in place before the tests
// run, with no main of its own. GoogleTest owns the object and deletes it, so nothing here may.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PlayerClips);

// A player with its queue; records the events.
struct PlayerRun {
    // Declared before the player because its dispatcher is handed to the player's constructor; it
    // is therefore also destroyed after the player.
    media::EventQueue queue;
    media::Player player{queue.dispatcher()};
    std::vector<PlayState> states;
    std::vector<int64_t> positions;
    int fileOpens = 0;
    int frameEvents = 0;
    std::shared_ptr<const media::DisplayPicture> lastPicture;

    // The callbacks capture this, so a run has to stay where it was built. Each one only records,
    // which leaves the order and number of events for the tests to check.
    PlayerRun() {
        media::PlayerEvents ev;
        ev.onState = [this](PlayState s) { states.push_back(s); };
        ev.onPosition = [this](int64_t p) { positions.push_back(p); };
        ev.onFileOpen = [this] { ++fileOpens; };
        ev.onFrame = [this] {
            ++frameEvents;
            // A frame event may find no picture to take; the last one taken is then kept, while
            // the event still counts.
            if (auto p = player.takePicture()) lastPicture = p;
        };
        player.setEvents(ev);
    }

    // Runs the queue in short turns until the condition holds. The condition is tested first, so
    // one that is already true returns without running any event. Since it is tested again after
    // each turn, it may read the player directly and not just the recorded events. Running out of
    // time only returns false, so callers have to assert the result.
    template <typename Pred> bool runUntil(Pred pred, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.waitAndRun(20ms);
        }
        return true;
    }
    // Goes on running events for the whole time, which is how the tests show that something stays
    // unchanged or that no further event comes.
    void runFor(std::chrono::milliseconds d) {
        const auto end = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < end)
            queue.waitAndRun(10ms);
    }
    // Looks through everything recorded so far, so a test that waits for the same state a second
    // time must clear the list first.
    bool saw(PlayState s) const { return std::find(states.begin(), states.end(), s) != states.end(); }
};

TEST(PlayerPictureTest, FitsTheDisplayAspectIntoTheBox) {
    struct Case {
        int w, h, sarNum, sarDen, rotation, boxW, boxH, wantW, wantH;
    } cases[] = {
        {1920, 1080, 1, 1, 0, 290, 166, 290, 163}, // wide: bars above and below
        {720, 576, 16, 15, 0, 290, 166, 221, 166}, // 4:3 from non-square pixels: bars at the sides
        {720, 576, 64, 45, 0, 290, 166, 290, 163}, // 16:9 from non-square pixels
        {720, 576, 0, 1, 0, 290, 166, 208, 166},   // no sample aspect: square pixels
        {1920, 1080, 1, 1, 90, 290, 166, 93, 166}, // turned upright
        {720, 576, 16, 15, 0, 0, 0, 768, 576},     // no box: the picture's own display size
        {1080, 1920, 1, 1, 270, 0, 0, 1920, 1080}, // no box, turned
    };
    // Fitting keeps the display aspect and rounds to the nearest pixel. 1920x1080 in a 290 wide
    // box gives 290 * 9 / 16 = 163.1, so 163 rows. 720x576 with square pixels is limited by the
    // height: 166 * 720 / 576 = 207.5, so 208 columns. With 64:45 pixels the width counts as 1024,
    // which is 16:9, and a quarter turn swaps the sides before the fit: 166 * 1080 / 1920 = 93.4,
    // so 93.
    for (const auto& c : cases) {
        int w = 0, h = 0;
        media::FitPicture(c.w, c.h, c.sarNum, c.sarDen, c.rotation, c.boxW, c.boxH, w, h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " sar " << c.sarNum << ":" << c.sarDen << " rot "
                              << c.rotation;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " sar " << c.sarNum << ":" << c.sarDen << " rot "
                              << c.rotation;
    }
}

TEST(PlayerPictureTest, MixerScalesOrSilencesTheSamples) {
    const int16_t in[4] = {1000, -1000, 32767, -32768};
    struct Case {
        int volume;
        bool mute;
        int16_t want[4];
    } cases[] = {
        {128, false, {1000, -1000, 32767, -32768}},
        {64, false, {500, -500, 16383, -16384}},
        {0, false, {0, 0, 0, 0}},
        {128, true, {0, 0, 0, 0}},
        {500, false, {1000, -1000, 32767, -32768}}, // above the top: the top
    };
    // Full volume is 128, so 64 halves the samples: 32767 * 64 / 128 = 16383.5 is cut to 16383,
    // and -32768 becomes -16384.
    for (const auto& c : cases) {
        // Filled with a value that no case expects, so a mixer that leaves the output alone when
        // silent fails instead of passing by luck.
        int16_t out[4] = {7, 7, 7, 7};
        // The length is in bytes, 8 for these four samples.
        media::MixSamples(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(in), sizeof in,
                          c.volume, c.mute);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.want[i]) << "volume " << c.volume << " mute " << c.mute << " sample " << i;
    }
}

TEST(PlayerTest, PlaysToTheEndThenRestartsPausedAtTheStart) {
    PlayerRun run;
    // Set before the open so that the pictures handed out are already scaled for this box.
    run.player.setDisplaySize(290, 166);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.player.open(PlayerClips::withSound));
    EXPECT_TRUE(run.player.hasAudioOutput());
    ASSERT_TRUE(run.runUntil([&] { return run.saw(PlayState::psEnd); }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The clip lasts 2 s. Reaching the end much sooner would mean that decoding ran unpaced; the
    // upper limit leaves room for opening and a busy machine.
    EXPECT_GT(seconds, 1.7) << "played faster than the sound";
    EXPECT_LT(seconds, 4.0);

    ASSERT_GE(run.states.size(), 2u);
    EXPECT_EQ(run.states.front(), PlayState::psPlay);
    EXPECT_EQ(run.fileOpens, 1);
    ASSERT_FALSE(run.positions.empty());
    // Positions may repeat but must not step back during plain playback.
    EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end()));
    // The last of 50 frames starts at 49 * 40000 = 1960000 µs; the limit of 1920000 allows one
    // frame less.
    EXPECT_GE(run.positions.back(), 2000000 - 2 * kFrame25);
    const auto st = run.player.stats();
    EXPECT_TRUE(st.audioClock);
    // Dropped frames count as handled here, so the sum shows that nearly all 50 frames were
    // reached, and the next check bounds the drops alone.
    EXPECT_GE(st.framesShown + st.framesDropped, 45);
    EXPECT_LE(st.framesDropped, 2);
    // Picture and sound may never be a whole frame apart.
    EXPECT_LT(st.maxAvOffsetUs, 40000);
    ASSERT_TRUE(run.lastPicture);
    EXPECT_EQ(run.lastPicture->image.width, 221); // 4:3 in the 290x166 box
    EXPECT_EQ(run.lastPicture->image.height, 166);
    EXPECT_EQ(run.lastPicture->image.bytesPerPixel, 4);

    // The end rule of the preview: pause, back to the start, the source still open.
    run.player.pause();
    // The last argument asks the seek not to wait, so the new position has to be polled for while
    // the queue runs.
    run.player.seek(0, media::kSeekKeyFrame, false);
    ASSERT_TRUE(run.runUntil([&] { return run.player.currentPosition() == 0; }));
    // Time for a wrongly continuing playback to move the position away from 0.
    run.runFor(300ms);
    EXPECT_EQ(run.player.currentPosition(), 0);
    EXPECT_TRUE(run.player.paused());
    EXPECT_TRUE(run.player.isOpen());
    // Playing again goes from the start to the end once more.
    run.states.clear();
    run.player.resume();
    // The list was emptied above; otherwise the psEnd of the first pass would satisfy this at
    // once.
    ASSERT_TRUE(run.runUntil([&] { return run.saw(PlayState::psEnd); }));
    // The source was never closed, so the second pass begins with a resume and not with psPlay.
    EXPECT_EQ(run.states.front(), PlayState::psResume);
}

TEST(PlayerTest, PauseHoldsThePictureAndResumeGoesOn) {
    PlayerRun run;
    ASSERT_TRUE(run.player.open(PlayerClips::withSound));
    ASSERT_TRUE(run.runUntil([&] { return run.player.currentPosition() >= 400000; }));
    run.player.pause();
    EXPECT_TRUE(run.player.paused());
    // Lets a picture already on its way at the pause settle, so that the position read next is the
    // one really held.
    run.runFor(100ms);
    const int64_t held = run.player.currentPosition();
    run.runFor(500ms);
    EXPECT_EQ(run.player.currentPosition(), held);
    // The pause came shortly after 400000 µs, so a held position near 900000 would mean that
    // playback ran on for a while first.
    EXPECT_LT(held, 900000);
    run.player.resume();
    EXPECT_FALSE(run.player.paused());
    // Asks for movement of more than five frames, which a single late picture cannot fake.
    ASSERT_TRUE(run.runUntil([&] { return run.player.currentPosition() > held + 200000; }, 3s));
    // Compared as a whole list, so a repeated or additional state fails as well as a missing one.
    const std::vector<PlayState> want = {PlayState::psPlay, PlayState::psPause, PlayState::psResume};
    EXPECT_EQ(run.states, want);
}

TEST(PlayerTest, SeekWithWaitShowsTheFrameAtTheTarget) {
    struct Case {
        const std::string* file;
        int flags;
        int64_t target;
        int64_t lo, hi; // where the shown frame may be
    } cases[] = {
        // Every frame a key frame: within one frame of the target.
        {&PlayerClips::intra, media::kSeekKeyFrame, 1300000, 1300000 - kFrame25, 1300000 + kFrame25},
        // A key frame each second: the next one; past the last, the last.
        {&PlayerClips::withSound, media::kSeekKeyFrame, 300000, 1000000, 1000000},
        {&PlayerClips::withSound, media::kSeekKeyFrame, 1300000, 1000000, 1000000},
        // Any frame: decoded up to the target.
        {&PlayerClips::withSound, media::kSeekAnyFrame, 1300000, 1300000 - kFrame25, 1300000 + kFrame25},
        {&PlayerClips::silent, media::kSeekAnyFrame, 700000, 700000 - kFrame25, 700000 + kFrame25},
        // Past the end: the last frame.
        {&PlayerClips::withSound, media::kSeekAnyFrame, 5000000, 2000000 - 2 * kFrame25, 2000000},
    };
    // A fresh player for each case, so no target can be met by a position left over from the case
    // before.
    for (const auto& c : cases) {
        PlayerRun run;
        ASSERT_TRUE(run.player.open(*c.file));
        run.player.pause();
        // With the last argument true the seek returns once the picture is there, so position and
        // frame can be read straight away without running the queue.
        ASSERT_TRUE(run.player.seek(c.target, c.flags, true));
        const int64_t at = run.player.currentPosition();
        EXPECT_GE(at, c.lo) << *c.file << " flags " << c.flags << " to " << c.target;
        EXPECT_LE(at, c.hi) << *c.file << " flags " << c.flags << " to " << c.target;
        // Paused, the picture stays there.
        run.runFor(200ms);
        EXPECT_EQ(run.player.currentPosition(), at);
        EXPECT_FALSE(run.player.currentFrame().image.empty());
    }
}

// The paused picture after a seek to any frame is the picture at that time, also in MPEG-TS and
// MPEG-PS, whose seeks land near the time: between key frames, after the last one, and with a
// single key frame at the start. The later time comes first, so the seek back is covered too.
TEST(PlayerTest, PausedSeekShowsThePictureAtTheTimeInEveryContainer) {
    TempDir dir;
    // At 25 pictures a second these are numbers 137, 25 and 62 of the clip's list.
    const double times[] = {5.5, 1.0, 2.5};
    for (const NumberedContainer& c : NumberedContainers()) {
        SCOPED_TRACE(c.file);
        const std::string src = dir.file(c.file);
        ASSERT_TRUE(MakeNumberedClip(c, src));
        const bool ps = IsProgramStream(src);
        const auto all = PictureNumbersFromStart(src);
        // Six seconds at 25 pictures a second; it also keeps the highest index used below, 137,
        // inside the list.
        ASSERT_GE(all.size(), 150u);
        PlayerRun run;
        run.player.setCaptureBits(24);
        ASSERT_TRUE(run.player.open(src));
        run.player.pause();
        for (double t : times) {
            SCOPED_TRACE("at " + std::to_string(t) + " s");
            const int64_t us = std::llround(t * 1e6);
            ASSERT_TRUE(run.player.seek(us, media::kSeekAnyFrame, true));
            // The tiny addition keeps a product that lands just under a whole number from being
            // floored to the picture before. For 2.5 s it gives 62.5, so picture 62.
            const int want = all[static_cast<size_t>(std::floor(t * 25 + 1e-6))];
            const auto frame = run.player.currentFrame();
            ASSERT_FALSE(frame.image.empty());
            const int got = PictureNumber(frame.image);
            // MPEG program streams are allowed to be one picture late; the other containers must
            // match exactly.
            EXPECT_TRUE(got == want || (ps && got == want + 1)) << "picture " << got << ", want " << want;
            EXPECT_LE(run.player.currentPosition(), us);
            // Together with the check above, the picture must have started within the last frame's
            // length: for 2.5 s, picture 62 at 2480000 lies between 2460000 and 2500000.
            EXPECT_GT(run.player.currentPosition(), us - kFrame25);
        }
    }
}

TEST(PlayerTest, StartPositionAppliesToTheOpen) {
    PlayerRun run;
    // Has to come before the open, which starts playing at once.
    run.player.setStartPosition(1200000);
    ASSERT_TRUE(run.player.open(PlayerClips::withSound));
    ASSERT_TRUE(run.runUntil([&] { return !run.positions.empty(); }));
    // The first position reported is tested, so playback that starts at 0 and jumps afterwards
    // fails.
    EXPECT_GE(run.positions.front(), 1200000 - kFrame25);
    EXPECT_LE(run.positions.front(), 1200000 + kFrame25);
    EXPECT_EQ(run.player.startPosition(), 1200000);
}

TEST(PlayerTest, CloseStopsAndForgetsThePicture) {
    for (bool wait : {false, true}) {
        PlayerRun run;
        ASSERT_TRUE(run.player.open(PlayerClips::withSound));
        // Waits until a picture has been shown and the position has left 0, so the checks after
        // the close have something to find forgotten.
        ASSERT_TRUE(run.runUntil([&] { return run.frameEvents > 0 && run.player.currentPosition() > 0; }));
        run.player.close(wait);
        EXPECT_FALSE(run.player.isOpen());
        EXPECT_FALSE(run.player.paused());
        EXPECT_EQ(run.player.currentPosition(), 0);
        EXPECT_TRUE(run.player.currentFrame().image.empty());
        EXPECT_FALSE(run.player.takePicture());
        // The player's own state is cleared when close returns, but psStop comes through the queue
        // and needs it run.
        run.runFor(100ms);
        ASSERT_FALSE(run.states.empty());
        EXPECT_EQ(run.states.back(), PlayState::psStop) << "wait " << wait;
        // Nothing of the closed source arrives after the stop.
        const size_t n = run.positions.size();
        run.runFor(200ms);
        // The count was taken after the stop arrived, so any late position from the closed source
        // shows up as growth.
        EXPECT_EQ(run.positions.size(), n);
        // Closing again reports nothing more.
        run.player.close(true);
        run.runFor(50ms);
        EXPECT_EQ(std::count(run.states.begin(), run.states.end(), PlayState::psStop), 1);
    }
}

TEST(PlayerTest, ASourceThatDoesNotOpenLeavesThePlayerStopped) {
    TempDir dir;
    const std::string junk = dir.file("junk.mp4");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the player opens the file.
    std::ofstream(junk) << "this is no video at all";
    for (const std::string& name : {junk, dir.file("missing.mp4")}) {
        PlayerRun run;
        EXPECT_FALSE(run.player.open(name)) << name;
        EXPECT_FALSE(run.player.isOpen());
        // A seek without a source returns false at once, even when asked to wait.
        EXPECT_FALSE(run.player.seek(0, 0, true));
        run.runFor(100ms);
        // Not even a psStop is reported, since nothing had been playing.
        EXPECT_TRUE(run.states.empty());
        EXPECT_EQ(run.fileOpens, 0);
    }
}

// An open in the background: the call returns at once, the answer comes through the queue once
// the source plays; a newer open or a close supersedes one still probing; a player destroyed
// during an open neither answers nor hangs.
TEST(PlayerTest, OpensInTheBackgroundAndTheNewestOpenWins) {
    TempDir dir;
    const std::string junk = dir.file("junk.mp4");
    std::ofstream(junk) << "this is no video at all";
    const std::string ts = dir.file("clip.ts");
    ASSERT_TRUE(MakeClip(ts, 1, 320, 240, 25, true, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
    // Much longer than the 50 ms the tests let pass before they interfere, so the slow source is
    // still being probed at that moment.
    constexpr auto kDelay = 400ms;
    {
        SCOPED_TRACE("the first name that opens plays");
        PlayerRun run;
        std::vector<media::OpenResult> answers;
        run.player.openAsync({junk, PlayerClips::withSound}, [&](media::OpenResult r) {
            // Checked inside the answer itself: by the time it is called, the player must already
            // be open if a name opened, and closed if none did.
            EXPECT_TRUE(run.player.isOpen() == (r.opened >= 0));
            answers.push_back(r);
        });
        EXPECT_TRUE(run.player.opening());
        EXPECT_FALSE(run.player.isOpen());
        ASSERT_TRUE(run.runUntil([&] { return !answers.empty(); }));
        // The answer is an index into the list of names: the junk at 0 was passed over and the
        // clip at 1 opened.
        EXPECT_EQ(answers[0].opened, 1);
        EXPECT_FALSE(answers[0].superseded);
        EXPECT_FALSE(run.player.opening());
        ASSERT_TRUE(run.runUntil([&] { return run.frameEvents > 0; }));
        EXPECT_EQ(run.fileOpens, 1);
        EXPECT_TRUE(run.saw(PlayState::psPlay));
        // None opening: the answer says so and the player stays stopped without a report.
        const size_t states = run.states.size();
        run.player.openAsync({junk, dir.file("missing.mp4")}, [&](media::OpenResult r) { answers.push_back(r); });
        ASSERT_TRUE(run.runUntil([&] { return answers.size() == 2; }));
        EXPECT_EQ(answers[1].opened, -1);
        EXPECT_FALSE(answers[1].superseded);
        EXPECT_FALSE(run.player.isOpen());
        run.runFor(50ms);
        // The first clip was still open when this open began, so exactly one psStop is added and
        // the failed names add nothing.
        ASSERT_EQ(run.states.size(), states + 1) << "only the stop of the source closed by the open";
        EXPECT_EQ(run.states.back(), PlayState::psStop);
    }
    {
        SCOPED_TRACE("a newer open wins over one still probing");
        PlayerRun run;
        SlowSource slow(dir.file("slow1.ts"), ts, kDelay);
        std::vector<std::pair<std::string, media::OpenResult>> answers;
        run.player.openAsync({slow.path()}, [&](media::OpenResult r) { answers.emplace_back("slow", r); });
        run.runFor(50ms);
        run.player.openAsync({PlayerClips::silent}, [&](media::OpenResult r) { answers.emplace_back("new", r); });
        ASSERT_TRUE(run.runUntil([&] { return answers.size() == 2; }));
        // The open that lost is still answered, and before the one that replaced it.
        EXPECT_EQ(answers[0].first, "slow");
        EXPECT_TRUE(answers[0].second.superseded);
        EXPECT_EQ(answers[1].first, "new");
        EXPECT_EQ(answers[1].second.opened, 0);
        ASSERT_TRUE(run.runUntil([&] { return run.frameEvents > 0; }));
        // The slow source is a copy of a clip with sound, so having no sound output proves which
        // of the two is playing.
        EXPECT_FALSE(run.player.hasAudioOutput()) << "the silent clip plays";
        EXPECT_EQ(run.fileOpens, 1);
    }
    {
        SCOPED_TRACE("a close during the open");
        PlayerRun run;
        SlowSource slow(dir.file("slow2.ts"), ts, kDelay);
        std::vector<media::OpenResult> answers;
        run.player.openAsync({slow.path()}, [&](media::OpenResult r) { answers.push_back(r); });
        run.runFor(50ms);
        run.player.close(false);
        EXPECT_FALSE(run.player.opening());
        ASSERT_TRUE(run.runUntil([&] { return !answers.empty(); }));
        EXPECT_TRUE(answers[0].superseded);
        EXPECT_EQ(answers[0].opened, -1);
        // Runs past the time at which the slow source would have finished probing, so a late
        // result that still opened the player or answered twice would be caught.
        run.runFor(kDelay + 200ms);
        EXPECT_FALSE(run.player.isOpen());
        EXPECT_TRUE(run.states.empty());
        EXPECT_EQ(run.fileOpens, 0);
        EXPECT_EQ(answers.size(), 1u);
    }
    {
        SCOPED_TRACE("the player destroyed during the open");
        // Source and queue are declared outside the player's block, so both are still alive while
        // the player is destroyed in the middle of its open.
        SlowSource slow(dir.file("slow3.ts"), ts, kDelay);
        media::EventQueue queue;
        bool answered = false;
        {
            media::Player player(queue.dispatcher());
            player.openAsync({slow.path()}, [&](media::OpenResult) { answered = true; });
            std::this_thread::sleep_for(50ms);
        }
        // An answer queued before the player went away would run here. The second round after a
        // pause catches one posted late by a thread left behind.
        queue.runPending();
        std::this_thread::sleep_for(50ms);
        queue.runPending();
        EXPECT_FALSE(answered);
    }
}

TEST(PlayerTest, WithoutSoundThePicturesFollowTheWallClock) {
    PlayerRun run;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.player.open(PlayerClips::silent));
    EXPECT_FALSE(run.player.hasAudioOutput());
    ASSERT_TRUE(run.runUntil([&] { return run.saw(PlayState::psEnd); }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(seconds, 1.8);
    EXPECT_LT(seconds, 3.5);
    // 50 frames, less a small allowance; only frames actually shown count here, not dropped ones.
    EXPECT_GE(run.player.stats().framesShown, 45);
}

TEST(PlayerTest, VolumeAndMuteAreKept) {
    PlayerRun run;
    run.player.setAudioVolume(200);
    // Values outside the range are held to its ends: 200 becomes the maximum and -3 becomes 0.
    EXPECT_EQ(run.player.audioVolume(), media::kMaxVolume);
    run.player.setAudioVolume(-3);
    EXPECT_EQ(run.player.audioVolume(), 0);
    run.player.setAudioVolume(80);
    run.player.setMute(true);
    // Volume and mute were set with no source open, and opening one must not reset them.
    ASSERT_TRUE(run.player.open(PlayerClips::withSound));
    EXPECT_TRUE(run.player.mute());
    EXPECT_EQ(run.player.audioVolume(), 80);
    // Muted sound still runs the clock.
    ASSERT_TRUE(run.runUntil([&] { return run.player.currentPosition() > 500000; }, 3s));
    run.player.setMute(false);
    EXPECT_FALSE(run.player.mute());
}

TEST(PlayerTest, CapturesTheShownFrameAtItsDecodedSize) {
    struct Case {
        const std::string* file;
        int bits;
        int w, h, sarNum, sarDen;
    } cases[] = {
        {&PlayerClips::withSound, 24, 320, 240, 1, 1},
        {&PlayerClips::withSound, 32, 320, 240, 1, 1},
        {&PlayerClips::anamorphic, 24, 720, 576, 16, 15},
        {&PlayerClips::rotated, 24, 240, 320, 1, 1},
    };
    // The size is that of the decoded picture, not of the display. The anamorphic clip stays
    // 720x576 and carries its 16:15 pixels beside it, while the turned clip has its sides swapped
    // from 320x240 to 240x320.
    for (const auto& c : cases) {
        PlayerRun run;
        run.player.setCaptureBits(c.bits);
        ASSERT_TRUE(run.player.open(*c.file));
        run.player.pause();
        ASSERT_TRUE(run.player.seek(400000, media::kSeekAnyFrame, true));
        const auto frame = run.player.currentFrame();
        EXPECT_EQ(frame.image.width, c.w) << *c.file;
        EXPECT_EQ(frame.image.height, c.h) << *c.file;
        // 24 bits give 3 bytes a pixel and 32 give 4.
        EXPECT_EQ(frame.image.bytesPerPixel, c.bits / 8) << *c.file;
        EXPECT_EQ(frame.sarNum, c.sarNum) << *c.file;
        EXPECT_EQ(frame.sarDen, c.sarDen) << *c.file;
        EXPECT_EQ(run.player.captureBits(), c.bits);
    }
}

// The mean of R, G and B over a box of a captured picture.
double boxLevel(const Image& im, int x, int y, int w, int h) {
    double sum = 0;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) {
            // Steps by the picture's own pixel size, so 24 and 32 bit captures both work; a fourth
            // byte is left out of the mean.
            const uint8_t* p = im.row(r) + c * im.bytesPerPixel;
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    return sum / (w * h);
}

// A DVD title opens through its locator like a file: it plays (deinterlaced when asked), seeks, shows
// its subtitle burned in
// and gives its frames for snapshots; a locator that does not open leaves the player stopped.
TEST(PlayerTest, PlaysSeeksAndCapturesADvdTitle) {
    for (bool pal : {true, false}) {
        const TestDisc& disc = TestDvd(pal);
        ASSERT_TRUE(disc.ok);
        const int height = pal ? 576 : 480;
        // An NTSC frame lasts 1001 / 30000 s, which rounds to 33367 µs.
        const int64_t frame = pal ? 40000 : 33367;
        double level[2] = {0, 0};
        for (int subtitle : {0, 0x20}) {
            PlayerRun run;
            // The two rounds also switch between the disc image and the folder, so both kinds of
            // source are played.
            const std::string source = subtitle ? disc.folder : disc.iso;
            // With the subtitle the title also plays deinterlaced.
            const bool deinterlace = subtitle != 0;
            ASSERT_TRUE(
                run.player.open(media::BuildDvdLocator({source, 1, 1, 3, 0x81, subtitle, 2, deinterlace})))
                << source;
            ASSERT_TRUE(run.runUntil([&] { return run.player.currentPosition() > 300000; }));
            EXPECT_TRUE(run.saw(PlayState::psPlay));
            EXPECT_EQ(run.fileOpens, 1);
            EXPECT_NEAR(static_cast<double>(run.player.durationUs()), 6e6, 2.0 * frame);
            run.player.pause();
            ASSERT_TRUE(run.player.seek(4000000, media::kSeekAnyFrame, true));
            // Two frames of slack on either side of 4 s, since times on a disc need not fall on
            // exact multiples from the title's start.
            const int64_t at = run.player.currentPosition();
            EXPECT_GE(at, 4000000 - 2 * frame) << pal;
            EXPECT_LE(at, 4000000 + 2 * frame) << pal;
            const auto shot = run.player.currentFrame();
            ASSERT_EQ(shot.image.width, 720);
            ASSERT_EQ(shot.image.height, height);
            // The white box sits at x 200..520, from 110 to 50 rows above the bottom.
            level[subtitle ? 1 : 0] = boxLevel(shot.image, 220, height - 100, 280, 40);
        }
        // The limits 190 and 200 leave a gap, so a faint or half-drawn box passes neither as
        // absent nor as burned in.
        EXPECT_LT(level[0], 190) << "no subtitle chosen";
        EXPECT_GT(level[1], 200) << "the subtitle is burned in";
    }
    // The 16:9 title from a later chapter; the player's picture keeps its wide display aspect.
    const TestDisc& disc = TestDvd(true);
    PlayerRun run;
    ASSERT_TRUE(run.player.open(media::BuildDvdLocator({disc.iso, 3, 2, 2, 0x80, 0, 2, false})));
    // Chapter 2 alone is chosen, so the duration is that chapter's 2 s and not the whole title's.
    EXPECT_NEAR(static_cast<double>(run.player.durationUs()), 2e6, 80000);
    ASSERT_TRUE(run.runUntil([&] { return run.lastPicture != nullptr; }));
    const auto shot = run.player.currentFrame();
    // Cross-multiplied to compare with 16:9 without rounding. With 64:45 pixels both sides come to
    // 414720.
    EXPECT_EQ(720 * shot.sarNum * 9, 576 * shot.sarDen * 16) << shot.sarNum << "/" << shot.sarDen;

    PlayerRun broken;
    EXPECT_FALSE(broken.player.open(media::BuildDvdLocator({disc.iso, 9, 1, 1, 0x80, 0, 2, false})));
    // A locator with just one field does not parse, so this fails for its text, while the one
    // before fails because the disc has no title 9.
    EXPECT_FALSE(broken.player.open("opendvd:" + disc.folder + "missing|Title=1"));
    // Gives any event from the two failed opens time to arrive before the list is checked to be
    // empty.
    broken.runFor(100ms);
    EXPECT_FALSE(broken.player.isOpen());
    EXPECT_TRUE(broken.states.empty());
}

} // namespace
} // namespace clipmoth::test
