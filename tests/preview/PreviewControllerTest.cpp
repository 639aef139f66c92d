// The preview controls over the real player (clips made with the ffmpeg program, sound through
// SDL's dummy driver) with a recording view in place of the window.
#include "preview/PreviewController.h"
#include "common/TextFormat.h"
#include "media/EventQueue.h"
#include "tests/preview/MemorySettings.h"
#include "tests/support/SlowSource.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

namespace clipmoth::test {
namespace {

using namespace clipmoth::preview;
using namespace std::chrono_literals;
using media::PlayState;

class PreviewClips : public ::testing::Environment {
public:
    static TempDir* dir;
    static std::string clip;       // 2 s, 320x240, sound
    static std::string anamorphic; // 720x576 with 16:15 pixels
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir = new TempDir;
        clip = dir->file("clip.mp4");
        anamorphic = dir->file("anamorphic.mkv");
        // The shared encoder options come first and each clip's own are appended by the lambda, so
        // both clips get the same codec and pixel format.
        const std::vector<std::string> h264 = {"-c:v",      "libx264",  "-preset",
                                               "ultrafast", "-pix_fmt", "yuv420p"};
        auto with = [&](std::vector<std::string> extra) {
            std::vector<std::string> v = h264;
            v.insert(v.end(), extra.begin(), extra.end());
            return v;
        };
        // At 25 frames a second, -g 5 puts a key frame at least every 200 ms.
        // DraggingTheBarSeeksPausedThenResumesAndSettles relies on this spacing for the window in
        // which a seek may land, so a larger value here needs a wider window there.
        ASSERT_TRUE(MakeClip(clip, 2, 320, 240, 25, true, with({"-g", "5", "-c:a", "aac", "-shortest"})));
        // With 16:15 pixels the 720 stored columns stand for 720 x 16 / 15 = 768 square ones, the
        // width the snapshot test expects.
        ASSERT_TRUE(MakeClip(anamorphic, 2, 720, 576, 25, false, with({"-vf", "setsar=16/15"})));
    }
    void TearDown() override { delete dir; }
};
TempDir* PreviewClips::dir = nullptr;
std::string PreviewClips::clip, PreviewClips::anamorphic;
// Registered during static initialisation, so that it is in place before the tests run. GoogleTest
// takes ownership of the environment and deletes it; nothing here may do so.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PreviewClips);

// Records what the controller shows; answers the dialogs as told.
struct RecordingView : PreviewView {
    // The starting values only stand until the Preview constructor calls initialise, which sets
    // the controls through the overrides below.
    bool playShown = true, playEnabled = true, stopEnabled = false, snapEnabled = false,
         positionEnabled = false;
    int positionValue = 0, positionGauge = 0, volumeGauge = 0;
    std::string positionText, lengthText;
    bool soundShown = true, volumeEnabled = true, jpegChecked = true;
    // Set by a test to act as the mouse button held on the position bar; the controller reads it
    // through positionPressed.
    bool pressed = false;
    // A null picture is counted as a black display, not as a picture, so pictures > 0 means a real
    // frame was shown.
    int pictures = 0, blackDisplays = 0;
    // No clock runs behind these. They hold the last interval asked for, with 0 for a stopped seek
    // timer, and a test calls seekTimerFired or blinkTimerFired itself when the time is to be up.
    int seekTimerMs = 0, blinkTimerMs = 0;
    // busy is the current depth and must come back to 0; busyEntered only grows. Tests read
    // busyEntered as the number of opens begun, since resuming a paused player leaves it
    // unchanged.
    int busy = 0, busyEntered = 0;
    std::vector<std::pair<std::string, std::string>> messages;
    // The save dialog: what it was shown and what it answers.
    bool saveConfirms = true;
    std::string saveFolder, saveName;
    int saveFilterShown = 0;
    SnapshotChoice saveAnswer;
    std::string folderAnswer;
    std::vector<std::string> openedFolders;

