// The edit dialog's logic on clips made by the ffmpeg program: opening and switching items,
// the timeline and its markers, the time edits, the after picture against ProcessFrame, the
// preview while a slider is dragged, reset, and a trim and a crop that convert as shown.
#include "edit/EditSession.h"

#include "common/TextFormat.h"
#include "convert/ConversionSession.h"
#include "edit/EffectTable.h"
#include "edit/FrameEffects.h"
#include "media/EventQueue.h"
#include "media/Prober.h"
#include "profiles/ApplyProfile.h"
#include "sources/FileImport.h"
#include "tests/convert/RecordingView.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace clipmoth::edit {
namespace {

namespace fs = std::filesystem;

class FakeView : public EditView {
public:
    void refresh(unsigned parts) override { refreshed |= parts; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void enterBusy() override { ++busyDepth, ++busyTimes; }
    void leaveBusy() override { --busyDepth; }
    void startPlayTimer(int ms) override { playTimer = ms; }
    void stopPlayTimer() override { playTimer = 0; }
    void startSeekTimer(int ms) override { seekTimer = ms; }
    void stopSeekTimer() override { seekTimer = 0; }
    void showSeeking() override { ++seekingShown; }

    unsigned refreshed = 0;
    std::vector<std::string> messages;
    int busyDepth = 0, busyTimes = 0;
    int playTimer = 0, seekTimer = 0;
    int seekingShown = 0;
};

bool sameBitmap(const TFastBMP& a, const TFastBMP& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.rows[size_t(y)], b.rows[size_t(y)], size_t(3 * a.width)) != 0) return false;
    return true;
}

class EditSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto loaded = profiles::Catalogue::load(test::SourceDir() + "tests/convert/fixtures/runner.dat");
        ASSERT_TRUE(loaded.ok()) << loaded.error().full();
        catalogue = std::move(*loaded);
        session.setView(&view);
    }

    // Clips of these lengths (seconds) of testsrc2, imported as the window imports them.
    void addClips(const std::vector<double>& seconds, int width = 320, int height = 240) {
        std::vector<std::string> paths;
        for (double s : seconds) {
            const std::string path = dir.file("clip" + std::to_string(list.count() + paths.size()) + ".mp4");
            ASSERT_TRUE(test::MakeClip(path, s, width, height, 25, false,
                                       {"-c:v", "libx264", "-preset", "ultrafast"}));
            paths.push_back(path);
        }
        import(paths);
    }
    void import(const std::vector<std::string>& paths) {
        sources::ImportOptions options;
        options.prepareItem = [&](sources::TDVDItem& item) {
            profiles::ApplyProfileToItem(catalogue.at(0), 0, item, false);
        };
        ASSERT_EQ(sources::ImportFiles(paths, list, options).added, static_cast<int>(paths.size()));
        list.setCurrentIndex(0);
    }

    test::TempDir dir;
    sources::SourceList list;
    profiles::Catalogue catalogue;
    FakeView view;
    int64_t clock = 0; // µs, moved by the playback tests
    std::string dvdSource;
    EditSession session{EditContext{list, &dvdSource, {}, [this] { return clock; }}};
};

TEST_F(EditSessionTest, OpensTheCurrentItemAtTheStartRule) {
    addClips({3});
    list.setCurrentIndex(5); // outside: the first item is opened
    session.open();
    ASSERT_TRUE(session.hasPicture());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(view.busyDepth, 0);
    EXPECT_GE(view.busyTimes, 1);
    EXPECT_EQ(session.frameWidth(), 320);
    EXPECT_EQ(session.frameHeight(), 240);
    // A start of 0 shows the picture at 0.2 s; the item keeps 0.
    EXPECT_NEAR(double(session.positionUs()), 200000.0, 40000.0);
    EXPECT_EQ(list.at(0).trim.trimStart, 0);
    EXPECT_EQ(session.startLeft(), 11);
    EXPECT_EQ(session.endLeft(), timeline::kLastLeft);
    EXPECT_EQ(session.startText(), "00:00:00.0");
    EXPECT_EQ(session.endText(), "00:00:03.0");
    EXPECT_EQ(session.totalText(), "00:00:03");
    EXPECT_EQ(session.cutLengthText(), "00:00:03");
    EXPECT_FALSE(session.startButtonEnabled());
    EXPECT_FALSE(session.endButtonEnabled());
    EXPECT_FALSE(session.cropPageActive());
    // Stop goes back to 0.2 s as well.
    session.stepFrame(1);
    session.stepFrame(1);
    EXPECT_GT(session.positionUs(), 200000);
    session.playClicked();
    EXPECT_EQ(view.playTimer, kPlayTickMs);
    session.stopClicked();
    EXPECT_EQ(view.playTimer, 0);
    EXPECT_NEAR(double(session.positionUs()), 200000.0, 40000.0);
}

