// The DVD controls of the main window on discs made by tools/make_test_dvd.sh: the source menu,
// the DVD button in both load modes from an ISO image and a VIDEO_TS folder, the progress
// dialog's cancel, broken discs, the track lists, a title in the preview and in a conversion.
#include "app/ui/MainWindowDvd.h"
#include "app/App.h"
#include "app/ui/ConvertControls.h"
#include "app/ui/DvdDialogs.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowPreview.h"
#include "app/ui/OutputFolderBox.h"
#include "controls/ImageButton.h"
#include "media/Player.h"
#include "preview/ui/PreviewPanel.h"
#include "tests/support/EventLoopProbe.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

using window_test::WaitFor;
using DvdMessages = window_test::RecordedMessages;

// Drives an App and its main window through the DVD import, with the dialogs a user would answer
// replaced by callbacks that read fixture members. A test triggers a menu action to pick the
// source, clicks DVD_Button and runs the event loop until core().loading() is false. Results are
// then read from the title list, the run state, the widgets and the recorded messages. The answers
// must be set before the click that asks for them, and the loop must run before results are
// checked, because discs are read on a worker. The load-mode dialog is also tested alone, without
// an App.
void dvdApplication() {
    window_test::Application();
}

// Runs the event loop until the condition holds or the time is up. Callers wrap it in ASSERT_TRUE,
// so a timeout ends the test instead of letting later lines read a half-loaded list.
bool until(const std::function<bool()>& done, int ms = 60000) {
    return WaitFor(done, ms);
}

// Collects the texts in display order, so comparing against a vector checks wording, order and
// count together; an empty box gives an empty vector.
std::vector<std::string> entries(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemText(i).toStdString());
    return out;
}

// Compared exactly with the recorded text, caption included, so a change to the message's wording
// has to be made here too.
const std::string kNoTitles = "Message: No DVD title(s) found. Maybe not a valid DVD.";

// Each test gets its own App, folder and message record; only the clip is shared. `app` is
// declared after `dir` and `messages`, so it is destroyed before them and they outlive it.
// `window` and `dvd` are borrowed from `app` and must not be used after it.
class DvdWindowTest : public ::testing::Test {
protected:
    // Runs once for the suite, since making media is slow. SDL's dummy audio driver lets titles
    // play on a machine without a sound device, and it has to be in the environment before a
    // player opens its audio.
    static void SetUpTestSuite() {
        dvdApplication();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        media = std::make_unique<test::TempDir>();
        ASSERT_TRUE(test::MakeClip(media->file("a.mp4"), 1.0, 320, 240));
        // Checked once here, so a disc that could not be built is reported as such and not as a
        // puzzling import failure; the tests then ask TestDvd(true) for its paths.
        ASSERT_TRUE(test::TestDvd(true).ok);
    }
    // Lets go of the shared clip's folder when the suite ends rather than leaving it to static
    // destruction at program exit.
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override {
        AppOptions o = window_test::ProgramFolderOptions(dir, messages, window_test::DvdPlugin::Built);
        // An explicitly empty drive list keeps the source menu the same on machines with and
        // without a DVD drive; the NoDevice1 check depends on it.
        o.dvdDrives = std::vector<std::string>{};
        app = std::make_unique<App>(o);
        ASSERT_TRUE(app->start());
        app->settings().setSound(false);
        window = app->mainWindow();
        dvd = app->dvd();
        ASSERT_NE(dvd, nullptr);
        ui::DvdQuestions q;
        // Records the mode each question was opened with, then gives the prepared answer. The size
        // of `offered` therefore tells how often the question was asked, and its values which mode
        // was preselected.
        q.loadMode = [this](bool allTitles) {
            offered.push_back(allTitles);
            return loadMode;
        };
        // Returns false while a test has set no folder, so an unprepared question yields no
        // source.
        q.folder = [this](const std::string&, std::string& chosen) {
            chosen = folderAnswer;
            return !chosen.empty();
        };
        q.isoFile = [this](std::string& chosen) {
            chosen = isoAnswer;
            return !chosen.empty();
        };
        // Installed before the window is shown, so no test reaches the menu while the real
        // dialogs, which would wait for a user, are still in place.
        dvd->setQuestions(q);
        window->show();
    }