    void showPlayButton(bool play) override { playShown = play; }
    void setPlayEnabled(bool e) override { playEnabled = e; }
    void setStopEnabled(bool e) override { stopEnabled = e; }
    void setSnapEnabled(bool e) override { snapEnabled = e; }
    void setPositionEnabled(bool e) override { positionEnabled = e; }
    void setPositionValue(int v) override { positionValue = v; }
    void setPositionGauge(int w) override { positionGauge = w; }
    void setPositionText(const std::string& t) override { positionText = t; }
    void setLengthText(const std::string& t) override { lengthText = t; }
    void showSoundButton(bool s) override { soundShown = s; }
    void setVolumeEnabled(bool e) override { volumeEnabled = e; }
    void setVolumeGauge(int w) override { volumeGauge = w; }
    bool positionPressed() const override { return pressed; }
    void showPicture(std::shared_ptr<const media::DisplayPicture> p) override {
        p ? ++pictures : ++blackDisplays;
    }
    void startSeekTimer(int ms) override { seekTimerMs = ms; }
    void stopSeekTimer() override { seekTimerMs = 0; }
    void startBlinkTimer(int ms) override { blinkTimerMs = ms; }
    void enterBusy() override { ++busy, ++busyEntered; }
    void leaveBusy() override { --busy; }
    void showMessage(const std::string& text, const std::string& caption) override {
        messages.emplace_back(text, caption);
    }
    // The choice is filled in even when saveConfirms is false, so the controller has to go by the
    // returned value and not by the contents of choice.
    bool askSnapshotFile(const std::string& folder, const std::string& name, int filter,
                         SnapshotChoice& choice) override {
        saveFolder = folder;
        saveName = name;
        saveFilterShown = filter;
        choice = saveAnswer;
        return saveConfirms;
    }
    // An empty folderAnswer plays the part of a cancelled dialog.
    bool askFolder(const std::string&, std::string& chosen) override {
        chosen = folderAnswer;
        return !folderAnswer.empty();
    }
    void openFolder(const std::string& folder) override { openedFolders.push_back(folder); }
    void setSnapFormatChecked(bool jpeg) override { jpegChecked = jpeg; }
};

// One successful call of the snapshot writer. The picture is a copy, so it can be checked after
// snapClicked has returned.
struct Saved {
    std::string path;
    Image picture;
    PictureKind kind;
};

// Members are built in the order declared, and that order matters: settings reads the path of
// programDir, player takes its dispatcher from queue, and controller is given player and settings.
// Moving one above what it uses would hand over an object that does not exist yet.
struct Preview {
    TempDir programDir;
    MemorySettings settings{programDir.path().string() + "/"};
    media::EventQueue queue;
    media::Player player{queue.dispatcher()};
    std::vector<Saved> saved;
    bool writerFails = false;
    // Takes the place of the file writer, so no picture reaches the disk. With writerFails set it
    // returns the error before recording anything, and saved stays as it was.
    PreviewController controller{player, settings,
                                 [this](const std::string& path, const Image& pic, PictureKind k) {
                                     if (writerFails) return Result<void>(makeError("disk full"));
                                     saved.push_back({path, pic, k});
                                     return Result<void>();
                                 }};
    RecordingView view;

    std::vector<bool> stoppedReports;

    Preview() {
        // The observer is in place before initialise runs, so a report made during start-up would
        // be recorded too. PausePlayAndStop compares the whole list and would notice it.
        controller.setStoppedObserver([this](bool s) { stoppedReports.push_back(s); });
        controller.setView(&view);
        controller.initialise();
    }
    // The length is what the item claims, not what the file holds, so a test can pair any length
    // with any path. The length text is derived from the same number, which keeps the two in step.
    void setFile(const std::string& file, int64_t lengthUs = 2000000, int index = 0) {
        PreviewItem item;
        item.index = index;
        item.locators = {file};
        item.lengthUs = lengthUs;
        item.lengthText = TimeText(lengthUs);
        controller.setCurrentItem(item);
    }
    // The condition is tested before the queue is pumped, so one that already holds returns true
    // without running a single event. Each wait is at most 20 ms, after which the condition and
    // the deadline are looked at again. A timeout returns false, which callers turn into a failure
    // with ASSERT_TRUE.
    template <typename Pred> bool runUntil(Pred pred, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            queue.waitAndRun(20ms);
        }
        return true;
    }
    // Pumps for the full time whatever happens. It serves checks that something does not change,
    // where there is no condition to wait for, and gives reports already on their way time to
    // reach the view.
    void runFor(std::chrono::milliseconds d) {
        const auto end = std::chrono::steady_clock::now() + d;
        while (std::chrono::steady_clock::now() < end)
            queue.waitAndRun(10ms);
    }
    // Runs the queue until the player answered the open of Play or reopen.
    bool answered() {
        // Also true at once when no open is under way, for instance after a new item has dropped
        // it. It says nothing about success; look at player.isOpen() for that.
        return runUntil([&] { return !controller.opening(); });
    }
    // Plays until the preview has shown a picture and is past the time.
    bool playTo(int64_t us) {
        controller.playClicked();
        // Both conditions are needed before a snapshot or a seek makes sense: a frame on show and
        // a clock past the given time. The picture count is never reset, so it tells something
        // only for the first play of a Preview.
        return runUntil([&] { return view.pictures > 0 && player.currentPosition() >= us; });
    }
};