TEST_F(EditSessionTest, PlaysAtTheClocksPaceAndStopsAtTheEnd) {
    addClips({3});
    session.open();
    session.endTextEdited("00:00:01");
    session.stopClicked();
    session.playClicked();
    ASSERT_EQ(session.playState(), PlayState::Playing);
    int ticks = 0;
    bool sawProgress = false;
    int64_t last = session.positionUs();
    while (session.playState() == PlayState::Playing && ticks < 100) {
        clock += kPlayTickMs * 1000;
        session.playTick();
        ++ticks;
        if (session.playState() != PlayState::Playing) break;
        // One tick's worth of time on, give or take a picture.
        EXPECT_NEAR(double(session.positionUs() - last), kPlayTickMs * 1000.0, 40000.0);
        last = session.positionUs();
        // Shown pictures bring the progress bar and the set start/end buttons.
        sawProgress = sawProgress || (session.progressVisible() && session.startButtonEnabled());
        EXPECT_LE(session.progressLeft() + session.progressWidth(),
                  session.endLeft() + timeline::kMarkerOffset);
    }
    // 0.8 s from 0.2 s to the end at 1 s: about 24 ticks; then back to the start.
    EXPECT_TRUE(sawProgress);
    EXPECT_NEAR(ticks, 25, 2);
    EXPECT_EQ(session.playState(), PlayState::Stopped);
    EXPECT_EQ(view.playTimer, 0);
    EXPECT_FALSE(session.progressVisible());
    EXPECT_FALSE(session.startButtonEnabled());
    EXPECT_NEAR(double(session.positionUs()), 200000.0, 40000.0);
    // Pause keeps the place; Left and Right step one picture there.
    session.playClicked();
    clock += 300000;
    session.playTick();
    session.pauseClicked();
    const int64_t paused = session.positionUs();
    EXPECT_EQ(session.playState(), PlayState::Paused);
    session.stepFrame(1);
    EXPECT_EQ(session.positionUs(), paused + 40000);
    session.stepFrame(-1);
    EXPECT_EQ(session.positionUs(), paused);
}

TEST_F(EditSessionTest, OpensADvdTitleThroughItsLocator) {
    const test::TestDisc& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    dvdSource = disc.folder;
    list.setDvdMode(true);
    auto item = sources::SourceList::createItem();
    item->choice.titleNumber = 1;
    item->choice.toChapter = 3;
    item->titleBlock.setTitleDuration(6.0);
    item->titleBlock.setChapterCount(3);
    item->source.sourceWidth = 720;
    item->source.sourceHeight = 576;
    item->trim.trimEnd = 6000000;
    list.append(std::move(item));
    list.setCurrentIndex(0);
    session.open();
    EXPECT_TRUE(view.messages.empty());
    ASSERT_TRUE(session.hasPicture());
    EXPECT_EQ(session.frameWidth(), 720);
    EXPECT_EQ(session.frameHeight(), 576);
    EXPECT_EQ(session.totalText(), "00:00:06");
    session.endTextEdited("00:00:04");
    EXPECT_NEAR(double(session.positionUs()), 4000000.0, 80000.0);
    // A title that is not on the disc: "Title loading failed.".
    session.close();
    list.at(0).choice.titleNumber = 9;
    session.open();
    EXPECT_EQ(view.messages, std::vector<std::string>{kLoadFailed});
}

