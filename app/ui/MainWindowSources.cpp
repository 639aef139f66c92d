// The main window's side of the source list: adding files (dialog, drop, command line, a second
// copy), removing them, and the two looks of the list (ready and empty).
#include "app/core/SourceIntake.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "app/ui/ParameterPanel.h"
#include "app/ui/SourceListView.h"
#include "controls/ImageButton.h"
#include "controls/ImageControl.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include <cmath>

namespace clipmoth::app::ui {

namespace {

// The open dialog's filters: the caption shown, then the patterns.
const struct {
    const char* caption;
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

constexpr const char* kReplaceDvdQuestion =
    "If you want load video, you must remove current DVD title.\rAre you sure remove current DVD title?";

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
    if (!m_ctx.list.empty() && m_ctx.list.dvdMode() && !m_ctx.messages.askYesNo("Tip", kReplaceDvdQuestion))
        return;
    QFileDialog dialog(this, tr("Add video"));
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters;
    for (const auto& f : kFilters)
        filters << QStringLiteral("%1 (%2)").arg(
            QString::fromLatin1(f.caption),
            QString::fromLatin1(f.patterns).replace(QLatin1Char(';'), QLatin1Char(' ')));
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.last());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    importPaths(dialog.selectedFiles());
}

bool MainWindow::addFiles(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    if (m_busy.active() || m_converting) {
        m_pending << paths;
        return false;
    }
    if (!m_ctx.list.empty() && m_ctx.list.dvdMode() && !m_ctx.messages.askYesNo("Tip", kReplaceDvdQuestion))
        return false;
    return importPaths(paths);
}

bool MainWindow::importPaths(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    if (m_busy.active() || m_converting) {
        m_pending << paths;
        return false;
    }
    std::vector<std::string> chosen;
    for (const QString& p : paths)
        chosen.push_back(p.toStdString());
    chosen = ExpandSourcePaths(chosen);
    if (chosen.empty()) return false;

    IntakeResult result;
    {
        BusyState::Scope busy(m_busy);
        m_ctx.run.profileIndex = m_ctx.catalogue.resolveIndex(m_ctx.run.profileIndex);
        result = ImportSources(chosen, m_ctx.list, m_ctx.catalogue.at(m_ctx.run.profileIndex),
                               m_ctx.run.profileIndex,
                               [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    }
    if (result.ready)
        makeListReady();
    else if (m_ctx.list.empty())
        showEmptyLook();
    m_listView->refresh();

    // Files handed over while this import ran come next.
    if (!m_pending.isEmpty()) {
        const QStringList next = std::exchange(m_pending, {});
        QMetaObject::invokeMethod(
            this, [this, next] { importPaths(next); }, Qt::QueuedConnection);
    }
    return result.import.added > 0;
}

void MainWindow::makeListReady() {
    m_logo->hide();
    sources::TDVDItem& first = *m_ctx.list.current();
    m_ctx.run.currentLocator = first.sourceName;
    m_ctx.run.currentLength = first.durationUs;
    emit closePreview();
    setListButtonsEnabled(true);
    m_ctx.panel.load(m_ctx.catalogue.at(m_ctx.run.profileIndex), first);
    m_panel->setControlsEnabled(true);
    m_listView->refresh();
    emit listMadeReady();
    m_listView->takeFocus();
}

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
    button(QStringLiteral("Edit_button"))->setEnabled(on);
    m_listView->setMenuEnabled(on);
}

void MainWindow::chooseCurrent() {
    const sources::TDVDItem* item = m_ctx.list.current();
    if (!item) return;
    if (m_ctx.list.dvdMode()) {
        // The DVD part builds the title's locator when it handles currentItemChosen.
        m_ctx.run.currentLength = std::llround(item->titleBlock.titleDuration() * 1000000.0);
    } else {
        m_ctx.run.currentLocator = item->sourceName;
        m_ctx.run.currentLength = item->durationUs;
    }
    emit closePreview();
    emit currentItemChosen();
}

void MainWindow::deleteCurrent() {
    if (m_converting || m_busy.active()) return;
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

void MainWindow::setConverting(bool on) {
    m_converting = on;
    m_listView->setConverting(on);
    if (!on && !m_pending.isEmpty()) importPaths(std::exchange(m_pending, {}));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_busy.active() && !m_converting && !localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) return;
    e->acceptProposedAction();
    // The import runs after the drop has returned to the file manager.
    QMetaObject::invokeMethod(
        this, [this, files] { addFiles(files); }, Qt::QueuedConnection);
}

} // namespace clipmoth::app::ui