TEST(PreviewControllerTest, StartsStoppedWithTheSavedSnapshotFormat) {
    for (const char* snap : {"JPEG", "jpeg", "BMP"}) {
        Preview p;
        p.settings.snap = snap;
        // The constructor has already initialised with "JPEG"; this second call picks up the
        // changed setting. The comparison is exact, so "jpeg" leaves JPEG unchecked just as "BMP"
        // does.
        p.controller.initialise();
        EXPECT_EQ(p.view.jpegChecked, std::string(snap) == "JPEG") << snap;
        EXPECT_TRUE(p.view.playShown);
        EXPECT_FALSE(p.view.stopEnabled);
        EXPECT_FALSE(p.view.snapEnabled);
        EXPECT_FALSE(p.view.positionEnabled);
        EXPECT_EQ(p.view.positionText, "00:00:00");
        EXPECT_EQ(p.view.lengthText, "00:00:00");
        EXPECT_EQ(p.view.volumeGauge, 45); // round(80 x 0.5585)
        EXPECT_TRUE(p.controller.playerStopped());
    }
}

TEST(PreviewControllerTest, ALengthThatRoundsToNoSecondOnlyBlinks) {
    struct Case {
        int64_t lengthUs;
        bool blinks;
    } cases[] = {{0, true}, {400000, true}, {500000, true}, {500001, false}, {1500000, false}};
    // Exactly half a second counts as no second: 500000 still blinks, while 500001 rounds to one
    // second and is opened. The path names a file that does not exist, which does not matter
    // because the checks end before the player answers.
    for (const auto& c : cases) {
        Preview p;
        p.setFile(p.programDir.file("missing.mp4"), c.lengthUs);
        p.controller.playClicked();
        if (c.blinks) {
            EXPECT_FALSE(p.view.playShown) << c.lengthUs;
            EXPECT_EQ(p.view.blinkTimerMs, kBlinkMs);
            EXPECT_EQ(p.view.busyEntered, 0) << "nothing is opened";
            // The button was flipped by the click and is put back only by the timer, which the
            // test fires by hand.
            p.controller.blinkTimerFired();
            EXPECT_TRUE(p.view.playShown);
        } else {
            EXPECT_EQ(p.view.blinkTimerMs, 0) << c.lengthUs;
            EXPECT_EQ(p.view.busyEntered, 1);
        }
    }
}

TEST(PreviewControllerTest, AFileThatDoesNotOpenStaysStoppedWithoutAMessage) {
    Preview p;
    const std::string junk = p.programDir.file("junk.avi");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the player tries the file.
    std::ofstream(junk) << "not a video";
    p.setFile(junk);
    p.controller.playClicked();
    EXPECT_EQ(p.view.busy, 1) << "busy until the player answers";
    ASSERT_TRUE(p.answered());
    EXPECT_TRUE(p.view.messages.empty());
    EXPECT_EQ(p.view.busy, 0);
    EXPECT_EQ(p.view.busyEntered, 1);
    EXPECT_FALSE(p.player.isOpen());
    EXPECT_TRUE(p.controller.playerStopped());
    EXPECT_TRUE(p.view.playShown);
    EXPECT_EQ(p.controller.currentLocator(), junk);
}