// With a dispatcher the pictures are decoded, and the after pictures made, on the session's
// workers and arrive through the dispatcher: nothing is shown before it runs, the newest request
// wins over one whose picture comes late, a step while one is on its way is left out, and closing
// drops what is unanswered.
TEST_F(EditSessionTest, OnAWorkerTheNewestPictureWins) {
    addClips({3});
    media::EventQueue queue;
    FakeView asyncView;
    EditSession async{EditContext{list, &dvdSource, {}, [this] { return clock; }}, queue.dispatcher()};
    async.setView(&asyncView);
    // Every answer in, then nothing more on its way.
    auto settle = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            queue.waitAndRun(std::chrono::milliseconds(20));
            if (!async.busy() && asyncView.busyDepth == 0 && queue.runPending() == 0 &&
                !async.picturePending())
                return true;
        }
        return false;
    };

    async.open();
    EXPECT_FALSE(async.hasPicture()); // decoding, not shown yet
    EXPECT_EQ(asyncView.busyDepth, 1);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(async.hasPicture());
    EXPECT_EQ(asyncView.busyDepth, 0);
    EXPECT_TRUE(asyncView.messages.empty());
    // The same picture and after picture as decoded at once.
    session.open();
    EXPECT_EQ(async.positionUs(), session.positionUs());
    EXPECT_TRUE(sameBitmap(async.workingFrame(), session.workingFrame()));
    EXPECT_TRUE(sameBitmap(async.afterPicture(), session.afterPicture()));
    // Values changed quickly: the after picture changes only when the dispatcher brings it, and
    // then it is the newest values' picture, as made at once.
    const TFastBMP shownBefore = TFastBMP::CreateFromBitmap(async.afterPicture());
    for (EditSession* s : {&async, &session}) {
        for (int blur : {1, 2, 3})
            s->setEffect(4, blur);
        s->setMirror({false, true});
    }
    EXPECT_TRUE(async.busy());
    EXPECT_TRUE(sameBitmap(async.afterPicture(), shownBefore));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sameBitmap(async.afterPicture(), session.afterPicture()));
    EXPECT_FALSE(sameBitmap(async.afterPicture(), shownBefore));
    session.close();

    // The end's picture is decoded and posted, then a new start asked for: the late picture of
    // the end is dropped, the start's is shown.
    async.endTextEdited("00:00:02.5");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    async.startTextEdited("00:00:01");
    ASSERT_TRUE(settle());
    EXPECT_NEAR(double(async.positionUs()), 1000000.0, 40000.0);
    EXPECT_EQ(list.at(0).trim.trimEnd, 2500000);

    // Two steps on at once: the second is left out while the first's picture is on its way.
    const int64_t at = async.positionUs();
    async.stepFrame(1);
    async.stepFrame(1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(async.positionUs(), at + 40000);

    // Closed while an item opens: no picture arrives afterwards and the busy state is given back.
    async.close();
    const TFastBMP shown = TFastBMP::CreateFromBitmap(async.workingFrame());
    async.open();
    async.close();
    ASSERT_TRUE(settle());
    EXPECT_EQ(asyncView.busyDepth, 0);
    EXPECT_TRUE(sameBitmap(async.workingFrame(), shown));
}

TEST_F(EditSessionTest, StripSwitchRefusesShortItemsAndKeepsEachItemsEffects) {
    addClips({2, 0.4, 3});
    session.open();
    session.setEffect(0, 40); // brightness
    session.setMirror({false, true});
    // The 0.4 s item is refused: the first stays current, its picture stays.
    session.stripClicked(kStripSlot + 5);
    EXPECT_EQ(view.messages, std::vector<std::string>{kTooShort});
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(session.effect(0), 40);
    // The third item: the first one's value is stored, the third's own are shown.
    session.stripClicked(2 * kStripSlot + 70);
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_EQ(list.at(0).effects.brightness, 40);
    EXPECT_TRUE(list.at(0).effects.mirror);
    EXPECT_EQ(session.effect(0), 0);
    EXPECT_EQ(session.totalText(), "00:00:03");
    EXPECT_TRUE(session.hasPicture());
    // The first item's mirror is its own: the third's after picture is its picture as it is.
    EXPECT_FALSE(session.mirror().any());
    EXPECT_TRUE(sameBitmap(session.afterPicture(), session.workingFrame()));
    // Past the last slot: the last item, already current.
    session.stripClicked(40 * kStripSlot);
    EXPECT_EQ(list.currentIndex(), 2);
    // Back to the first: its value and mirror come back.
    session.stripClicked(3);
    EXPECT_EQ(session.effect(0), 40);
    EXPECT_TRUE(session.mirror().mirror);
    session.close();
    EXPECT_EQ(list.at(0).effects.brightness, 40);
    EXPECT_EQ(list.at(2).effects.brightness, 0);
    EXPECT_FALSE(list.at(2).effects.anyEffect());
}