    QAction* menuAction(const char* name) const { return dvd->sourceMenu()->findChild<QAction*>(name); }
    // Searches all descendants and needs both the object name and the type to match, otherwise it
    // gives null. The QWidget default is enough for checks such as isEnabled().
    template <typename T = QWidget> T* child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // The answer is stored first because trigger() asks for the file before it returns. This only
    // picks the source; reading starts with the click on DVD_Button.
    void chooseIso(const std::string& iso) {
        isoAnswer = iso;
        menuAction("SelectISO1")->trigger();
    }
    void chooseFolder(const std::string& folder) {
        folderAnswer = folder;
        menuAction("SelectFolder1")->trigger();
    }
    // A click on DVD_Button, then the event loop until the import has ended.
    void clickDvd() {
        // The click returns while the import is still running. If it started nothing, loading() is
        // already false and the wait ends at once. A failed ASSERT here leaves only this helper,
        // not the calling test, which is why callers check the list's count next.
        child<controls::TZebButton>("DVD_Button")->click();
        ASSERT_TRUE(until([&] { return !dvd->core().loading(); }));
    }
    // Puts the list in file mode, the state in which a DVD import must first ask whether to
    // replace it.
    void addClip() {
        ASSERT_TRUE(window->importPaths({QString::fromStdString(media->file("a.mp4"))}));
        ASSERT_TRUE(until([&] { return !window->importing(); }));
        ASSERT_EQ(app->list().count(), 1);
    }

    static std::unique_ptr<test::TempDir> media;
    test::TempDir dir;
    DvdMessages messages;
    std::unique_ptr<App> app;
    ui::MainWindow* window = nullptr;
    ui::MainWindowDvd* dvd = nullptr;
    // Load all titles and keep asking; a test that wants the main movie only overwrites this
    // before its click.
    std::optional<LoadModeAnswer> loadMode = LoadModeAnswer{true, false};
    std::vector<bool> offered;
    std::string folderAnswer, isoAnswer;
};
std::unique_ptr<test::TempDir> DvdWindowTest::media;

TEST_F(DvdWindowTest, TheSourceMenuOffersFolderAndImage) {
    // This machine's drives are not offered to the test: the menu says so.
    ASSERT_NE(menuAction("NoDevice1"), nullptr);
    EXPECT_FALSE(menuAction("NoDevice1")->isEnabled());
    EXPECT_EQ(menuAction("SelectFolder1")->text(), "Select DVD Folder");
    EXPECT_EQ(menuAction("SelectISO1")->text(), "Select ISO File");
    EXPECT_TRUE(child("DVD_Button")->isEnabled());
    EXPECT_TRUE(child("select_Button")->isEnabled());
    EXPECT_EQ(app->run().dvdSourcePath, "");
    // No source yet: the DVD button finds no titles.
    clickDvd();
    EXPECT_EQ(messages.shown, std::vector<std::string>{kNoTitles});
    // Before a DVD the track lists are those of files, unusable on an empty list.
    auto* subtitles = child<QComboBox>("Subtitle_item");
    EXPECT_EQ(entries(subtitles), (std::vector<std::string>{"Keep original", "Disable"}));
    EXPECT_FALSE(subtitles->isEnabled());
    EXPECT_FALSE(child("audiochannels_item")->isEnabled());
    EXPECT_FALSE(child("Deinterlace_check")->isEnabled());
    EXPECT_EQ(child<QLabel>("Label20")->text(), "Deinterlace");
}