TEST(PreviewControllerTest, ADvdTitleTriesEveryChapterThenReports) {
    Preview p;
    PreviewItem item;
    item.dvd = true;
    item.index = 0;
    item.lengthUs = 60000000;
    item.locators = {p.programDir.file("ch1.vob"), p.programDir.file("ch2.vob"),
                     p.programDir.file("ch3.vob")};
    p.controller.setCurrentItem(item);
    p.controller.playClicked();
    EXPECT_TRUE(p.view.messages.empty()) << "not before the answer";
    // None of the three chapters exists, so the controller goes through the whole list before it
    // gives its answer. That costs one message for the title, not one per chapter, and leaves the
    // last locator as the current one.
    ASSERT_TRUE(p.answered());
    ASSERT_EQ(p.view.messages.size(), 1u);
    EXPECT_EQ(p.view.messages[0].first, "Open DVD Error! Code=003");
    EXPECT_EQ(p.controller.currentLocator(), item.locators.back());
    EXPECT_EQ(p.view.busy, 0);
    EXPECT_FALSE(p.player.isOpen());

    // The first chapter that opens is played.
    item.locators = {p.programDir.file("ch1.vob"), PreviewClips::clip, p.programDir.file("ch3.vob")};
    p.controller.setCurrentItem(item);
    p.controller.playClicked();
    ASSERT_TRUE(p.answered());
    EXPECT_TRUE(p.player.isOpen());
    EXPECT_EQ(p.controller.currentLocator(), PreviewClips::clip);
    // Still the message from the first half. The missing ch1.vob that was tried before the clip
    // must not add another.
    EXPECT_EQ(p.view.messages.size(), 1u);
    EXPECT_EQ(p.view.busy, 0);
}

// A new track choice while the preview plays: closed and opened again from where it was, by
// the first of the new locators that opens; only that open continues, the next Play starts at 0.
TEST(PreviewControllerTest, ReopenGoesOnFromThePositionWithTheNewLocators) {
    Preview p;
    PreviewItem item;
    item.dvd = true;
    item.lengthUs = 2000000;
    item.locators = {PreviewClips::clip};
    p.controller.setCurrentItem(item);
    ASSERT_TRUE(p.playTo(800000));
    // Taken before the reopen, because the position cannot be relied on while the player is closed
    // and opened again.
    const int64_t at = p.player.currentPosition();
    item.locators = {p.programDir.file("ch1.vob"), PreviewClips::clip};
    p.controller.refreshItem(item);
    EXPECT_TRUE(p.player.isOpen()) << "a refresh leaves the player alone";
    p.controller.reopen(item);
    // The place to go on from must not be left in the player's start position, neither now nor
    // after the answer, or the next Play would begin there instead of at 0.
    EXPECT_EQ(p.player.startPosition(), 0);
    ASSERT_TRUE(p.answered());
    EXPECT_TRUE(p.player.isOpen());
    EXPECT_EQ(p.controller.currentLocator(), PreviewClips::clip);
    EXPECT_EQ(p.view.busy, 0);
    // One for Play and one for the reopen; refreshItem adds none, and neither does moving on to
    // the second locator.
    EXPECT_EQ(p.view.busyEntered, 2);
    ASSERT_TRUE(p.runUntil([&] { return p.player.currentPosition() > 0; }));
    // The allowance of 80 ms is two frames at 25 frames a second. As the position was at least
    // 800000, a wrong restart from 0 could not pass here once the first position above 0 is seen.
    EXPECT_GE(p.player.currentPosition(), at - 80000);
    EXPECT_EQ(p.player.startPosition(), 0);
    EXPECT_TRUE(p.view.messages.empty());

    // Nothing opens: the message, and the preview stays closed.
    item.locators = {p.programDir.file("ch1.vob")};
    p.controller.reopen(item);
    ASSERT_TRUE(p.answered());
    EXPECT_FALSE(p.player.isOpen());
    ASSERT_EQ(p.view.messages.size(), 1u);
    EXPECT_EQ(p.view.messages[0].first, "Open DVD Error! Code=003");
}