TEST_F(EditSessionTest, AnItemThatNoLongerOpensLeavesThePreviousOneCurrent) {
    addClips({2, 2});
    session.open();
    session.setEffect(9, 100); // red
    fs::remove(list.at(1).source.sourceName);
    session.stripClicked(kStripSlot);
    EXPECT_EQ(view.messages, std::vector<std::string>{kLoadFailed});
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(session.effect(9), 100);
    EXPECT_TRUE(session.hasPicture());
    session.close();
    // The values went into the item they were loaded from, not into the broken one.
    EXPECT_EQ(list.at(0).effects.red, 100);
    EXPECT_EQ(list.at(1).effects.red, 0);
}

TEST_F(EditSessionTest, MarkersTrimAndCannotCross) {
    addClips({7.03});
    session.open();
    const int64_t d = session.durationUs();
    // The start marker dragged 100 pixels right: 1 s on a 7.03 s timeline.
    session.markerPressed(Marker::Start, 500);
    session.markerMoved(550);
    session.markerMoved(600);
    EXPECT_EQ(session.startLeft(), 111);
    EXPECT_EQ(list.at(0).trim.trimStart, timeline::TimeAtLeft(111, d));
    EXPECT_EQ(session.startText(), "00:00:01.0");
    EXPECT_FALSE(session.progressVisible());
    // Into the end marker: it stops 11 pixels before it.
    session.markerMoved(2000);
    EXPECT_EQ(session.startLeft(), session.endLeft() - 11);
    // It waits there until the cursor comes back to it.
    session.markerMoved(1900);
    EXPECT_EQ(session.startLeft(), session.endLeft() - 11);
    session.markerMoved(1000);
    EXPECT_EQ(session.startLeft(), 511);
    session.markerReleased();
    EXPECT_EQ(view.seekingShown, 1);
    EXPECT_NEAR(double(session.positionUs()), double(list.at(0).trim.trimStart), 40000.0);
    // The end marker cannot pass the start marker either.
    session.markerPressed(Marker::End, 0);
    session.markerMoved(-1000);
    EXPECT_EQ(session.endLeft(), session.startLeft() + 11);
    session.markerMoved(-900);
    EXPECT_EQ(list.at(0).trim.trimEnd, timeline::TimeAtLeft(session.endLeft(), d));
    session.markerReleased();
    EXPECT_EQ(session.barLeft(), session.startLeft() + 10);
    EXPECT_EQ(session.barWidth(), session.endLeft() - session.startLeft() - 8);
    EXPECT_EQ(session.cutLengthText(), TimeText(list.at(0).trim.trimEnd - list.at(0).trim.trimStart));
}

TEST_F(EditSessionTest, TimeEditsStoreValidTimesOnly) {
    addClips({3});
    session.open();
    struct Case {
        bool start;
        const char* text;
        bool valid;
        int64_t trimStart, trimEnd; // afterwards
    } cases[] = {
        {true, "00:00:05", false, 0, 3000000},        // past the end
        {true, "1:2:3", false, 0, 3000000},           // too short
        {true, "00:00:01.5", true, 1500000, 3000000}, // a fraction
        {false, "00:00:01", false, 1500000, 3000000}, // before the start
        {false, "00:00:04", false, 1500000, 3000000}, // past the duration
        {false, "00:00:02.5", true, 1500000, 2500000},
        {true, "00:00:00", true, 0, 2500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.start)
            session.startTextEdited(c.text);
        else
            session.endTextEdited(c.text);
        EXPECT_EQ(c.start ? session.startTextValid() : session.endTextValid(), c.valid);
        EXPECT_EQ(list.at(0).trim.trimStart, c.trimStart);
        EXPECT_EQ(list.at(0).trim.trimEnd, c.trimEnd);
        EXPECT_EQ(session.startLeft(), timeline::MarkerLeft(c.trimStart, 3000000));
        EXPECT_EQ(session.endLeft(), timeline::MarkerLeft(c.trimEnd, 3000000));
    }
    // A start typed as 0 still shows the picture at 0.2 s.
    EXPECT_NEAR(double(session.positionUs()), 200000.0, 40000.0);
}

