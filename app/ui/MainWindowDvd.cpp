/*
 * Joins the DVD core to the main window. Clicks and window signals go down to m_core; the core
 * comes back through the ask, show and progress methods, which put its questions and results on
 * screen. Each question goes to a hook in m_questions when one is set, otherwise to a dialog. The
 * constructor gives the core its view, dispatcher and drives before it builds the menu and
 * connects anything, and enables the two DVD buttons only once their clicks lead somewhere.
 */
#include "app/ui/MainWindowDvd.h"

#include "app/ui/DvdDialogs.h"
#include "app/ui/MainLayout.h"
#include "app/ui/MainWindow.h"
#include "controls/ImageButton.h"
#include "controls/QtDispatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace clipmoth::app::ui {

// The window is kept by reference and must already have its buttons, as they are looked up by name
// here.
MainWindowDvd::MainWindowDvd(MainWindow& window, DvdContext context, std::vector<std::string> drives)
    : m_window(window), m_core(context) {
    m_core.setView(this);
    m_core.setDispatcher(controls::QueuedOn(this));
    // Must precede buildMenu, which reads the drives back from the core.
    m_core.buildSourceMenu(std::move(drives));
    buildMenu();
    buildTrackControls();
    m_progress = std::make_unique<LoadDvdProgress>(&window);
    connect(m_progress.get(), &LoadDvdProgress::cancelRequested, this, [this] { m_core.cancelLoad(); });

    auto* select = window.button(QStringLiteral("select_Button"));
    auto* load = window.button(QStringLiteral("DVD_Button"));
    connect(select, &controls::TZebButton::clicked, this, &MainWindowDvd::popUpSourceMenu);
    connect(load, &controls::TZebButton::clicked, this, &MainWindowDvd::loadClicked);
    // MainWindow creates both buttons disabled. Enabling DVD_Button also brings its Ctrl+D
    // shortcut to life.
    select->setEnabled(true);
    load->setEnabled(true);

    connect(&window, &MainWindow::currentItemChosen, this, [this] { m_core.currentItemChosen(); });
    connect(&window, &MainWindow::listMadeReady, this, [this] { m_core.fillTrackLists(false); });
    connect(&window, &MainWindow::listEmptied, this, [this] { m_core.fillTrackLists(false); });
    // Signals sent before the connections above were made are lost, so the track lists get their
    // first state here.
    m_core.fillTrackLists(false);
}

MainWindowDvd::~MainWindowDvd() = default;

void MainWindowDvd::buildMenu() {
    m_menu = new QMenu(&m_window);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    m_menu->setAccessibleName(tr("DVD source"));
    if (m_core.drives().empty()) {
        QAction* none = m_menu->addAction(tr("No DVD Device found"));
        none->setObjectName(QStringLiteral("NoDevice1"));
        // Serves as a notice only; the folder and ISO entries below remain usable without a drive.
        none->setEnabled(false);
    } else {
        QMenu* devices = m_menu->addMenu(tr("Select DVD Device"));
        devices->setObjectName(QStringLiteral("SelectDevice1"));
        for (const std::string& drive : m_core.drives()) {
            // Drive paths carry no accelerator marks; the path itself is kept beside the caption.
            QAction* a = devices->addAction(QString::fromStdString(drive));
            a->setData(QString::fromStdString(drive));
            // The handler keeps its own copy of the drive and does not depend on the loop variable
            // or the core's list.
            connect(a, &QAction::triggered, this, [this, drive] { m_core.chooseDrive(drive); });
        }
    }
    m_menu->addSeparator();
    QAction* folder = m_menu->addAction(tr("Select DVD Folder"));
    folder->setObjectName(QStringLiteral("SelectFolder1"));
    connect(folder, &QAction::triggered, this, [this] { m_core.chooseFolder(); });
    QAction* iso = m_menu->addAction(tr("Select ISO File"));
    iso->setObjectName(QStringLiteral("SelectISO1"));
    connect(iso, &QAction::triggered, this, [this] { m_core.chooseIsoFile(); });
}

void MainWindowDvd::buildTrackControls() {
    QWidget* w = &m_window;
    // Builds a caption and its combo box for one panel cell. The box names appear in
    // MainWindow::arrangeTabOrder and have to match there.
    auto list = [&](const char* name, const QString& caption, const QString& accessible, const int cell[2]) {
        auto* label = new QLabel(caption, w);
        label->setObjectName(QString::fromLatin1(name) + QStringLiteral("_label"));
        label->setGeometry(layout::panelLabel(cell[0], cell[1]));
        auto* box = new QComboBox(w);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(accessible);
        box->setGeometry(layout::panelControl(cell[0], cell[1]));
        label->setBuddy(box);
        return box;
    };
    m_subtitles = list("Subtitle_item", tr("Subtitle:"), tr("Subtitle"), layout::kSubtitleCell);
    m_audio = list("audiochannels_item", tr("Language:"), tr("Audio language"), layout::kLanguageCell);
    // Also fires when showTrackLists refills the box, not just when a person chooses: clearing a
    // filled box reports -1, and the first entry added reports 0.
    connect(m_subtitles, &QComboBox::currentIndexChanged, this, [this](int i) { m_core.subtitleChanged(i); });
    connect(m_audio, &QComboBox::currentIndexChanged, this, [this](int i) { m_core.audioChanged(i); });

    // The box and its label share the control line of their cell; the label line above it is
    // Join_check's.
    const QRect cell = layout::panelControl(layout::kDeinterlaceCell[0], layout::kDeinterlaceCell[1]);
    m_deinterlace = new QCheckBox(w);
    m_deinterlace->setObjectName(QStringLiteral("Deinterlace_check"));
    m_deinterlace->setAccessibleName(tr("Deinterlace"));
    // The box takes the first 22 pixels and the label the rest: in a cell 150 wide, the label
    // would get 128.
    m_deinterlace->setGeometry(cell.x(), cell.y(), 22, cell.height());
    m_deinterlaceLabel = new QLabel(tr("Deinterlace"), w);
    m_deinterlaceLabel->setObjectName(QStringLiteral("Label20"));
    m_deinterlaceLabel->setGeometry(cell.x() + 22, cell.y(), cell.width() - 22, cell.height());
    m_deinterlaceLabel->setBuddy(m_deinterlace);
    m_deinterlaceLabel->installEventFilter(this); // a click on the label clicks the box
    // clicked, unlike toggled, is not sent by setChecked, so the state that showTrackLists sets
    // does not come back to the core as a choice.
    connect(m_deinterlace, &QCheckBox::clicked, this, [this](bool on) { m_core.deinterlaceClicked(on); });
}

