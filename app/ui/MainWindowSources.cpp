// The main window's side of the source list: adding files (dialog, drop, command line, a second
// copy), removing them, and the two looks of the list (ready and empty).
#include "app/core/SourceIntake.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "app/ui/ParameterPanel.h"
#include "app/ui/SourceListView.h"
#include "controls/ImageButton.h"
#include "controls/ImageControl.h"
#include "sources/FileImport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace clipmoth::app::ui {

namespace {

// The open dialog's filters: the caption shown, then the patterns.
const struct {
    // The dialog shows just this part, as HideNameFilterDetails hides the bracketed patterns; that
    // is why the captions repeat the patterns.
    const char* caption;
    // Separated by semicolons here; addVideos turns them into the spaces Qt expects, giving "AVI
    // *.avi;*.avm;*.avs (*.avi *.avm *.avs)" for the first entry.
    const char* patterns;
} kFilters[] = {
    {"AVI *.avi;*.avm;*.avs", "*.avi;*.avm;*.avs"},
    {"MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT", "*.mpg;*.mpeg;*.m1v;*.mp2;*.DAT"},
    {"Windows Media *.wmv;*.wm;*.asf", "*.wmv;*.wm;*.asf"},
    {"DVD *.vob", "*.vob"},
    {"MicroSoft TV *.dvr-ms", "*.dvr-ms"},
    {"RealMedia *.rm;*.rmvb", "*.rm;*.rmvb"},
    {"Flash Video *.flv;*.swf", "*.flv;*.swf"},
    {"QuickTime *.mov", "*.mov"},
    {"Other Video Files *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts",
     "*.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts"},
    {"All Supported Video Files  "
     "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*"
     ".RMVB;*."
     "TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS",
     "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*"
     ".RMVB;*."
     "TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS"},
    {"All Files *.*", "*"},
};

// Asked by addVideos and addFiles when an import would replace DVD titles; a "no" ends the add
// before anything is imported.
constexpr const char* kReplaceDvdQuestion =
    "If you want load video, you must remove current DVD title.\rAre you sure remove current DVD title?";

// Gives the local paths in a drag or drop. Links to remote places are passed over, so a drop of
// one file and one web link yields one path; null data or data without URLs yields an empty list.
QStringList localFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    return files;
}

} // namespace

void MainWindow::addVideos() {
    if (m_busy.active() || m_converting) return;
    if (sources::ImportReplacesDvdTitles(m_ctx.list) && !m_ctx.messages.askYesNo("Tip", kReplaceDvdQuestion))
        return;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QFileDialog dialog(this, tr("Add video"),
                       QString::fromStdString(AddDialogFolder(m_lastSourceFolder.toStdString(), videos.toStdString(),
                                                              QDir::homePath().toStdString())));
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters;
    for (const auto& f : kFilters)
        filters << QStringLiteral("%1 (%2)").arg(
            QString::fromLatin1(f.caption),
            QString::fromLatin1(f.patterns).replace(QLatin1Char(';'), QLatin1Char(' ')));
    dialog.setNameFilters(filters);
    // The preselected filter is taken by position, so the "All Files" entry must stay last in
    // kFilters.
    dialog.selectNameFilter(filters.last());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    importPaths(dialog.selectedFiles());
}

// Entry for paths that arrive without the dialog. False means that no import started now: the list
// was empty, the person declined, nothing usable was found, or the paths were put in m_pending
// because the window is busy or converting. m_pending is taken up when an import finishes or a
// conversion ends.
bool MainWindow::addFiles(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    if (m_busy.active() || m_converting) {
        m_pending << paths;
        return false;
    }
    if (sources::ImportReplacesDvdTitles(m_ctx.list) && !m_ctx.messages.askYesNo("Tip", kReplaceDvdQuestion))
        return false;
    return importPaths(paths);
}