// Play returns before the source is probed; a new item or a second Play while it is probed
// supersedes that open: one busy state ended once, no message for the superseded DVD title, and
// only the newest open plays.
TEST(PreviewControllerTest, AnOpenUnderWayIsSupersededByANewItemOrPlay) {
    Preview p;
    const std::string ts = p.programDir.file("clip.ts");
    ASSERT_TRUE(MakeClip(ts, 1, 320, 240, 25, true, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}));
    SlowSource slow(p.programDir.file("slow.ts"), ts, 400ms);
    PreviewItem item;
    item.dvd = true;
    item.index = 0;
    item.lengthUs = 1000000;
    item.locators = {slow.path()};
    p.controller.setCurrentItem(item);
    const auto started = std::chrono::steady_clock::now();
    p.controller.playClicked();
    // The bound lies well under the 400 ms given to SlowSource, so a Play that waited for the
    // probe would fail it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms) << "Play waits for no probe";
    EXPECT_TRUE(p.controller.opening());
    EXPECT_EQ(p.view.busy, 1);
    p.runFor(50ms);
    // Another item while the title is probed: the open is dropped, the busy state ends.
    PreviewItem file;
    file.index = 1;
    file.lengthUs = 2000000;
    file.locators = {PreviewClips::clip};
    p.controller.setCurrentItem(file);
    ASSERT_TRUE(p.answered());
    EXPECT_EQ(p.view.busy, 0);
    EXPECT_EQ(p.view.busyEntered, 1);
    EXPECT_TRUE(p.view.messages.empty()) << "a superseded title is no error";
    // Pumps past the 400 ms of the slow source, so that a late answer to the dropped open has the
    // chance to arrive. It must not open the player or change the stopped state.
    p.runFor(500ms);
    EXPECT_FALSE(p.player.isOpen());
    EXPECT_TRUE(p.controller.playerStopped());

    // Play twice: the second open wins, under the one busy state.
    p.controller.playClicked();
    p.controller.playClicked();
    EXPECT_EQ(p.view.busy, 1);
    ASSERT_TRUE(p.answered());
    EXPECT_EQ(p.view.busy, 0);
    // One for the dropped title and one for the pair of Plays, which share a single busy state.
    // Ending it twice would have taken busy below 0.
    EXPECT_EQ(p.view.busyEntered, 2);
    EXPECT_TRUE(p.player.isOpen());
    ASSERT_TRUE(p.runUntil([&] { return p.view.pictures > 0; }));
}

TEST(PreviewControllerTest, PlaysToTheEndAndWaitsPausedAtTheStart) {
    Preview p;
    p.setFile(PreviewClips::clip);
    EXPECT_EQ(p.view.lengthText, "00:00:02");
    p.controller.playClicked();
    ASSERT_TRUE(p.runUntil([&] { return !p.view.playShown; }));
    EXPECT_TRUE(p.view.stopEnabled);
    EXPECT_TRUE(p.view.snapEnabled);
    EXPECT_TRUE(p.view.positionEnabled);
    EXPECT_FALSE(p.controller.playerStopped());
    // The bar follows the picture.
    ASSERT_TRUE(p.runUntil([&] { return p.view.positionValue >= kPositionMax / 2; }));
    EXPECT_EQ(p.view.positionGauge,
              static_cast<int>(std::lround(p.view.positionValue * kPositionGaugeScale)));
    EXPECT_EQ(p.view.positionText, "00:00:01");
    // The end: Play shown, paused at the start, still open.
    ASSERT_TRUE(p.runUntil([&] { return p.view.playShown && p.player.paused(); }));
    // Waited for apart from the pause, because the return to the start may be reported after it.
    ASSERT_TRUE(p.runUntil([&] { return p.view.positionValue == 0 && p.player.currentPosition() == 0; }));
    EXPECT_TRUE(p.player.isOpen());
    EXPECT_TRUE(p.view.stopEnabled);
    EXPECT_EQ(p.view.positionText, "00:00:00");
    // Play resumes from the start without opening again.
    const std::string locator = p.controller.currentLocator();
    p.controller.playClicked();
    EXPECT_FALSE(p.player.paused());
    // The count is still that of the first Play, which shows that the player was resumed and not
    // opened anew.
    EXPECT_EQ(p.view.busyEntered, 1);
    ASSERT_TRUE(p.runUntil([&] { return p.player.currentPosition() > 300000; }));
}

