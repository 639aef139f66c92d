#pragma once
// What the window tests share: one application for the whole program, a message recorder that
// answers questions, waiting on the event loop, a program folder to start the window from, and a
// fixture with the program started over such a folder.
#include "app/App.h"
#include "app/core/Messages.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "sources/DVDPlugIn.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace clipmoth::app::window_test {

// Never destroyed: Qt's own clean-up at exit would run after the tests' widgets and the devices
// their clicks create are gone. Desktop notices and the file manager never reach a real session
// bus from a test.
inline QApplication& Application() {
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/clipmoth-test-bus", 1);
    static QApplication* app = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv);
    return *app;
}

// Records every box ("caption: text", questions as "caption? text") and gives a fixed answer.
class RecordedMessages : public Messages {
public:
    void show(const std::string& caption, const std::string& text, Kind) override {
        shown.push_back(caption + ": " + text);
    }
    // The box's own text goes to `shown`, its detail to `details`.
    void showDetailed(const std::string& caption, const std::string& text, const std::string& detail,
                      Kind kind) override {
        show(caption, text, kind);
        details.push_back(detail);
    }
    bool askYesNo(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "? " + text);
        return answer;
    }
    std::vector<std::string> shown;
    std::vector<std::string> details; // of the boxes that have one
    bool answer = true;
};

// Questions are answered No: nothing opens a folder or ends the program from a test.
class AnsweredNo : public RecordedMessages {
public:
    AnsweredNo() { answer = false; }
};

// Runs the event loop until `done` or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

enum class DvdPlugin {
    Built,   // the built plugin is copied into the program folder and loaded as the program does
    Assumed, // the start-up check takes it as present; nothing is loaded
};

// A program folder in `dir` with the shipped catalogue and the wait window's bar, and the options
// of a start without the splash.
inline AppOptions ProgramFolderOptions(const test::TempDir& dir, Messages& messages,
                                       DvdPlugin plugin = DvdPlugin::Assumed) {
    namespace fs = std::filesystem;
    const std::string folder = dir.path().string() + "/";
    fs::create_directory(folder + "Data");
    fs::copy_file(test::SourceDir() + "data/format.dat", folder + "format.dat");
    fs::copy_file(test::ProgramDir() + "/Load.gif", folder + "Load.gif");
    fs::copy_file(test::ProgramDir() + "/Data/oldfilm.dat", folder + "Data/oldfilm.dat");
    AppOptions o;
    o.programFolder = folder;
    o.messages = &messages;
    o.splash = false;
    if (plugin == DvdPlugin::Built) {
        fs::copy_file(test::ProgramDir() + "/Data/libdvddec.so", folder + "Data/libdvddec.so");
    } else {
        static sources::DVDPlugIn assumed;
        o.checks = SystemStartupChecks(folder, assumed);
        o.checks->dvdPlugin = [] { return true; };
    }
    return o;
}

// The program over a program folder of its own, as most single window tests start it: start()
// starts it and shows its main window. Recorder: the messages class the test reads.
template <class Recorder = RecordedMessages> struct ShownProgram {
    ShownProgram() : app((Application(), ProgramFolderOptions(dir, messages))) {}
    bool start() {
        if (!app.start()) return false;
        window = app.mainWindow();
        window->show();
        return true;
    }
    test::TempDir dir;
    Recorder messages;
    App app;
    ui::MainWindow* window = nullptr;
};

// The program started over a program folder of its own, its sound off, converting into a folder
// of its own; the suite's clips are made once, in `media`. Base: ::testing::Test or a
// ::testing::TestWithParam.
template <class Base = ::testing::Test> class StartedWindow : public Base {
protected:
    struct Clip {
        const char* name;
        double seconds;
        int width;
        int height;
    };
    // From a suite's SetUpTestSuite.
    static void makeClips(std::initializer_list<Clip> clips) {
        Application();
        media = std::make_unique<test::TempDir>();
        for (const Clip& c : clips)
            ASSERT_TRUE(test::MakeClip(media->file(c.name), c.seconds, c.width, c.height)) << c.name;
    }
    static void TearDownTestSuite() { media.reset(); }

    // From SetUp, under ASSERT_NO_FATAL_FAILURE. Shown: the window is shown and active.
    void startWindow(bool shown) {
        app = std::make_unique<App>(ProgramFolderOptions(dir, messages));
        ASSERT_TRUE(app->start());
        app->settings().setSound(false);
        window = app->mainWindow();
        window->outputFolder()->setFolder(QString::fromStdString(out.path().string() + "/"));
        if (!shown) return;
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Imports the clips of `media` and waits until the import has ended.
    void importClips(std::initializer_list<const char*> clips) {
        QStringList paths;
        for (const char* c : clips)
            paths << QString::fromStdString(media->file(c));
        ASSERT_TRUE(window->importPaths(paths));
        ASSERT_TRUE(WaitFor([&] { return !window->importing(); }));
    }

    static inline std::unique_ptr<test::TempDir> media;
    test::TempDir dir;
    test::TempDir out;
    AnsweredNo messages;
    std::unique_ptr<App> app;
    ui::MainWindow* window = nullptr;
};

} // namespace clipmoth::app::window_test
