// The preview panel under the offscreen platform: its controls and names, and a clip played,
// paused, muted and snapped through it with the real player.
#include "preview/ui/PreviewPanel.h"
#include "media/Player.h"
#include "tests/preview/MemorySettings.h"
#include "tests/support/EventLoopProbe.h"
#include "tests/support/SlowSource.h"
#include "tests/support/TestMedia.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace clipmoth::test {
namespace {

using namespace clipmoth::preview;

QApplication& application() {
    static int argc = 1;
    static char name[] = "test_preview";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the devices the test's clicks create are freed at exit in an order that
    // a destroyed application does not survive.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the player's events on the Qt event loop, as the program does.
Dispatcher qtDispatcher() {
    return [](std::function<void()> call) {
        QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
    };
}

template <typename Pred> bool spinUntil(Pred pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

struct PanelFixture {
    TempDir programDir;
    std::string clip;
    MemorySettings settings{programDir.path().string() + "/"};
    media::Player player{(application(), qtDispatcher())};
    std::vector<std::pair<std::string, PictureKind>> saved;
    PreviewController controller{player, settings,
                                 [this](const std::string& path, const Image& pic, PictureKind k) {
                                     saved.emplace_back(path, k);
                                     return pic.empty() ? Result<void>(makeError("empty")) : Result<void>();
                                 }};
    PreviewPanel panel{controller};

    PanelFixture() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        clip = programDir.file("clip.mp4");
        EXPECT_TRUE(
            MakeClip(clip, 2, 320, 240, 25, true,
                     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
        panel.show();
        PreviewItem item;
        item.index = 0;
        item.locators = {clip};
        item.lengthUs = 2000000;
        item.lengthText = "00:00:02";
        controller.setCurrentItem(item);
    }
    template <typename T = QWidget> T* find(const char* name) { return panel.findChild<T*>(name); }
};

TEST(PreviewPanelTest, EveryControlHasItsNameAndAnAccessibleName) {
    PanelFixture f;
    for (const char* name : {"Display", "Play_Button", "Pause_Button", "Stop_Button", "bsSkinTrackBar1",
                             "Gauge1", "Label8", "Label9", "Label7", "Mute_button", "SOUND_button",
                             "bsSkinTrackBar2", "Gauge2", "snap_button", "snot_button"}) {
        QWidget* w = f.find(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
    }
    auto* position = f.find<QSlider>("bsSkinTrackBar1");
    EXPECT_EQ(position->maximum(), kPositionMax);
    EXPECT_FALSE(position->isEnabled());
    auto* volume = f.find<QSlider>("bsSkinTrackBar2");
    EXPECT_EQ(volume->maximum(), kVolumeMax);
    EXPECT_EQ(volume->value(), kVolumeInitial);
    EXPECT_EQ(f.find<QLabel>("Label8")->text(), "00:00:00");
    EXPECT_EQ(f.find<QLabel>("Label9")->text(), "/");
    EXPECT_EQ(f.find<QLabel>("Label7")->text(), "00:00:02");
    EXPECT_EQ(f.find("Display")->size(), QSize(290, 166));
    EXPECT_TRUE(f.find("Play_Button")->isVisible());
    EXPECT_FALSE(f.find("Pause_Button")->isVisible());
    EXPECT_FALSE(f.find("Stop_Button")->isEnabled());
    EXPECT_FALSE(f.find("snap_button")->isEnabled());
    auto* menu = f.panel.findChild<QMenu*>("snap_menu");
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->objectName() + "=" + a->text();
    EXPECT_EQ(entries, QStringList({"Jpeg1=JPEG", "Bmp1=BMP", "Selectoutputfolder1=Select output folder",
                                    "Openoutputfolder1=Open output folder"}));
}

TEST(PreviewPanelTest, PlayPauseMuteAndSnapshotThroughThePanel) {
    PanelFixture f;
    QTest::mouseClick(f.find("Play_Button"), Qt::LeftButton);
    auto* display = f.panel.findChild<PreviewDisplay*>("Display");
    ASSERT_TRUE(spinUntil([&] { return display->picture() && f.player.currentPosition() > 300000; }));
    EXPECT_TRUE(f.find("Pause_Button")->isVisible());
    EXPECT_FALSE(f.find("Play_Button")->isVisible());
    EXPECT_TRUE(f.find("bsSkinTrackBar1")->isEnabled());
    EXPECT_TRUE(f.find("snap_button")->isEnabled());
    // 4:3 into the 290x166 display, black at the sides.
    EXPECT_EQ(display->picture()->image.width,
              static_cast<int>(std::lround(166 * 4.0 / 3 * display->devicePixelRatioF())));
    const QImage shot = display->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 83), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(145, 83), QColor(Qt::black));

    // Keys: Space pauses, M mutes.
    f.panel.setFocus();
    QTest::keyClick(&f.panel, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return f.find("Play_Button")->isVisible(); }));
    EXPECT_TRUE(f.player.paused());
    QTest::keyClick(&f.panel, Qt::Key_M);
    EXPECT_TRUE(f.find("Mute_button")->isVisible());
    EXPECT_FALSE(f.find("bsSkinTrackBar2")->isEnabled());
    EXPECT_TRUE(f.player.mute());
    QTest::mouseClick(f.find("Mute_button"), Qt::LeftButton);
    EXPECT_TRUE(f.find("SOUND_button")->isVisible());
    EXPECT_FALSE(f.player.mute());

    // The volume bar jumps to a click.
    auto* volume = f.find<QSlider>("bsSkinTrackBar2");
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() - 3, volume->height() / 2));
    EXPECT_GT(volume->value(), 110);
    EXPECT_EQ(f.find("Gauge2")->width(), static_cast<int>(std::lround(volume->value() * kVolumeGaugeScale)));
    EXPECT_EQ(f.player.audioVolume(), volume->value());

    // Snapshot with the dialog answered: BMP filter chosen.
    std::string shownName;
    PreviewPanelHooks hooks;
    hooks.saveDialog = [&](const std::string&, const std::string& name, int, SnapshotChoice& c) {
        shownName = name;
        c = {f.programDir.file("still"), kBmpFilter};
        return true;
    };
    f.panel.setHooks(hooks);
    QTest::mouseClick(f.find("snap_button"), Qt::LeftButton);
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_EQ(f.saved[0].first, f.programDir.file("still.bmp"));
    EXPECT_EQ(f.saved[0].second, PictureKind::Bmp);
    EXPECT_EQ(shownName.rfind("Title1(", 0), 0u);

    // Stop: the display goes black, the bar back to 0 and disabled.
    QTest::mouseClick(f.find("Stop_Button"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !f.find("bsSkinTrackBar1")->isEnabled(); }));
    EXPECT_EQ(display->picture(), nullptr);
    EXPECT_EQ(f.find<QSlider>("bsSkinTrackBar1")->value(), 0);
    EXPECT_EQ(f.find("Gauge1")->width(), 0);
}