TEST(PreviewControllerTest, PausePlayAndStop) {
    Preview p;
    p.setFile(PreviewClips::clip);
    ASSERT_TRUE(p.playTo(1100000));
    // The player's position runs ahead of the view, whose text changes only when a report has gone
    // through the queue. Without this wait the reset after Stop would prove nothing.
    ASSERT_TRUE(p.runUntil([&] { return p.view.positionText == "00:00:01"; }));
    p.controller.pauseClicked();
    p.runFor(50ms);
    EXPECT_TRUE(p.view.playShown);
    EXPECT_TRUE(p.player.paused());
    p.controller.playClicked(); // resumes, no new open
    p.runFor(50ms);
    EXPECT_FALSE(p.view.playShown);
    EXPECT_EQ(p.view.busyEntered, 1);

    p.controller.stopClicked();
    // Leaves time for position reports sent before the stop; one that got through would overwrite
    // the zeros checked below.
    p.runFor(100ms);
    EXPECT_TRUE(p.controller.playerStopped());
    // The observer hears of changes only: false when playback began, true at the stop. The pause
    // and the resume in between add no entry.
    EXPECT_EQ(p.stoppedReports, std::vector<bool>({false, true}));
    EXPECT_TRUE(p.view.playShown);
    EXPECT_FALSE(p.view.stopEnabled);
    EXPECT_FALSE(p.view.snapEnabled);
    EXPECT_FALSE(p.view.positionEnabled);
    EXPECT_EQ(p.view.positionValue, 0);
    EXPECT_EQ(p.view.positionGauge, 0);
    EXPECT_EQ(p.view.positionText, "00:00:00"); // the stopped time is not left standing
    EXPECT_GE(p.view.blackDisplays, 1);
    // Play while stopped opens the source again from its start.
    p.controller.playClicked();
    EXPECT_EQ(p.view.busyEntered, 2);
    ASSERT_TRUE(p.answered());
    EXPECT_TRUE(p.player.isOpen());
    // Another item (a DVD just loaded, say) starts at 00:00:00 too.
    ASSERT_TRUE(p.runUntil([&] { return p.player.currentPosition() > 1000000; }));
    ASSERT_TRUE(p.runUntil([&] { return p.view.positionText == "00:00:01"; }));
    p.setFile(PreviewClips::clip);
    EXPECT_EQ(p.view.positionText, "00:00:00");
}

TEST(PreviewControllerTest, DraggingTheBarSeeksPausedThenResumesAndSettles) {
    Preview p;
    p.setFile(PreviewClips::clip);
    ASSERT_TRUE(p.playTo(200000));
    // A change not made with the mouse moves only the filled part.
    p.controller.positionChanged(10, false);
    EXPECT_EQ(p.view.positionGauge, 10);
    EXPECT_FALSE(p.controller.seekDragging());
    EXPECT_FALSE(p.player.paused());

    // The controller asks the view whether the bar is held, so this has to be set before the
    // change is reported.
    p.view.pressed = true;
    p.view.positionValue = 200; // the person moved the bar there
    p.controller.positionChanged(200, true);
    EXPECT_TRUE(p.player.paused());
    EXPECT_TRUE(p.controller.resumeAfterSeek());
    EXPECT_TRUE(p.controller.seekDragging());
    EXPECT_TRUE(p.controller.seekSettling());
    // The picture follows the drag (a key frame at or after the place), without the call waiting.
    const int64_t target = 2000000LL * 200 / kPositionMax;
    // The window runs from one 40 ms frame before the target to 240 ms after it, that is the 200
    // ms between key frames plus one more frame.
    ASSERT_TRUE(p.runUntil([&] {
        return p.player.currentPosition() >= target - 40000 && p.player.currentPosition() <= target + 240000;
    }, 5s)) << p.player.currentPosition();
    p.runFor(100ms);
    EXPECT_EQ(p.view.positionValue, 200) << "the bar stays under the mouse";

    p.view.pressed = false;
    p.controller.positionReleased(120);
    EXPECT_FALSE(p.controller.seekDragging());
    EXPECT_FALSE(p.controller.resumeAfterSeek());
    EXPECT_FALSE(p.player.paused());
    EXPECT_EQ(p.view.seekTimerMs, kSeekSettleMs);
    // Settling: reports move the text but not the bar.
    p.view.positionValue = 120;
    p.runFor(300ms);
    EXPECT_EQ(p.view.positionValue, 120);
    p.controller.seekTimerFired();
    EXPECT_FALSE(p.controller.seekSettling());
    EXPECT_EQ(p.view.seekTimerMs, 0);
    ASSERT_TRUE(p.runUntil([&] { return p.view.positionValue != 120; }, 2s));

    // A release with no drag before it does nothing.
    p.controller.positionReleased(5);
    EXPECT_EQ(p.view.seekTimerMs, 0);
}

