#pragma once
// The composition root of the program: the settings, the start-up sequence, the run-wide state,
// the source list, the parameter panel's binding and the windows, created in their order and
// wired here. The program's main() only adds the single-instance guard and the event loop.
// Thread: the interface thread.
#include "app/core/Messages.h"
#include "app/core/PanelBinding.h"
#include "app/core/RunState.h"
#include "app/core/Settings.h"
#include "app/core/Startup.h"
#include "sources/DVDItem.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace clipmoth::app {

namespace ui {
class MainWindow;
class AboutBox;
class QtMessages;
} // namespace ui

struct AppOptions {
    std::string programFolder;           // ends in "/"
    Messages* messages = nullptr;        // null: message boxes
    std::optional<StartupChecks> checks; // null: this machine's
    bool splash = true;                  // the splash before the main window
};

class App {
public:
    explicit App(AppOptions options);
    ~App();

    // The start-up sequence and the windows. After a failure its message has been shown and
    // no window exists: the program ends.
    bool start();
    // Shows the main window (after the splash) and then adds the files it was started with.
    void show(const QStringList& files);
    // A second copy asked: the window comes to the front and takes the files.
    void handOver(const QStringList& files);

    ui::MainWindow* mainWindow() const { return m_window.get(); }
    sources::SourceList& list() { return m_list; }
    Settings& settings() { return m_settings; }
    RunState& run() { return m_run; }
    const StartupState& startup() const { return m_startup; }

private:
    AppOptions m_options;
    Settings m_settings;
    std::unique_ptr<ui::QtMessages> m_ownMessages;
    Messages* m_messages;
    StartupState m_startup;
    RunState m_run;
    sources::SourceList m_list;
    PanelBinding m_panel{m_list};
    std::unique_ptr<ui::MainWindow> m_window;
    std::unique_ptr<ui::AboutBox> m_about;
};

// Relative names of the command line made absolute against the current folder.
QStringList CommandLineFiles(const QStringList& arguments);

} // namespace clipmoth::app
