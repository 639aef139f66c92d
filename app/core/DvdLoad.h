#pragma once
// The DVD side of the main window, without widgets: the source menu (the optical drives, a
// folder, an ISO image), the DVD button's import with its question, load-mode dialog, busy state
// and progress dialog, the window state it leaves, and the subtitle, audio and deinterlace
// choices of the current item with the preview's re-open. The window implements DvdView, shows
// what it is told and forwards the person's actions here; every dialog goes through DvdView or
// Messages, so tests answer them.
//
// Use:
//   DvdLoad dvd({settings, catalogue, list, run, panel, messages, plugin});
//   dvd.setView(&view);
//   dvd.buildSourceMenu(sources::ListDVDDrives());   // start-up: the first drive is the source
//   dvd.load();                                       // DVD_ButtonClick
//
// Thread: the interface thread. With a dispatcher (setDispatcher) the disc is read and probed on
// a worker (sources::AsyncDvdImport) and load() returns at once; the window stays live and the
// progress dialog's cancel arrives as an ordinary event. Without one the import runs inside
// load() (the tests of this class).
#include "app/core/Messages.h"
#include "app/core/PanelBinding.h"
#include "app/core/RunState.h"
#include "settings/Settings.h"
#include "profiles/Format.h"
#include "common/Dispatcher.h"
#include "sources/AsyncDvdImport.h"
#include "sources/DVDImport.h"
#include "sources/DVDItem.h"
#include "sources/DVDPlugIn.h"
#include "sources/TrackSelection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clipmoth::app {

// The load-mode dialog's answer when it is confirmed with Ok_button.
struct LoadModeAnswer {
    bool allTitles = true;      // RadioButton2 "All Movies" checked
    bool dontShowAgain = false; // CheckBox1 "Don't Show it Again"
};

class DvdView {
public:
    virtual ~DvdView() = default;
    // The load-mode dialog, modal and centred, "All Movies" checked when allTitles. Nothing when
    // it was closed with sys_max.
    virtual std::optional<LoadModeAnswer> askLoadMode(bool allTitles) = 0;
    // "Select DVD Folder": the folder browser, on start when not empty; false when cancelled.
    virtual bool askFolder(const std::string& start, std::string& chosen) = 0;
    // "Select ISO File": the open dialog for an existing file; false when cancelled.
    virtual bool askIsoFile(std::string& chosen) = 0;
    // The busy state: hourglass, controls disabled, the wait window shown; leaving restores all.
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;
    // The wait window closed while still busy (the load-mode dialog and the progress follow).
    virtual void hideWait() = 0;
    // The progress dialog, on top and centred, with its bar's maximum; the normal cursor meanwhile.
    virtual void showProgress(int maximum) = 0;
    virtual void setProgress(int position, const std::string& text) = 0;
    virtual void closeProgress() = 0;
    // The list holds titles now, the first current: the ready look (the empty-list picture
    // hidden, the list buttons and the parameter panel on, Play shown with the first title's
    // length, the preview closed, the list repainted).
    virtual void showListReady() = 0;
    // The list is empty after all (titles counted but none readable): the empty look.
    virtual void showListEmpty() = 0;
    // The track lists' entries and selections; enabled: the subtitle list is usable (the list
    // holds items). Shown while TrackListFilling is set.
    virtual void showTrackLists(const sources::TrackLists& lists, bool enabled) = 0;
};

struct DvdContext {
    Settings& settings;
    profiles::Catalogue& catalogue;
    sources::SourceList& list;
    RunState& run;
    PanelBinding& panel;
    Messages& messages;
    sources::DvdTitleLibrary& library;
};

class DvdLoad {
public:
    explicit DvdLoad(DvdContext context);
    ~DvdLoad();

    // Posts calls to this object's thread: from then on load() reads the disc on a worker.
    void setDispatcher(Dispatcher dispatcher);

    void setView(DvdView* view) { m_view = view; }
    // Probes each title of an import; empty: sources::ProbeTitle. With a dispatcher it runs on the
    // import's worker thread.
    void setProber(sources::TitleProber prober) { m_prober = std::move(prober); }
    // Re-opens the preview with the current item's new choice, continuing from where it was
    // (the preview part's re-open); called after a subtitle or audio change in DVD mode while the
    // preview is open.
    std::function<void()> reopenPreview;
    // The current item's choice was stored (any track change that was not ignored), before a
    // re-open: the preview takes the new locators for its next Play.
    std::function<void()> choiceChanged;

    // ---- the source menu ----
    // BuildDVDSourceMenu: the drives offered under "Select DVD Device"; the first becomes the DVD
    // source (none: the source is empty). Returns the first drive or "".
    std::string buildSourceMenu(std::vector<std::string> drives);
    const std::vector<std::string>& drives() const { return m_drives; }
    void chooseDrive(const std::string& drive);
    void chooseFolder();  // "Select DVD Folder"
    void chooseIsoFile(); // "Select ISO File"
    const std::string& source() const { return m_ctx.run.dvdSourcePath; }
    const std::string& lastFolder() const { return m_lastFolder; }

    // ---- the DVD button ----
    // The import of the DVD source's titles. False when nothing changed (the answer No, an import
    // already running, or no titles: the message has been shown). With a dispatcher: true when
    // the import started; the window's state follows when it ends (loading() false again), and
    // no titles show their message then.
    bool load();
    bool loading() const { return m_async && m_async->running(); }
    // Called after every import that ran to its end (whether it found titles or not).
    std::function<void()> loadFinished;
    // The progress dialog's Ok_button and sys_max: the import stops after the title in hand.
    void cancelLoad();
    bool loadCancelled() const { return m_cancelled; }
    const sources::DvdImportResult& lastImport() const { return m_lastImport; }

    // ---- the track lists ----
    // Fills the subtitle, audio and deinterlace controls for the current item (DVD or file mode)
    // with TrackListFilling set; restore: the item's stored choice (on item selection) rather
    // than the first streams (after an import).
    void fillTrackLists(bool restore);
    // A row became current: its locator and its stored choice in the track lists.
    void currentItemChosen();
    void subtitleChanged(int position);  // Subtitle_itemChange
    void audioChanged(int position);     // audiochannels_itemChange
    void deinterlaceClicked(bool check); // Deinterlace_checkClick

    // The current item's locator from FromChapter 1 (empty outside DVD mode or without an item).
    std::string currentItemLocator();

private:
    sources::TrackContext trackContext() const;
    void afterTrackChange(sources::TrackChange change);
    bool chooseMode(int count);
    bool finishLoad(const sources::DvdImportResult& result);

    DvdContext m_ctx;
    DvdView* m_view = nullptr;
    sources::TitleProber m_prober;
    std::vector<std::string> m_drives;
    std::string m_lastFolder;
    bool m_cancelled = false;
    bool m_progressShown = false;
    std::unique_ptr<sources::AsyncDvdImport> m_async;
    sources::DvdImportResult m_lastImport;
};

} // namespace clipmoth::app
