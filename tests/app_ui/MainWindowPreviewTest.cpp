// The preview on the main window: the panel on its place, following the current item, closed by
// the list's changes, and the run's player-stopped flag.
#include "app/App.h"
#include "sources/DVDPlugIn.h"
#include "app/ui/MainLayout.h"
#include "app/ui/MainWindow.h"
#include "media/Player.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

QApplication& PreviewApplication() {
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the devices the test's clicks create are freed at exit in an order that
    // a destroyed application does not survive.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class QuietMessages : public Messages {
public:
    void show(const std::string& caption, const std::string& text, Kind) override {
        shown.push_back(caption + ": " + text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    std::vector<std::string> shown;
};

bool Until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

TEST(MainWindowPreview, FollowsTheCurrentItemAndClosesWithTheList) {
    PreviewApplication();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), 2.0, 320, 240));
    ASSERT_TRUE(test::MakeClip(media.file("b.mkv"), 3.0, 640, 360));
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    fs::create_directory(folder + "Data");
    fs::copy_file(test::SourceDir() + "data/format.dat", folder + "format.dat");
    fs::copy_file(test::ProgramDir() + "/Load.gif", folder + "Load.gif"); // the wait window's bar
    QuietMessages messages;
    AppOptions o;
    o.programFolder = folder;
    o.messages = &messages;
    static sources::DVDPlugIn plugin; // the tests take the plugin as present
    o.checks = SystemStartupChecks(folder, plugin);
    o.checks->dvdPlugin = [] { return true; };
    o.splash = false;
    App app(o);
    ASSERT_TRUE(app.start());
    ui::MainWindow* window = app.mainWindow();
    window->show();

    QWidget* display = window->findChild<QWidget*>("Display");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(QRect(display->mapTo(window, QPoint(0, 0)), display->size()), ui::layout::kDisplay);
    auto* length = window->findChild<QLabel*>("Label7");
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(app.run().playerStopped);

    ASSERT_TRUE(window->importPaths(
        {QString::fromStdString(media.file("a.mp4")), QString::fromStdString(media.file("b.mkv"))}));
    ASSERT_TRUE(Until([&] { return length->text() == "00:00:02"; }));

    QWidget* play = window->findChild<QWidget*>("Play_Button");
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(Until([&] {
        return !app.run().playerStopped && window->findChild<QWidget*>("Pause_Button")->isVisible();
    }));
    EXPECT_TRUE(window->findChild<QWidget*>("snap_button")->isEnabled());

    // Another row becomes current: the player closes and the length follows.
    app.list().setCurrentIndex(1);
    QMetaObject::invokeMethod(window, "currentItemChosen");
    ASSERT_TRUE(Until([&] { return app.run().playerStopped; }));
    EXPECT_EQ(length->text(), "00:00:03");
    EXPECT_TRUE(play->isVisible());

    // Played again, then the list cleared: closed, back to nothing.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(Until([&] { return !app.run().playerStopped; }));
    window->clearList();
    ASSERT_TRUE(Until([&] { return app.run().playerStopped; }));
    EXPECT_EQ(length->text(), "00:00:00");
    EXPECT_FALSE(window->findChild<QWidget*>("Stop_Button")->isEnabled());
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace clipmoth::app