TEST_F(DvdWindowTest, ImportsAnIsoOrAFolderAsEveryTitleOrTheMainMovie) {
    const test::TestDisc& disc = test::TestDvd(true);
    struct Case {
        bool iso;
        bool all;
        std::vector<int> titles;
    } cases[] = {{true, true, {1, 2, 3}}, {true, false, {1}}, {false, true, {1, 2, 3}}, {false, false, {1}}};
    // All four cases run in one window and in this order: each import has to replace the previous
    // one's titles, and the stored load mode carries over to the next question.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.iso ? "iso " : "folder ") + (c.all ? "all" : "main"));
        if (c.iso)
            chooseIso(disc.iso);
        else
            chooseFolder(disc.folder);
        loadMode = LoadModeAnswer{c.all, false};
        clickDvd();
        ASSERT_EQ(app->list().count(), static_cast<int>(c.titles.size()));
        EXPECT_TRUE(app->list().dvdMode());
        // Only the image brings a volume label. A title from the folder is named without one, so
        // title 1 becomes "_Title1".
        const std::string label = c.iso ? disc.label : "";
        for (int i = 0; i < app->list().count(); ++i) {
            const sources::TDVDItem& it = app->list().at(i);
            EXPECT_EQ(it.choice.titleNumber, c.titles[static_cast<size_t>(i)]);
            EXPECT_EQ(it.output.outputName, label + "_Title" + std::to_string(it.choice.titleNumber));
            EXPECT_EQ(it.source.sourceKind, "DVD");
            EXPECT_EQ(it.texts.thumbnail.width, 64);
            EXPECT_EQ(it.texts.thumbnail.height, 49);
            EXPECT_TRUE(it.source.hasVideo && it.source.hasAudio) << it.choice.titleNumber;
            EXPECT_NEAR(it.source.sourceFrameRate, 25.0, 0.01);
            EXPECT_EQ(it.checked, it.choice.titleNumber == 1) << "only the main movie starts checked";
            EXPECT_NE(it.texts.sourceSizeText.find(" MB"), std::string::npos);
            EXPECT_NE(it.texts.outputSizeText.find(" MB"), std::string::npos);
            EXPECT_EQ(it.texts.stateText, "Ready");
        }
        // The window afterwards: the first title current and ready to play and convert.
        EXPECT_EQ(app->list().currentIndex(), 0);
        EXPECT_TRUE(child("LOGO_panel")->isHidden());
        EXPECT_TRUE(child("Clear_button")->isEnabled());
        EXPECT_TRUE(child("RUN_Button")->isEnabled());
        EXPECT_TRUE(child("Video_size1")->isEnabled());
        EXPECT_EQ(child<QLabel>("Label7")->text(), "00:00:06");
        EXPECT_TRUE(child("Play_Button")->isVisible());
        // Microseconds: 6'000'000 is the 00:00:06 shown in Label7.
        EXPECT_EQ(app->run().currentLength, 6'000'000);
        // The locator writes track ids in decimal: AudioID=128 is the 0x80 of "English[0x80]", and
        // SubtitleID=0 stands for "Disable".
        EXPECT_EQ(app->run().currentLocator, "opendvd:" + (c.iso ? disc.iso : disc.folder) +
                                                 "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,"
                                                 "SubtitleID=0,AudioChannels=2,Deinterlace=0");
        EXPECT_EQ(entries(child<QComboBox>("Subtitle_item")),
                  (std::vector<std::string>{"Disable", "English[0x20]"}));
        EXPECT_EQ(entries(child<QComboBox>("audiochannels_item")),
                  (std::vector<std::string>{"Disable", "English[0x80]", "German[0x81]"}));
        // Index 0 is "Disable", so 1 is the first real track: a title starts with sound but
        // without subtitles.
        EXPECT_EQ(child<QComboBox>("audiochannels_item")->currentIndex(), 1);
        EXPECT_TRUE(child("audiochannels_item")->isEnabled());
        EXPECT_TRUE(child("Deinterlace_check")->isEnabled());
        EXPECT_FALSE(window->busy().active());
        EXPECT_FALSE(dvd->progressDialog()->isVisible());
        EXPECT_FALSE(QApplication::overrideCursor());
    }
    // The dialog was asked each time with the mode stored by the last confirmation, and a list of
    // titles is replaced without a question.
    EXPECT_EQ(offered, (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(app->settings().loadDvdMode());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DvdWindowTest, AListOfFilesIsReplacedOnlyAfterYes) {
    addClip();
    chooseIso(test::TestDvd(true).iso);
    messages.answer = false;
    clickDvd();
    ASSERT_EQ(app->list().count(), 1);
    EXPECT_FALSE(app->list().dvdMode());
    // The replace question comes before the load-mode question, so a refusal means the latter is
    // never asked.
    EXPECT_TRUE(offered.empty());
    messages.answer = true;
    loadMode = LoadModeAnswer{false, true}; // main movie, and do not ask again
    clickDvd();
    ASSERT_EQ(app->list().count(), 1);
    EXPECT_EQ(app->list().at(0).choice.titleNumber, 1);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown.back(), "Tip? " + std::string(sources::kDvdReplaceQuestion));
    EXPECT_TRUE(app->settings().loadDvdTip());
    // This third import finds titles in the list, not files, and the tip is switched off, so it
    // runs without either question.
    clickDvd();
    EXPECT_EQ(offered.size(), 1u) << "not asked again";
}

