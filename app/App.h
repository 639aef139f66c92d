#pragma once
// The composition root of the program: the settings, the start-up sequence, the run-wide state,
// the source list, the parameter panel's binding and the windows, created in their order and
// wired here. The program's main() only adds the single-instance guard and the event loop.
// Thread: the interface thread.
#include "app/core/Messages.h"
#include "app/core/PanelBinding.h"
#include "app/core/RunState.h"
#include "settings/Settings.h"
#include "app/core/Startup.h"
#include "sources/DVDItem.h"
#include "sources/DVDPlugIn.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clipmoth::options {
class OptionsPart;
}

namespace clipmoth::edit {
class EditSession;
namespace ui {
class EditDialog;
}
} // namespace clipmoth::edit

namespace clipmoth::app {

class WaitWindow;

namespace ui {
class MainWindow;
class AboutBox;
class QtMessages;
class ConvertControls;
class MainWindowPreview;
class MainWindowDvd;
class BusyState;
} // namespace ui

struct AppOptions {
    std::string programFolder;           // ends in "/"
    // Settings and default output folders in the user's places unless the program folder is
    // portable (its own writable Se001.ini); false keeps everything in the program folder.
    bool userPlaces = false;
    Messages* messages = nullptr;        // null: message boxes
    std::optional<StartupChecks> checks; // null: this machine's
    bool splash = true;                  // the splash before the main window
    // The optical drives the DVD source menu offers; null: this machine's (/dev/sr*).
    std::optional<std::vector<std::string>> dvdDrives;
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
    ui::ConvertControls* convertControls() const { return m_convert; }
    WaitWindow* waitWindow() const { return m_wait.get(); }
    options::OptionsPart* optionsPart() const { return m_optionsPart.get(); }
    edit::ui::EditDialog* editDialog() const { return m_edit.get(); }
    edit::EditSession* editSession() const { return m_editSession.get(); }
    sources::SourceList& list() { return m_list; }
    Settings& settings() { return m_settings; }
    RunState& run() { return m_run; }
    const StartupState& startup() const { return m_startup; }
    sources::DVDPlugIn& dvdPlugin() { return m_dvdPlugin; }
    ui::MainWindowDvd* dvd() const { return m_dvd.get(); }
    ui::MainWindowPreview* preview() const { return m_preview.get(); }

private:
    AppOptions m_options;
    Settings m_settings;
    std::unique_ptr<ui::QtMessages> m_ownMessages;
    Messages* m_messages;
    sources::DVDPlugIn m_dvdPlugin; // loaded at start-up, kept for the run
    StartupState m_startup;
    RunState m_run;
    sources::SourceList m_list;
    PanelBinding m_panel{m_list};
    std::unique_ptr<ui::MainWindow> m_window;
    std::unique_ptr<ui::AboutBox> m_about;
    ui::ConvertControls* m_convert = nullptr; // owned by the main window
    std::unique_ptr<WaitWindow> m_wait;
    std::unique_ptr<options::OptionsPart> m_optionsPart;
    std::unique_ptr<ui::MainWindowPreview> m_preview;
    std::unique_ptr<ui::MainWindowDvd> m_dvd;
    // The edit dialog and its logic: made at start-up, alive for the run (the conversion shares
    // its old-film state and follows its mirror switches).
    std::unique_ptr<edit::EditSession> m_editSession;
    std::unique_ptr<edit::ui::EditDialog> m_edit;
    std::unique_ptr<ui::BusyState> m_editBusy;
    void createEditDialog();
};

// Relative names of the command line made absolute against the current folder.
QStringList CommandLineFiles(const QStringList& arguments);

} // namespace clipmoth::app