TEST_F(EditSessionTest, AfterPictureIsProcessFrameOfTheShownPicture) {
    addClips({2});
    session.open();
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> settings; // index, value
        MirrorSwitches mirror;
        bool crop;
    } cases[] = {
        {"colour", {{0, 60}, {1, -40}, {2, 120}}, {}, false},
        {"structure", {{3, 6}, {4, 2}, {5, 3}}, {}, false},
        {"emboss and channels", {{6, 1}, {9, 50}, {10, -70}, {11, 255}}, {true, false}, false},
        {"noise, mirrored", {{7, 80}, {1, 30}}, {false, true}, false},
        {"cropped", {{0, -50}, {4, 1}}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.chooseEffectPage();
        for (int i = 0; i < 12; ++i)
            session.setEffect(i, 0);
        session.setMirror(c.mirror);
        if (c.crop) {
            session.chooseCropPage();
            session.selectionChanged(SelectionFromCrop({40, 30, 200, 150}, session.displayGeometry()));
            ASSERT_TRUE(list.at(0).crop.cropActive);
        } else {
            session.chooseCropPage();
            session.cropRestoreClicked();
            ASSERT_FALSE(list.at(0).crop.cropActive);
        }
        for (size_t k = 0; k + 1 < c.settings.size(); ++k)
            session.setEffect(c.settings[k].first, c.settings[k].second);
        // The last change makes the picture compared: both draw from the same random state.
        const uint32_t seed = 12345;
        session.oldFilm().random().SetRandSeed(seed);
        session.setEffect(c.settings.back().first, c.settings.back().second);

        const TFastBMP& frame = session.workingFrame();
        TFastBMP expected = c.crop
                                ? TFastBMP::CreateFromPixels(frame.pixel(40, 30), 160, 120, frame.rowStride)
                                : TFastBMP::CreateFromBitmap(frame);
        OldFilm reference;
        reference.random().SetRandSeed(seed);
        ProcessFrame(expected, session.effects(), c.mirror, reference);
        EXPECT_TRUE(sameBitmap(session.afterPicture(), expected));
        EXPECT_FALSE(sameBitmap(session.afterPicture(), frame));
    }
}

TEST_F(EditSessionTest, SlidersClampAndMirrorsExcludeEachOther) {
    addClips({2});
    session.open();
    session.setEffect(3, 50); // Mosaic: the slider stops at 30
    EXPECT_EQ(session.effect(3), 30);
    session.setEffect(0, -400);
    EXPECT_EQ(session.effect(0), -255);
    session.setEffect(8, 12); // Old Film rebuilds its scratch lines: 12 div 5 + 1
    EXPECT_EQ(session.oldFilm().scratchLines().size(), 3u);
    session.setMirror({true, false});
    session.setMirror({true, true}); // the mirror pressed releases the flip
    EXPECT_FALSE(session.mirror().flip);
    EXPECT_TRUE(session.mirror().mirror);
}

TEST_F(EditSessionTest, TypedCropEdgesAreKeptAsTyped) {
    // 640 pixels shown in 362: most frame pixels have no control pixel of their own.
    addClips({2}, 640, 360);
    session.open();
    session.chooseCropPage();
    const CropRect typed{101, 43, 497, 299};
    session.cropEdgeTyped(CropEdge::Left, typed.left);
    session.cropEdgeTyped(CropEdge::Top, typed.top);
    session.cropEdgeTyped(CropEdge::Right, typed.right);
    session.cropEdgeTyped(CropEdge::Bottom, typed.bottom);
    EXPECT_EQ(session.cropEdits(), typed);
    const sources::TDVDItem& it = list.at(0);
    EXPECT_EQ((CropRect{it.crop.cropLeft, it.crop.cropTop, it.crop.cropRight, it.crop.cropBottom}), typed);
    EXPECT_EQ(session.afterPicture().width, typed.width());
    // Past the frame: kept at its edge.
    session.cropEdgeTyped(CropEdge::Right, 700);
    EXPECT_EQ(session.cropEdits().right, 640);
    session.cropEdgeTyped(CropEdge::Right, typed.right);
    // Shown again, the stored crop comes back as it was typed.
    session.close();
    session.open();
    session.chooseCropPage();
    EXPECT_EQ(session.cropEdits(), typed);
    // A dragged selection is the selection's crop again.
    session.selectionChanged(SelectionFromCrop({40, 30, 200, 150}, session.displayGeometry()));
    EXPECT_EQ(session.cropEdits(), CropFromSelection(session.selection(), session.displayGeometry()));
}