// Uses click() rather than setChecked, so a click on the label reaches the core like one on the
// box. Returning true ends the release here.
bool MainWindowDvd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_deinterlaceLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_deinterlace->isEnabled()) {
        m_deinterlace->click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowDvd::popUpSourceMenu() {
    auto* select = m_window.button(QStringLiteral("select_Button"));
    // Opens at the button's lower left corner. popup returns at once, and the choice arrives later
    // through the actions.
    m_menu->popup(select->mapToGlobal(QPoint(0, select->height())));
}

void MainWindowDvd::loadClicked() {
    // A click is dropped, not kept for later, while the window is busy, converting or importing,
    // as all of these work with the same list.
    if (m_window.busy().active() || m_window.converting() || m_window.importing()) return;
    m_core.load();
}

// An empty result means that the dialog was cancelled.
std::optional<LoadModeAnswer> MainWindowDvd::askLoadMode(bool allTitles) {
    if (m_questions.loadMode) return m_questions.loadMode(allTitles);
    LoadDvdDialog dialog(allTitles, &m_window);
    if (dialog.execCentred() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

// Returns false on cancel and then leaves chosen untouched.
bool MainWindowDvd::askFolder(const std::string& start, std::string& chosen) {
    if (m_questions.folder) return m_questions.folder(start, chosen);
    const QString dir = QFileDialog::getExistingDirectory(
        &m_window, tr("Select DVD Folder"), QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return false;
    chosen = dir.toStdString();
    return true;
}

bool MainWindowDvd::askIsoFile(std::string& chosen) {
    if (m_questions.isoFile) return m_questions.isoFile(chosen);
    QFileDialog dialog(&m_window, tr("Select ISO File"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // Only one file that already exists can be picked, so the front entry below is the whole
    // selection.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({tr("ISO Files (*.iso)"), tr("All Files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = dialog.selectedFiles().front().toStdString();
    return true;
}

void MainWindowDvd::enterBusy() {
    m_window.busy().enter();
}

void MainWindowDvd::leaveBusy() {
    m_window.busy().leave();
}

// Takes away only the wait display, whose hook may be unset; the busy state itself goes on until
// leaveBusy.
void MainWindowDvd::hideWait() {
    if (m_window.busy().hideWait) m_window.busy().hideWait();
}

// The override cursor is changed in place rather than pushed, so a single restore still removes
// it.
void MainWindowDvd::showProgress(int maximum) {
    // The normal cursor over the progress dialog; leaving the busy state takes the override away.
    if (QApplication::overrideCursor()) QApplication::changeOverrideCursor(Qt::ArrowCursor);
    m_progress->start(maximum);
}

void MainWindowDvd::setProgress(int position, const std::string& text) {
    m_progress->setProgress(position, QString::fromStdString(text));
}

void MainWindowDvd::closeProgress() {
    m_progress->close();
}

void MainWindowDvd::showListReady() {
    m_window.makeListReady();
}

void MainWindowDvd::showListEmpty() {
    m_window.showEmptyLook();
}

// Refills the controls from the lists. The subtitle box follows enabled alone; the audio box and
// the deinterlace box also need their own flag in the lists.
void MainWindowDvd::showTrackLists(const sources::TrackLists& lists, bool enabled) {
    auto fill = [](QComboBox* box, const std::vector<std::string>& entries, int selected) {
        box->clear();
        for (const std::string& e : entries)
            box->addItem(QString::fromStdString(e));
        // Set last because adding to an empty box selects entry 0 by itself. A selection past the
        // end becomes -1, no choice: 3 with two entries, or 0 with none.
        box->setCurrentIndex(selected < box->count() ? selected : -1);
    };
    fill(m_subtitles, lists.subtitles, lists.subtitleSelection);
    fill(m_audio, lists.audio, lists.audioSelection);
    m_deinterlace->setChecked(lists.deinterlace);
    m_subtitles->setEnabled(enabled);
    m_audio->setEnabled(enabled && lists.audioEnabled);
    m_deinterlace->setEnabled(enabled && lists.deinterlaceEnabled);
    // Kept in step with the box, so that the label is greyed along with it.
    m_deinterlaceLabel->setEnabled(enabled && lists.deinterlaceEnabled);
}

} // namespace clipmoth::app::ui