TEST_F(DvdWindowTest, TheProgressDialogCancelsAfterTheTitleInHand) {
    chooseIso(test::TestDvd(true).iso);
    // The first title's probe (on the import's worker) holds until the close button was pressed,
    // so the cancel lands while that title is in hand.
    std::atomic<int> probes{0};
    // Atomic because the prober runs on the import's worker while the test's thread counts the
    // probes and releases it.
    std::atomic<bool> pressed{false};
    dvd->core().setProber([&](const std::string& locator) {
        ++probes;
        while (!pressed.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sources::ProbeTitle(locator);
    });
    // Created before the click, so the time spent in the click handler counts towards the longest
    // gap as well.
    test::EventLoopProbe probe;
    child<controls::TZebButton>("DVD_Button")->click();
    ASSERT_TRUE(until([&] { return probes.load() > 0; }, 30000));
    auto* close = dvd->progressDialog()->findChild<controls::TZebButton*>("sys_max");
    ASSERT_NE(close, nullptr);
    // The worker is already probing, but the dialog's text may arrive a little later through the
    // event loop, so it is waited for rather than compared at once.
    ASSERT_TRUE(until([&] { return dvd->progressDialog()->text() == "Add: 0 / 3"; }, 5000));
    EXPECT_TRUE(dvd->progressDialog()->isVisible());
    EXPECT_EQ(dvd->progressDialog()->maximum(), 3);
    EXPECT_TRUE(window->busy().active());
    // The click must come before the release. The other way round, the worker could finish title 1
    // and begin title 2 before the cancel, and the count of one probe below would fail.
    close->click();
    pressed = true;
    ASSERT_TRUE(until([&] { return !dvd->core().loading(); }));
    EXPECT_LT(probe.longestGapMs(), test::EventLoopProbe::kLimitMs) << "while the disc was read";
    EXPECT_TRUE(dvd->core().lastImport().cancelled);
    EXPECT_EQ(probes.load(), 1);
    ASSERT_EQ(app->list().count(), 1) << "the title in hand is added";
    EXPECT_FALSE(dvd->progressDialog()->isVisible());
    EXPECT_FALSE(window->busy().active());
    EXPECT_TRUE(child("RUN_Button")->isEnabled());
    EXPECT_TRUE(child("DVD_Button")->isEnabled());
}

// Reading and probing every title of a disc happens off the interface thread: the window answers
// throughout, and a second click while it runs starts nothing.
TEST_F(DvdWindowTest, TheWindowAnswersWhileADiscLoads) {
    chooseIso(test::TestDvd(true).iso);
    test::EventLoopProbe probe;
    child<controls::TZebButton>("DVD_Button")->click();
    // The import counts as running as soon as the click returns, which is what lets the second
    // click be turned away.
    EXPECT_TRUE(dvd->core().loading());
    child<controls::TZebButton>("DVD_Button")->click();
    ASSERT_TRUE(until([&] { return !dvd->core().loading(); }));
    const qint64 gap = probe.longestGapMs();
    std::cout << "longest event-loop gap while a disc loads: " << gap << " ms\n";
    EXPECT_LT(gap, test::EventLoopProbe::kLimitMs);
    EXPECT_EQ(offered.size(), 1u) << "one import";
    EXPECT_EQ(app->list().count(), 3);
    EXPECT_FALSE(window->busy().active());
}

TEST_F(DvdWindowTest, BrokenDiscsAddNothing) {
    const test::TestDisc& disc = test::TestDvd(true);
    test::TempDir broken;
    // The first 64 KiB of the image: the volume descriptors without the files.
    const std::string cut = broken.file("cut.iso");
    {
        std::ifstream in(disc.iso, std::ios::binary);
        std::vector<char> head(64 * 1024);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // gcount() writes just the bytes that were read, so an image shorter than 64 KiB is not
        // padded. The temporary stream closes at the end of this statement, leaving the file
        // complete before it is imported.
        std::ofstream(cut, std::ios::binary).write(head.data(), in.gcount());
    }
    const std::string empty = broken.file("empty");
    fs::create_directory(empty);
    // A file list is loaded first so the test can show that it survives a failed import.
    addClip();
    for (const bool iso : {true, false}) {
        messages.shown.clear();
        if (iso)
            chooseIso(cut);
        else
            chooseFolder(empty);
        clickDvd();
        // The order matters: the user agrees to the replacement, then the disc turns out to have
        // no titles. The old list may therefore be dropped only once titles have been found, not
        // on the yes.
        EXPECT_EQ(messages.shown,
                  (std::vector<std::string>{"Tip? " + std::string(sources::kDvdReplaceQuestion), kNoTitles}));
        ASSERT_EQ(app->list().count(), 1);
        EXPECT_EQ(app->list().at(0).source.sourceName, media->file("a.mp4"));
        EXPECT_FALSE(app->list().dvdMode());
        EXPECT_TRUE(offered.empty());
        EXPECT_FALSE(window->busy().active());
        EXPECT_TRUE(child("ADD_video")->isEnabled());
        EXPECT_TRUE(child("Clear_button")->isEnabled());
    }
}

TEST_F(DvdWindowTest, TrackListsChangeTheItemAndReopenThePlayingTitle) {
    chooseFolder(test::TestDvd(true).folder);
    clickDvd();
    ASSERT_EQ(app->list().count(), 3);
    // Refers to the item inside the list. Nothing is imported after this, so the list is not
    // replaced while the reference is in use.
    sources::TDVDItem& first = app->list().at(0);
    auto* subtitles = child<QComboBox>("Subtitle_item");
    auto* audio = child<QComboBox>("audiochannels_item");
    auto* deinterlace = child<QCheckBox>("Deinterlace_check");

    // Stopped: the choices are stored only.
    subtitles->setCurrentIndex(1);
    audio->setCurrentIndex(2);
    QTest::mouseClick(child("Label20"), Qt::LeftButton); // the label clicks its box
    EXPECT_TRUE(deinterlace->isChecked());
    EXPECT_EQ(first.choice.subtitleId, 0x20);
    EXPECT_EQ(first.choice.audioId, 0x81);
    EXPECT_EQ(first.choice.audioChannels, 2);
    EXPECT_TRUE(first.choice.deinterlace);
    EXPECT_TRUE(app->run().playerStopped);

    // Played: the title opens in the preview and shows its frames.
    media::Player& player = app->preview()->player();
    QTest::mouseClick(child("Play_Button"), Qt::LeftButton);
    // Positions are in microseconds, so this waits until more than half a second has really
    // played.
    ASSERT_TRUE(until([&] { return !app->run().playerStopped && player.currentPosition() > 500000; }));
    EXPECT_TRUE(child("Pause_Button")->isVisible());
    EXPECT_TRUE(child("snap_button")->isEnabled());
    const media::CapturedFrame shown = player.currentFrame();
    EXPECT_EQ(shown.image.width, 720);
    EXPECT_EQ(shown.image.height, 576);
    EXPECT_TRUE(messages.shown.empty());
    // A snapshot of the 4:3 title is saved stretched to its display aspect.
    test::TempDir shots;
    // The hooks are set as a whole, so the busy pair is supplied again along with the save dialog
    // that picks a JPEG path without asking.
    preview::PreviewPanelHooks hooks;
    hooks.enterBusy = [this] { window->busy().enter(); };
    hooks.leaveBusy = [this] { window->busy().leave(); };
    hooks.saveDialog = [&shots](const std::string&, const std::string&, int,
                                preview::SnapshotChoice& choice) {
        choice.path = shots.file("title.jpg");
        choice.filterIndex = preview::kJpegFilter;
        return true;
    };
    app->preview()->panel()->setHooks(hooks);
    child<controls::TZebButton>("snap_button")->click();
    ASSERT_TRUE(fs::exists(shots.file("title.jpg")));
    // The frame is 720 x 576 with non-square pixels. At 4:3 a height of 576 needs a width of 576 *
    // 4 / 3 = 768, so the width is stretched and the height kept.
    EXPECT_EQ(test::Ffprobe(shots.file("title.jpg"), "stream=width"), "768");
    EXPECT_EQ(test::Ffprobe(shots.file("title.jpg"), "stream=height"), "576");
    ASSERT_TRUE(until([&] { return !player.paused(); })) << "the snapshot resumes the title";
    const std::string playing = app->preview()->controller().currentLocator();
    // The choices made while stopped reach the locator on Play, in decimal: 0x81 is 129 and 0x20
    // is 32.
    EXPECT_NE(playing.find("AudioID=129,SubtitleID=32,AudioChannels=2,Deinterlace=1"), std::string::npos)
        << playing;

    // A new subtitle while it plays re-opens it with the choice, going on from where it was.
    const int64_t before = player.currentPosition();
    subtitles->setCurrentIndex(0);
    EXPECT_EQ(first.choice.subtitleId, 0);
    EXPECT_NE(app->preview()->controller().currentLocator().find("SubtitleID=0,"), std::string::npos);
    ASSERT_TRUE(until([&] { return !app->run().playerStopped && player.currentPosition() > 0; }));
    // Re-opening may resume a little before the old position; up to 0.6 s is accepted, while a
    // restart from the beginning fails once more than that has played.
    EXPECT_GE(player.currentPosition(), before - 600000);
    EXPECT_FALSE(window->busy().active());
    EXPECT_EQ(player.startPosition(), 0) << "the next Play starts at the beginning";

    // Another title and back: the lists show each title's choice again.
    app->list().setCurrentIndex(1);
    // Changing the list's index alone does not refresh the window, so the slot is called by name.
    // The string must match the slot's name: a mismatch is caught only at run time.
    QMetaObject::invokeMethod(window, "currentItemChosen");
    EXPECT_EQ(subtitles->currentIndex(), 0);
    EXPECT_EQ(entries(subtitles), std::vector<std::string>{"N/A"});
    EXPECT_FALSE(deinterlace->isChecked());
    app->list().setCurrentIndex(0);
    QMetaObject::invokeMethod(window, "currentItemChosen");
    // Index 0 because the subtitle was switched to "Disable" during playback; the audio choice
    // made before it is still there.
    EXPECT_EQ(subtitles->currentIndex(), 0);
    EXPECT_EQ(audio->currentIndex(), 2);
    EXPECT_TRUE(deinterlace->isChecked());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DvdWindowTest, ATitleConvertsWithTheChosenLanguage) {
    test::TempDir out;
    window->outputFolder()->setFolder(QString::fromStdString(out.path().string() + "/"));
    const auto& catalogue = *app->startup().catalogue;
    const int profile = catalogue.findByName("Nokia X1-01");
    ASSERT_GE(profile, 0);
    app->run().profileIndex = profile;
    chooseIso(test::TestDvd(true).iso);
    loadMode = LoadModeAnswer{false, false};
    clickDvd();
    ASSERT_EQ(app->list().count(), 1);
    child<QComboBox>("audiochannels_item")->setCurrentIndex(2); // German, 1000 Hz
    bool ended = false;
    // Connected before run(), so the end of the batch cannot be missed.
    QObject::connect(app->convertControls(), &ui::ConvertControls::batchEnded, [&ended] { ended = true; });
    app->convertControls()->run();
    ASSERT_TRUE(until([&] { return ended; }, 180000));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out.path()))
        files.push_back(e.path().string());
    // Counts everything in the folder, so a leftover temporary file fails the test as well as a
    // missing result; it also guards files[0].
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(app->list().at(0).job.progressPercent, 100);
    // The tracks carry different tones, so the measured pitch proves which language was converted,
    // something the file's duration could not show.
    EXPECT_NEAR(test::ToneFrequency(files[0]), 1000.0, 30.0);
    EXPECT_NEAR(test::FfprobeDuration(files[0]), 6.0, 0.3);
}