TEST_F(EditSessionTest, DraggedSliderPreviewsSmallAndReleaseShowsFullSize) {
    addClips({1.2}, 1920, 1080);
    session.open();
    session.setSliderDragging(true);
    session.setEffect(0, 80);
    EXPECT_TRUE(session.afterIsDragPreview());
    EXPECT_EQ(session.afterPicture().width, kAfterWidth);
    EXPECT_LE(session.afterPicture().height, kAfterHeight);
    session.setSliderDragging(false);
    EXPECT_FALSE(session.afterIsDragPreview());
    TFastBMP expected = TFastBMP::CreateFromBitmap(session.workingFrame());
    OldFilm reference;
    ProcessFrame(expected, session.effects(), {}, reference);
    EXPECT_TRUE(sameBitmap(session.afterPicture(), expected));
}

TEST_F(EditSessionTest, ResetUndoesTrimCropAndEffects) {
    addClips({3});
    session.open();
    session.startTextEdited("00:00:01");
    session.endTextEdited("00:00:02");
    session.chooseCropPage();
    session.selectionChanged(SelectionFromCrop({40, 30, 200, 150}, session.displayGeometry()));
    session.setEffect(4, 5);
    session.setEffect(11, -100);
    session.setMirror({true, false});
    ASSERT_TRUE(list.at(0).crop.cropActive);
    session.reset();
    EXPECT_FALSE(session.mirror().any());
    EXPECT_EQ(list.at(0).trim.trimStart, 0);
    EXPECT_EQ(list.at(0).trim.trimEnd, session.durationUs());
    EXPECT_FALSE(list.at(0).crop.cropActive);
    EXPECT_EQ(session.cropEdits(), (CropRect{0, 0, 320, 240}));
    EXPECT_EQ(session.effects(), EffectValues{});
    EXPECT_EQ(session.startLeft(), 11);
    EXPECT_EQ(session.endLeft(), timeline::kLastLeft);
    EXPECT_TRUE(sameBitmap(session.afterPicture(), session.workingFrame()));
    session.close();
    EXPECT_FALSE(list.at(0).effects.anyEffect());
    // Opened again: nothing of the old edits comes back.
    session.open();
    EXPECT_EQ(session.startText(), "00:00:00.0");
    EXPECT_EQ(session.endText(), "00:00:03.0");
}

TEST_F(EditSessionTest, ReopeningShowsTheStoredEditsAgain) {
    addClips({3});
    session.open();
    session.startTextEdited("00:00:01");
    session.chooseCropPage();
    const CropRect crop{40, 30, 200, 150};
    session.selectionChanged(SelectionFromCrop(crop, session.displayGeometry()));
    session.setEffect(2, -90);
    session.setMirror({true, false});
    const RectF selection = session.selection();
    session.close();
    EXPECT_EQ(list.at(0).effects.saturation, -90);

    session.open();
    EXPECT_EQ(session.startText(), "00:00:01.0");
    EXPECT_EQ(session.startLeft(), timeline::MarkerLeft(1000000, session.durationUs()));
    EXPECT_EQ(session.effect(2), -90);
    EXPECT_TRUE(list.at(0).effects.flip); // the item's, stored with its effects
    EXPECT_TRUE(session.mirror().flip);
    EXPECT_FALSE(session.cropPageActive());
    session.chooseCropPage();
    EXPECT_EQ(session.cropEdits(), crop);
    EXPECT_EQ(session.selection(), selection);
    EXPECT_TRUE(list.at(0).crop.cropActive);
    EXPECT_EQ(session.afterPicture().width, crop.width());
    EXPECT_EQ(session.afterPicture().height, crop.height());
}

