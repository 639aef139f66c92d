#pragma once
// TForm1, the main window: a borderless, rounded window drawn from our look, moved by its
// background, collapsed (877 x 516) or expanded (877 x 680) to show the parameter panel. It hosts
// the source list, the output folder box and the parameter panel; the parts that later issues
// add (profile chooser, convert and cancel, preview, edit dialog, options, DVD) put their
// widgets at their places in MainLayout.h and wire themselves through the accessors and signals
// below. Files: MainWindow.cpp (frame, buttons, menus), MainWindowSources.cpp (adding, removing
// and the list's two looks), MainWindowChooser.cpp (the profile chooser), BusyState.cpp.
// Thread: the interface thread.
#include "app/core/Messages.h"
#include "app/core/PanelBinding.h"
#include "app/core/RunState.h"
#include "app/ui/BusyState.h"
#include "controls/WindowScroll.h"
#include "profiles/Chooser.h"
#include "profiles/Format.h"
#include "settings/Settings.h"
#include "sources/AsyncImport.h"
#include "sources/DVDItem.h"

#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

namespace clipmoth::controls {
class TZebButton;
class TZebImage;
} // namespace clipmoth::controls

namespace clipmoth::profiles::ui {
class ProfileBar;
class ProfileMenu;
} // namespace clipmoth::profiles::ui

namespace clipmoth::app::ui {

class SourceListView;
class OutputFolderBox;
class ParameterPanel;
class AboutBox;

// What the window works on; owned by the composition root and alive for the run.
struct MainWindowContext {
    Settings& settings;
    profiles::Catalogue& catalogue;
    sources::SourceList& list;
    RunState& run;
    PanelBinding& panel;
    Messages& messages;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The bars that scroll the window's content on a screen too small for it.
    static constexpr int kScrollBarThickness = controls::WindowScroll::kThickness;

    explicit MainWindow(MainWindowContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- for the parts that plug in ----
    controls::TZebButton* button(const QString& objectName) const;
    SourceListView* listView() const { return m_listView; }
    OutputFolderBox* outputFolder() const { return m_folder; }
    ParameterPanel* parameterPanel() const { return m_panel; }
    BusyState& busy() { return m_busy; }
    // The profile chooser: its bar (profile_bar), its panel (PRO_MENU) and its core.
    profiles::ProfileChooser& chooser() { return *m_chooser; }
    profiles::ui::ProfileBar* profileBar() const { return m_profileBar; }
    profiles::ui::ProfileMenu* profileMenu() const { return m_profileMenu; }
    // Closes the chooser panel, as a starting batch does.
    void closeProfileMenu();
    QMenu* infoMenu() const { return m_infoMenu; }
    // A window-wide shortcut that presses the button, shown in its tooltip. It is live only
    // while the button is shown and enabled, so the key stays free for others meanwhile.
    void bindShortcut(controls::TZebButton* button, const QKeySequence& keys);
    bool expanded() const;

    // The about box shown by "About".
    void setAboutBox(AboutBox* box) { m_about = box; }
    // Asked before the window closes; false keeps it open (jobs still running and the person
    // said No).
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    // Tab goes through the controls as the eye reads them: the tool band, the list, the output
    // band, convert, the fold button, the panel, the window buttons. Called once every part has
    // added its controls.
    void arrangeTabOrder();

    // ---- actions ----
    void toggleExpanded(); // ZebButton5Click
    // Fits the window into its screen's available area (see controls/WindowFit.h): the
    // designed size when it fits, else cut with scroll bars. Shows call it, and centre it.
    void fitToScreen();
    // How far the content is scrolled when the window is cut to a small screen.
    QPoint contentOffset() const;
    // Scrolls the content so that a control lies in view.
    void scrollIntoView(QWidget* control);
    // A part of the window, in window coordinates.
    void scrollIntoView(const QRect& part);
    void addVideos(); // ADD_videoClick: the file dialog, then the import
    // Files given by path (a drop, the command line, a second copy): asks before DVD titles are
    // replaced, then imports. While busy or converting they wait until the window is free.
    bool addFiles(const QStringList& paths);
    // The import proper (folders give their files), probing off the interface thread under the
    // busy state; importFinished follows. True when it started.
    bool importPaths(const QStringList& paths);
    bool importing() const { return m_import.running(); }
    void deleteCurrent(); // Delete1Click
    void clearList();     // Clear_buttonClick, Clear1Click
    void bringToFront();  // a second copy asked for the window
    // While a conversion runs the list only displays and nothing may add or remove items.
    void setConverting(bool on);
    bool converting() const { return m_converting; }
    // The list's two looks: ready after an import that left items (the first current), and
    // empty. The DVD import calls them too.
    void makeListReady();
    void showEmptyLook();

signals:
    void currentItemChosen(); // a row became current: the preview and track lists follow
    void listMadeReady();     // after an import left items: RUN_Button and the track lists
    void listEmptied();       // the empty look: RUN_Button off, the preview closed
    void runEnabled();        // a mark or a parameter changed: RUN_Button is enabled
    void closePreview();      // before items are removed
    void editRequested();     // Edit_button or the list menu's "Edit"
    void firstShown();        // the first show: the automatic update trigger
    void importFinished();    // an import has appended its last file

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    controls::TZebButton* addButton(const char* name, const QString& accessible, const QString& tip,
                                    QPoint at);
    void buildFaces();
    void buildButtons();
    void buildInfoMenu();
    void buildShortcuts();
    void buildChooser(); // MainWindowChooser.cpp
    void destroyChooser();
    void repaintPictures(); // at the screen's pixel ratio
    void centreOnScreen();
    QPoint fitWindow(); // fits, shapes, and returns the place that centres the window
    void showFace(bool expanded);
    void chooseCurrent(); // a row became current
    void setListButtonsEnabled(bool on);

    MainWindowContext m_ctx;
    controls::TZebImage* m_duan = nullptr; // MAIN_DUAN, the collapsed face
    controls::TZebImage* m_back = nullptr; // MAIN_BACK, the expanded face
    controls::TZebImage* m_logo = nullptr; // LOGO_panel
    SourceListView* m_listView = nullptr;
    OutputFolderBox* m_folder = nullptr;
    ParameterPanel* m_panel = nullptr;
    QMenu* m_infoMenu = nullptr;
    AboutBox* m_about = nullptr;
    BusyState m_busy;
    std::unique_ptr<profiles::SettingsChoiceStore<Settings>> m_choiceStore;
    std::unique_ptr<profiles::ProfileChooser> m_chooser;
    profiles::ui::ProfileBar* m_profileBar = nullptr;
    profiles::ui::ProfileMenu* m_profileMenu = nullptr;
    bool m_converting = false;
    std::function<bool()> m_closeGuard;
    controls::WindowScroll* m_windowScroll = nullptr; // WindowScrollV and WindowScrollH
    QStringList m_pending;                            // files handed over while busy
    QString m_lastSourceFolder;                       // where the last added files came from
    sources::AsyncImport m_import;
};

} // namespace clipmoth::app::ui