// The load-mode dialog on its own: its start, Ok and the close button.
TEST(LoadDvdDialog, OkGivesTheChoiceAndCloseGivesNothing) {
    // This test has no fixture, and Qt needs its application object before any widget is created.
    dvdApplication();
    for (bool all : {true, false}) {
        ui::LoadDvdDialog dialog(all);
        EXPECT_EQ(dialog.answer().allTitles, all);
        EXPECT_FALSE(dialog.answer().dontShowAgain);
        EXPECT_EQ(dialog.findChild<QWidget*>("RadioButton1")->accessibleName().isEmpty(), false);
    }
    ui::LoadDvdDialog dialog(true);
    // Shown with show() rather than exec(), so the test keeps control, clicks the controls itself
    // and reads result() directly.
    dialog.show();
    // Picks the main movie: the dialog was opened on all titles, so allTitles must turn false.
    dialog.findChild<QAbstractButton*>("RadioButton1")->click();
    dialog.findChild<QAbstractButton*>("CheckBox1")->click();
    dialog.findChild<controls::TZebButton*>("Ok_button")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.answer().allTitles);
    EXPECT_TRUE(dialog.answer().dontShowAgain);

    ui::LoadDvdDialog closed(false);
    closed.show();
    closed.findChild<controls::TZebButton*>("sys_max")->click();
    EXPECT_EQ(closed.result(), QDialog::Rejected);

    // Enter takes the chosen mode, as Load does.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // A new dialog for each key, so the result of the first cannot pass for that of the
        // second. It opens on all titles, and the key must accept that mode unchanged.
        ui::LoadDvdDialog entered(true);
        entered.show();
        // Sent to a radio button, which passes Enter on to its dialog.
        QTest::keyClick(entered.findChild<QAbstractButton*>("RadioButton2"), static_cast<Qt::Key>(key));
        EXPECT_EQ(entered.result(), QDialog::Accepted);
        EXPECT_TRUE(entered.answer().allTitles);
    }
}

} // namespace
} // namespace clipmoth::app