// A drag of the position bar sends a seek per step; the window never waits for their pictures,
// the steps coalesce and the place under the mouse wins, while playing and while paused.
TEST(PreviewPanelTest, DraggingThePositionBarNeverHoldsTheWindow) {
    PanelFixture f;
    auto* bar = f.find<QSlider>("bsSkinTrackBar1");
    auto* display = f.panel.findChild<PreviewDisplay*>("Display");
    QTest::mouseClick(f.find("Play_Button"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return display->picture() && f.player.currentPosition() > 200000; }));
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        if (paused) {
            QTest::mouseClick(f.find("Pause_Button"), Qt::LeftButton);
            ASSERT_TRUE(spinUntil([&] { return f.player.paused(); }));
        }
        // Forward then back, one step every 5 ms, ending at a third of the clip.
        std::vector<int> steps;
        for (int v = 20; v <= 260; v += 8)
            steps.push_back(v);
        for (int v = 260; v >= kPositionMax / 3; v -= 8)
            steps.push_back(v);
        const int last = steps.back();
        size_t next = 0;
        QTimer drag;
        drag.setInterval(5);
        QObject::connect(&drag, &QTimer::timeout, [&] {
            if (next < steps.size()) bar->setValue(steps[next++]);
        });
        test::EventLoopProbe probe;
        bar->setSliderDown(true);
        drag.start();
        ASSERT_TRUE(spinUntil([&] { return next == steps.size(); }));
        drag.stop();
        bar->setSliderDown(false); // the release
        const int64_t target = 2000000LL * last / kPositionMax;
        ASSERT_TRUE(spinUntil([&] { return std::llabs(f.player.currentPosition() - target) < 150000; }, 5000))
            << "at " << f.player.currentPosition() << " for " << target;
        const qint64 gap = probe.longestGapMs();
        std::cout << "longest event-loop gap during a seek drag: " << gap << " ms\n";
        EXPECT_LT(gap, test::EventLoopProbe::kLimitMs);
        EXPECT_EQ(f.player.paused(), paused);
        ASSERT_NE(display->picture(), nullptr);
    }
}

// Play on a source slow to probe (its first bytes come 400 ms after it is opened, as from a disc
// spinning up): the player probes it on its own thread, the window answers all the while, and
// the source plays once probed.
TEST(PreviewPanelTest, OpeningASlowSourceNeverHoldsTheWindow) {
    using namespace std::chrono_literals;
    PanelFixture f;
    const std::string ts = f.programDir.file("clip.ts");
    ASSERT_TRUE(MakeClip(ts, 2, 320, 240, 25, true,
                         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}));
    SlowSource slow(f.programDir.file("slow.ts"), ts, 400ms);
    PreviewItem item;
    item.index = 0;
    item.locators = {slow.path()};
    item.lengthUs = 2000000;
    item.lengthText = "00:00:02";
    f.controller.setCurrentItem(item);
    auto* display = f.panel.findChild<PreviewDisplay*>("Display");
    test::EventLoopProbe probe;
    QElapsedTimer opening;
    // The loop is timed from the click to the player's answer, which ends the busy state: the
    // cost of the wait cursor and of the playing after the answer is the same with any open (the
    // drag test times the playing).
    int busy = 0;
    qint64 openMs = -1, gap = -1;
    PreviewPanelHooks hooks;
    hooks.enterBusy = [&] { ++busy; };
    hooks.leaveBusy = [&] {
        --busy;
        openMs = opening.elapsed();
        gap = probe.longestGapMs();
    };
    f.panel.setHooks(hooks);
    opening.start();
    QTest::mouseClick(f.find("Play_Button"), Qt::LeftButton);
    EXPECT_EQ(busy, 1);
    ASSERT_TRUE(spinUntil([&] { return !f.controller.opening(); }));
    EXPECT_EQ(busy, 0);
    std::cout << "open took " << openMs << " ms; longest event-loop gap meanwhile: " << gap << " ms\n";
    EXPECT_GE(openMs, 400) << "the source was not slow to open";
    EXPECT_LT(gap, test::EventLoopProbe::kLimitMs);
    ASSERT_TRUE(spinUntil([&] { return display->picture() != nullptr; }));
    EXPECT_TRUE(f.player.isOpen());
    EXPECT_TRUE(f.find("Pause_Button")->isVisible());
}

} // namespace
} // namespace clipmoth::test