TEST(PreviewControllerTest, DraggingWhilePausedStaysPaused) {
    Preview p;
    p.setFile(PreviewClips::clip);
    ASSERT_TRUE(p.playTo(100000));
    p.controller.pauseClicked();
    p.controller.positionChanged(100, true);
    // The player was paused before the drag began, so there is nothing to resume and the release
    // leaves it paused.
    EXPECT_FALSE(p.controller.resumeAfterSeek());
    p.controller.positionReleased(100);
    p.runFor(100ms);
    EXPECT_TRUE(p.player.paused());
}

TEST(PreviewControllerTest, MuteAndVolume) {
    Preview p;
    p.controller.volumeChanged(100);
    EXPECT_EQ(p.view.volumeGauge, 56); // round(100 x 0.5585)
    EXPECT_EQ(p.player.audioVolume(), 100);
    p.controller.soundClicked();
    EXPECT_FALSE(p.view.soundShown);
    EXPECT_FALSE(p.view.volumeEnabled);
    EXPECT_TRUE(p.player.mute());
    p.controller.muteClicked();
    EXPECT_TRUE(p.view.soundShown);
    EXPECT_TRUE(p.view.volumeEnabled);
    EXPECT_FALSE(p.player.mute());
    EXPECT_EQ(p.controller.volumeValue(), 100);
    // Play takes the volume and the mute state from the controls.
    p.controller.soundClicked();
    // The player is changed behind the controller's back, to unmuted and volume 3. Play has to put
    // back the muted state and the 100 held by the controls, and does so before the open is
    // answered.
    p.player.setMute(false);
    p.player.setAudioVolume(3);
    p.setFile(PreviewClips::clip);
    p.controller.playClicked();
    EXPECT_TRUE(p.player.mute());
    EXPECT_EQ(p.player.audioVolume(), 100);
}

TEST(PreviewControllerTest, KeysPlayPauseSeekAndMute) {
    Preview p;
    p.setFile(PreviewClips::clip);
    EXPECT_FALSE(p.controller.keyPressed(PreviewKey::Right)) << "nothing open";
    EXPECT_TRUE(p.controller.keyPressed(PreviewKey::Space));
    ASSERT_TRUE(p.runUntil([&] { return !p.view.playShown && p.view.pictures > 0; }));
    p.controller.keyPressed(PreviewKey::Space);
    p.runFor(50ms);
    EXPECT_TRUE(p.player.paused());
    // The bound of 1900000 leaves room for the last frame, which begins at about 1.96 s and not at
    // the full two seconds.
    p.controller.keyPressed(PreviewKey::Right); // past the end: to the end
    ASSERT_TRUE(p.runUntil([&] { return p.player.currentPosition() >= 1900000; }));
    p.controller.keyPressed(PreviewKey::Left);
    ASSERT_TRUE(p.runUntil([&] { return p.player.currentPosition() == 0; }));
    p.controller.keyPressed(PreviewKey::M);
    EXPECT_TRUE(p.player.mute());
    p.controller.keyPressed(PreviewKey::M);
    EXPECT_FALSE(p.player.mute());
}

