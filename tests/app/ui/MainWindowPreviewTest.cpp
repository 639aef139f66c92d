// The preview on the main window: the panel on its place, following the current item, closed by
// the list's changes, and the run's player-stopped flag.
#include "app/App.h"
#include "app/ui/MainLayout.h"
#include "app/ui/MainWindow.h"
#include "media/Player.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

bool until(const std::function<bool()>& done) {
    return window_test::WaitFor(done, 20000);
}

TEST(MainWindowPreview, FollowsTheCurrentItemAndClosesWithTheList) {
    window_test::Application();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), 2.0, 320, 240));
    ASSERT_TRUE(test::MakeClip(media.file("b.mkv"), 3.0, 640, 360));
    window_test::ShownProgram<> program;
    ASSERT_TRUE(program.start());
    App& app = program.app;
    auto& messages = program.messages;
    ui::MainWindow* window = program.window;

    QWidget* display = window->findChild<QWidget*>("Display");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(QRect(display->mapTo(window, QPoint(0, 0)), display->size()), ui::layout::kDisplay);
    auto* length = window->findChild<QLabel*>("Label7");
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(app.run().playerStopped);

    ASSERT_TRUE(window->importPaths(
        {QString::fromStdString(media.file("a.mp4")), QString::fromStdString(media.file("b.mkv"))}));
    ASSERT_TRUE(until([&] { return length->text() == "00:00:02"; }));

    QWidget* play = window->findChild<QWidget*>("Play_Button");
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(until([&] {
        return !app.run().playerStopped && window->findChild<QWidget*>("Pause_Button")->isVisible();
    }));
    EXPECT_TRUE(window->findChild<QWidget*>("snap_button")->isEnabled());

    // Another row becomes current: the player closes and the length follows.
    app.list().setCurrentIndex(1);
    QMetaObject::invokeMethod(window, "currentItemChosen");
    ASSERT_TRUE(until([&] { return app.run().playerStopped; }));
    EXPECT_EQ(length->text(), "00:00:03");
    EXPECT_TRUE(play->isVisible());

    // Played again, then the list cleared: closed, back to nothing.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !app.run().playerStopped; }));
    window->clearList();
    ASSERT_TRUE(until([&] { return app.run().playerStopped; }));
    EXPECT_EQ(length->text(), "00:00:00");
    EXPECT_FALSE(window->findChild<QWidget*>("Stop_Button")->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace clipmoth::app