// The item keeps the crop in frame pixels only: the crop page shows it as the selection on the
// picture's own geometry, whether the picture is shown smaller or larger than it is.
TEST_F(EditSessionTest, StoredFrameCropIsShownAsTheSelection) {
    const struct {
        int width, height;
        CropRect crop;
    } cases[] = {{320, 240, {40, 30, 200, 150}}, {160, 120, {21, 15, 101, 75}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        list.clear();
        addClips({2}, c.width, c.height);
        sources::ItemCrop& stored = list.at(0).crop;
        stored.cropActive = true;
        stored.cropLeft = c.crop.left;
        stored.cropTop = c.crop.top;
        stored.cropRight = c.crop.right;
        stored.cropBottom = c.crop.bottom;
        session.open();
        session.chooseCropPage();
        const DisplayGeometry& g = session.displayGeometry();
        EXPECT_EQ(g.picture(), BeforeGeometry(c.width, c.height).picture());
        EXPECT_EQ(session.selection(), SelectionFromCrop(c.crop, g));
        EXPECT_EQ(session.cropEdits(), c.crop);
        EXPECT_EQ(session.afterPicture().width, c.crop.width());
        EXPECT_EQ(session.afterPicture().height, c.crop.height());
        EXPECT_EQ((CropRect{stored.cropLeft, stored.cropTop, stored.cropRight, stored.cropBottom}), c.crop);

        // A selection dragged to whole control pixels comes back within half a frame pixel of
        // where it was left, and as the same crop.
        const RectF dragged{g.offX + 20.0, g.offY + 10.0, g.maxX - 30.0, g.maxY - 15.0};
        session.selectionChanged(dragged);
        const CropRect draggedCrop = session.cropEdits();
        session.close();
        session.open();
        session.chooseCropPage();
        EXPECT_EQ(session.cropEdits(), draggedCrop);
        const RectF back = session.selection();
        EXPECT_NEAR(back.left, dragged.left, 0.5 / g.scaleX);
        EXPECT_NEAR(back.top, dragged.top, 0.5 / g.scaleY);
        EXPECT_NEAR(back.right, dragged.right, 0.5 / g.scaleX);
        EXPECT_NEAR(back.bottom, dragged.bottom, 0.5 / g.scaleY);
        session.close();
    }
}

// A trim typed into the edits and a crop set with the selection reach the converted file.
TEST_F(EditSessionTest, TrimAndCropConvertAsShown) {
    // Black with a white band at x 160..239.
    const std::string src = dir.file("band.mp4");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=4", "-vf",
                              "drawbox=x=160:y=0:w=80:h=240:c=white:t=fill", "-c:v", "libx264", "-pix_fmt",
                              "yuv420p", src}));
    import({src});
    session.open();
    session.startTextEdited("00:00:01");
    session.endTextEdited("00:00:03");
    session.chooseCropPage();
    session.selectionChanged(SelectionFromCrop({80, 60, 240, 180}, session.displayGeometry()));
    EXPECT_EQ(session.cropEdits(), (CropRect{80, 60, 240, 180}));
    session.close();

    const std::string out = dir.file("out");
    fs::create_directories(out);
    media::EventQueue queue;
    convert::RecordingView runnerView;
    convert::ConversionSession conversion(queue.dispatcher(), list, catalogue, runnerView);
    convert::RunSettings settings;
    settings.panel.outputFolder = out;
    conversion.run(settings);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (conversion.running() && std::chrono::steady_clock::now() < deadline)
        queue.waitAndRun(std::chrono::milliseconds(20));
    ASSERT_FALSE(conversion.running());
    ASSERT_EQ(runnerView.finishedFiles.size(), 1u);
    const std::string file = runnerView.finishedFiles[0];
    EXPECT_NEAR(test::FfprobeDuration(file), 2.0, 0.15);
    EXPECT_EQ(test::Ffprobe(file, "stream=width", "v:0"), "160");
    EXPECT_EQ(test::Ffprobe(file, "stream=height", "v:0"), "120");
    // The band sits where the crop put it: x 80..159 of the 160-pixel row.
    media::Prober prober;
    ASSERT_TRUE(prober.open(file).ok());
    ASSERT_TRUE(prober.decodeNextVideoFrame());
    Image im;
    ASSERT_TRUE(prober.copyPicture(im, 3));
    const uint8_t* row = im.row(60);
    for (int x : {10, 60})
        EXPECT_LT(row[3 * x + 1], 40) << x;
    for (int x : {100, 150})
        EXPECT_GT(row[3 * x + 1], 215) << x;
}

} // namespace
} // namespace clipmoth::edit