TEST(PreviewControllerTest, SnapshotSavesTheStretchedFrameUnderTheChosenName) {
    struct Case {
        const std::string* file;
        std::string aspect;
        bool jpegChecked;
        std::string answer;
        int answerFilter;
        int wantW, wantH;
        std::string wantSuffix;
        PictureKind wantKind;
    } cases[] = {
        {&PreviewClips::clip, "Unknown", true, "shot", kJpegFilter, 320, 240, "shot.jpg", PictureKind::Jpeg},
        {&PreviewClips::clip, "Unknown", false, "shot.jpg", kBmpFilter, 320, 240, "shot.bmp",
         PictureKind::Bmp},
        {&PreviewClips::anamorphic, "Unknown", true, "wide", kJpegFilter, 768, 576, "wide.jpg",
         PictureKind::Jpeg},
        // A DVD title's aspect wins over the stream's.
        {&PreviewClips::anamorphic, "HDTV(16:9)", true, "t", kBmpFilter, 1024, 576, "t.bmp",
         PictureKind::Bmp},
    };
    // The filter picked in the dialog decides the kind and the extension, even against the checked
    // format: the last case has JPEG checked and still saves t.bmp. The widths come from the
    // aspect, as 720 x 16 / 15 = 768 for the stream and 576 x 16 / 9 = 1024 for the title.
    for (const auto& c : cases) {
        Preview p;
        c.jpegChecked ? p.controller.jpegClicked() : p.controller.bmpClicked();
        PreviewItem item;
        item.index = 2;
        item.locators = {*c.file};
        item.lengthUs = 2000000;
        item.aspectText = c.aspect;
        p.controller.setCurrentItem(item);
        ASSERT_TRUE(p.playTo(200000));
        p.view.saveAnswer = {p.programDir.file(c.answer), c.answerFilter};
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026. The item
        // index counts from 0 as well, and index 2 is named Title3.
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 2;
        t.tm_hour = 14;
        t.tm_min = 5;
        t.tm_sec = 9;
        p.controller.snapClicked(t);
        EXPECT_EQ(p.view.saveName, "Title3(2026-03-02 14.05.09)");
        EXPECT_EQ(p.view.saveFolder, p.settings.snapDir());
        EXPECT_EQ(p.view.saveFilterShown, c.jpegChecked ? kJpegFilter : kBmpFilter);
        ASSERT_EQ(p.saved.size(), 1u) << c.answer;
        EXPECT_EQ(p.saved[0].path, p.programDir.file(c.wantSuffix));
        EXPECT_EQ(p.saved[0].kind, c.wantKind);
        EXPECT_EQ(p.saved[0].picture.width, c.wantW) << c.answer;
        EXPECT_EQ(p.saved[0].picture.height, c.wantH);
        EXPECT_EQ(p.saved[0].picture.bytesPerPixel, 3);
        EXPECT_TRUE(p.view.messages.empty());
        // Playing before: playing after, capture depth as before.
        EXPECT_FALSE(p.player.paused());
        // The saved picture has 3 bytes a pixel while the player captures 32 bits, so a depth
        // changed for the snapshot has to be put back.
        EXPECT_EQ(p.player.captureBits(), 32);
    }
}

TEST(PreviewControllerTest, SnapshotCancelledOrFailed) {
    Preview p;
    p.setFile(PreviewClips::clip);
    ASSERT_TRUE(p.playTo(200000));
    p.controller.pauseClicked();
    // Cancelled: nothing saved, nothing shown; a paused preview stays paused.
    p.view.saveConfirms = false;
    p.controller.snapClicked();
    EXPECT_TRUE(p.saved.empty());
    EXPECT_TRUE(p.view.messages.empty());
    EXPECT_TRUE(p.player.paused());
    // The writer fails: the message, captioned "Tips".
    p.view.saveConfirms = true;
    p.view.saveAnswer = {p.programDir.file("x"), kJpegFilter};
    p.writerFails = true;
    p.controller.snapClicked();
    ASSERT_EQ(p.view.messages.size(), 1u);
    EXPECT_EQ(p.view.messages[0].first, "Error, picture has not been saved.");
    EXPECT_EQ(p.view.messages[0].second, "Tips");
    EXPECT_TRUE(p.player.paused());
}

TEST(PreviewControllerTest, SnapshotMenuKeepsFormatAndFolder) {
    Preview p;
    p.controller.bmpClicked();
    EXPECT_FALSE(p.view.jpegChecked);
    EXPECT_EQ(p.settings.snap, "BMP");
    p.controller.jpegClicked();
    EXPECT_TRUE(p.view.jpegChecked);
    EXPECT_EQ(p.settings.snap, "JPEG");

    const std::string before = p.settings.snapDir();
    p.view.folderAnswer = "";
    p.controller.selectOutputFolderClicked(); // cancelled: written unchanged
    EXPECT_EQ(p.settings.snapDir(), before);
    // The folder need not exist, since the view only records what it is asked to open.
    p.view.folderAnswer = "/tmp/shots/";
    p.controller.selectOutputFolderClicked();
    EXPECT_EQ(p.settings.snapDir(), "/tmp/shots/");
    p.controller.openOutputFolderClicked();
    ASSERT_EQ(p.view.openedFolders.size(), 1u);
    EXPECT_EQ(p.view.openedFolders[0], "/tmp/shots/");
}

} // namespace
} // namespace clipmoth::test