// Starts an import and returns at once; the rest happens in the completion callback. It checks the
// busy state again because addVideos, the callback and setConverting call it directly, and a
// running import also sends the paths to m_pending.
bool MainWindow::importPaths(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    if (m_busy.active() || m_converting || m_import.running()) {
        m_pending << paths;
        return false;
    }
    std::vector<std::string> named;
    for (const QString& p : paths)
        named.push_back(p.toStdString());
    std::vector<std::string> chosen = ExpandSourcePaths(named);
    if (chosen.empty()) return false;

    // The probing runs on workers; the window keeps painting and the busy state keeps it from
    // being used until the last file is in.
    m_busy.enter();
    // The resolved index is written back to the run state, so the profile given to the new items
    // and the one makeListReady loads into the panel start out the same.
    const int profile = m_ctx.run.profileIndex = m_ctx.catalogue.resolveIndex(m_ctx.run.profileIndex);
    // The add dialog opens next time where these files came from.
    m_lastSourceFolder = QFileInfo(paths.front()).absolutePath();
    auto events = IntakeEvents(m_ctx.catalogue.at(profile), profile, m_ctx.list, std::move(named),
                               [this](bool ready, const std::string& skipped) {
        // Leaving the busy state has to come before the pending files are started below, or
        // importPaths would find the window busy and queue them again. When the import is not
        // ready but the list still holds items, the present look stays.
        m_busy.leave();
        if (ready)
            makeListReady();
        else if (m_ctx.list.empty())
            showEmptyLook();
        m_listView->refresh();
        // What was left out, once for the whole import.
        if (!skipped.empty()) m_ctx.messages.show("Tip", skipped, Messages::Kind::Information);
        // std::exchange empties m_pending before the call. importPaths takes its argument by
        // reference and may append to m_pending, so passing the member itself could double the
        // queue.
        emit importFinished();
        // Files handed over while this import ran come next.
        if (!m_pending.isEmpty()) importPaths(std::exchange(m_pending, {}));
    });
    events.onProgress = [this](int, int) { m_listView->refresh(); };
    // A refused start must give back the busy state entered above, since enter and leave have to
    // balance.
    if (!m_import.start(std::move(chosen), m_ctx.list, std::move(events))) {
        m_busy.leave();
        return false;
    }
    return true;
}

// Requires a current item, as the pointer is used unchecked. The run state is written before the
// signals because listeners such as the preview read it, and closePreview goes out before
// listMadeReady so that the old playback ends before the new item is handed over.
void MainWindow::makeListReady() {
    m_logo->hide();
    sources::TDVDItem& first = *m_ctx.list.current();
    m_ctx.run.currentLocator = first.source.sourceName;
    m_ctx.run.currentLength = first.source.durationUs;
    emit closePreview();
    setListButtonsEnabled(true);
    m_ctx.panel.load(m_ctx.catalogue.at(m_ctx.run.profileIndex), first);
    m_panel->setControlsEnabled(true);
    m_listView->refresh();
    emit listMadeReady();
    m_listView->takeFocus();
}

// Also serves an import that left the list empty. The logo is raised as well as shown, so that it
// covers what lies beneath it.
void MainWindow::showEmptyLook() {
    m_logo->show();
    m_logo->raise();
    setListButtonsEnabled(false);
    m_panel->setControlsEnabled(false);
    m_listView->refresh();
    emit listEmptied();
}

void MainWindow::setListButtonsEnabled(bool on) {
    button(QStringLiteral("Clear_button"))->setEnabled(on);
    m_listView->setMenuEnabled(on);
    // Editing is offered once an edit dialog listens.
    const bool canEdit = on && isSignalConnected(QMetaMethod::fromSignal(&MainWindow::editRequested));
    button(QStringLiteral("Edit_button"))->setEnabled(canEdit);
    m_listView->action("Edit2")->setEnabled(canEdit);
}

// Brings the run state up to date with the current item, then announces it. Both signals come
// last, closePreview first, for the same reasons as in makeListReady.
void MainWindow::chooseCurrent() {
    const sources::TDVDItem* item = m_ctx.list.current();
    if (!item) return;
    if (m_ctx.list.dvdMode()) {
        // The DVD part builds the title's locator when it handles currentItemChosen.
        m_ctx.run.currentLength = std::llround(item->titleBlock.titleDuration() * 1000000.0);
    } else {
        m_ctx.run.currentLocator = item->source.sourceName;
        m_ctx.run.currentLength = item->source.durationUs;
    }
    emit closePreview();
    emit currentItemChosen();
}

void MainWindow::deleteCurrent() {
    if (m_converting || m_busy.active()) return;
    // The preview is closed before the item goes, so the player is not left on an entry being
    // removed. This happens even if removeCurrent then finds nothing to remove.
    emit closePreview();
    if (!m_ctx.list.removeCurrent()) return;
    if (m_ctx.list.empty()) showEmptyLook();
    m_listView->refresh();
}

void MainWindow::clearList() {
    if (m_converting || m_busy.active()) return;
    emit closePreview();
    m_ctx.list.clear();
    showEmptyLook();
}

// m_converting must change before the waiting files are started, because importPaths tests it. If
// the window is busy for another reason at that moment, the paths simply return to m_pending.
void MainWindow::setConverting(bool on) {
    m_converting = on;
    m_listView->setConverting(on);
    if (!on && !m_pending.isEmpty()) importPaths(std::exchange(m_pending, {}));
}

// Without acceptance here Qt delivers no drop, so a busy or converting window, or a drag with no
// local file, refuses from the start.
void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_busy.active() && !m_converting && !localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

// The paths are copied into the queued call because the mime data is only dependable during the
// event. addFiles tests the busy state again when the call runs, as it may have changed since the
// drag entered.
void MainWindow::dropEvent(QDropEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) return;
    e->acceptProposedAction();
    // The import runs after the drop has returned to the file manager.
    QMetaObject::invokeMethod(
        this, [this, files] { addFiles(files); }, Qt::QueuedConnection);
}

} // namespace clipmoth::app::ui
