/*
 * Connects the convert and cancel buttons, the batch line, the completion menu and the merge box
 * to a conversion session, and carries out what that session asks of the window. run() collects
 * the settings, marks the batch active, locks the list and hands over to the session, which
 * answers through the RunnerView overrides. Meanwhile a one-second timer ticks the session and
 * refreshes the bar. backToIdle() gives back the busy holds and queues the check that closes the
 * batch. m_batchActive spans run() to that check and keeps list changes from wiping the line of a
 * batch in progress.
 */
#include "app/ui/ConvertControls.h"

#include "app/ui/MainLayout.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "app/ui/SourceListView.h"
#include "controls/DescribedText.h"
#include "controls/ImageButton.h"
#include "controls/ImageControl.h"
#include "controls/Look.h"
#include "controls/QtDispatcher.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QUrl>

#include <algorithm>

namespace clipmoth::app::ui {

namespace look = controls::look;
using convert::CompletionAction;

// What the completion rules ask of the desktop.
class ConvertControls::Environment : public convert::CompletionEnvironment {
public:
    explicit Environment(ConvertControls& c) : m_c(c) {}
    bool askYesNo(const std::string& text) override { return m_c.m_ctx.messages.askYesNo("Tip", text); }
    void openDestination() override { m_c.openDestination(); }
    // Only arms the single-shot timer, so the window closes from the event loop about a second
    // later, after PerformCompletion has returned.
    void startExitTimer() override { m_c.m_closeTimer.start(); }
    void requestPower(bool restart) override { m_c.m_bus->requestPower(restart); }

private:
    ConvertControls& m_c;
};

ConvertControls::ConvertControls(ConvertContext context, std::unique_ptr<DesktopBus> bus,
                                 convert::SessionOptions options)
    : QObject(&context.window), m_ctx(context), m_bus(std::move(bus)) {
    // From here on m_bus is never null, so the other methods use it unchecked.
    if (!m_bus) m_bus = std::make_unique<DesktopBus>(DesktopBus::standard());
    // A path given by the caller wins. The default is joined without a separator, so
    // programFolder() has to end in one.
    if (options.oldFilmTexture.empty())
        options.oldFilmTexture = m_ctx.settings.programFolder() + "Data/oldfilm.dat";
    // The session's results come back as queued calls on this object's thread, in order.
    m_session = std::make_unique<convert::ConversionSession>(controls::QueuedOn(this), m_ctx.list,
                                                             m_ctx.catalogue, *this, std::move(options));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Tick first, so that the bar shows the state after the tick.
        m_session->tick();
        showBatchProgress();
    });
    m_closeTimer.setInterval(1000);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // Emitted before close(), so that listeners hear of the exit while the window is still
        // open.
        emit exitRequested();
        m_ctx.window.close();
    });
    buildControls();
    buildCompletionMenu();
    // Closing while jobs run stops and removes them: ask first, with their number.
    m_ctx.window.setCloseGuard([this] {
        if (!m_session->running()) return true;
        // True lets the window close. A running session with no unfinished job closes without a
        // question.
        const int unfinished = convert::UnfinishedJobs(m_session->runner().tasks());
        return unfinished == 0 ||
               m_ctx.messages.askYesNo("Tip", convert::CloseWhileRunningQuestion(unfinished));
    });
}

ConvertControls::~ConvertControls() {
    // The guard captures this object, so it must not stay with the window after the object has
    // gone.
    m_ctx.window.setCloseGuard(nullptr);
    // Jobs stop before the list and the window they report to go.
    m_session.reset();
}

void ConvertControls::buildControls() {
    MainWindow& w = m_ctx.window;
    const qreal dpr = w.devicePixelRatioF();
    auto imageButton = [&](const char* name, const QString& accessible, const QString& tip, QPoint at) {
        auto* b = new controls::TZebButton(&w);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(accessible);
        b->setToolTip(tip);
        // The picture is looked up by object name, so the name has to be set before this line.
        b->setPicture(look::mainButtonStrip(b->objectName(), dpr));
        b->move(at);
        return b;
    };
    m_runButton =
        imageButton("RUN_Button", tr("Convert"), tr("Convert every checked video"), layout::kRun.topLeft());
    // The list may already hold items when the controls are built; later changes arrive through
    // the signals connected at the end of this method.
    m_runButton->setEnabled(!m_ctx.list.empty());
    connect(m_runButton, &controls::TZebButton::clicked, this, &ConvertControls::run);
    // Takes the same place as the convert button, so it stays hidden until setCancelButton() shows
    // it.
    m_cancelButton =
        imageButton("cancel_Button", tr("Cancel"), tr("Stop the conversion"), layout::kRun.topLeft());
    m_cancelButton->hide();
    m_cancelButton->setEnabled(false);
    connect(m_cancelButton, &controls::TZebButton::clicked, this, &ConvertControls::cancel);
    w.bindShortcut(m_runButton, QKeySequence(Qt::CTRL | Qt::Key_Return));
    w.bindShortcut(m_cancelButton, QKeySequence(Qt::Key_Escape));
    m_doneButton = imageButton("ZebButton3", tr("When finished"),
                               tr("What to do when the conversion has finished"), layout::kCompletion);
    // The menu is built after this connection is made, so the lambda reads m_doneMenu at the click
    // and does not capture its value here.
    connect(m_doneButton, &controls::TZebButton::clicked, this,
            [this] { m_doneMenu->popup(m_doneButton->mapToGlobal(QPoint(36, 12))); });

    // What a running batch leaves usable: convert and cancel, the list, the window's own buttons
    // and the batch line.
    w.busy().setBatchKeeps({"RUN_Button", "cancel_Button", "ScrollBox1", "PaintBox1", "ZebButton6",
                            "yyysys_max", "ProgressBar", "lblStatus", "profile_bar", "LOGO_panel"});

    m_bar = new QProgressBar(&w);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setAccessibleName(tr("Whole batch progress"));
    m_bar->setGeometry(layout::kProgress);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_status = new QLabel(&w);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAccessibleName(tr("Batch status"));
    m_status->setGeometry(layout::kStatus.x(), layout::kStatus.y(), layout::kProgress.width(), 16);
    m_status->setFont(look::uiFont(11));

    // The merge box sits on the label line of the panel's last video cell, its right edge on the
    // cell's, so its whole caption stays inside the panel.
    m_join = new QCheckBox(tr("Merge into one file"), &w);
    m_join->setObjectName(QStringLiteral("Join_check"));
    m_join->setAccessibleName(tr("Merge into one file"));
    const QRect cell = layout::panelLabel(0, 6);
    // A caption longer than the cell, as in a translation, widens the box; the next line lets it
    // grow to the left only.
    const int joinWidth = std::max(cell.width(), m_join->sizeHint().width());
    // QRect::right() is x + width - 1, hence the + 1. The cell starts at x 748 and is 112 wide, so
    // its right edge is 860; a box 150 wide starts at 710 and ends at the same edge.
    m_join->setGeometry(cell.right() + 1 - joinWidth, cell.y() - 2, joinWidth, cell.height() + 2);
    m_join->setChecked(m_ctx.run.merge);
    // clicked, unlike toggled, does not fire on setChecked(), so only a click by the user changes
    // the run state and can bring up the tip.
    connect(m_join, &QCheckBox::clicked, this, &ConvertControls::mergeClicked);

    // RUN_Button follows the list: off on an empty list, on after an import or any change.
    connect(&w, &MainWindow::listMadeReady, m_runButton, [this] { m_runButton->setEnabled(true); });
    connect(&w, &MainWindow::runEnabled, m_runButton, [this] { m_runButton->setEnabled(true); });
    connect(&w, &MainWindow::listEmptied, m_runButton, [this] { m_runButton->setEnabled(false); });
    // A cleared or new list starts with an empty batch line; the last batch's result belongs to
    // the list it ran on.
    connect(&w, &MainWindow::listEmptied, this, &ConvertControls::resetBatchLine);
    connect(&w, &MainWindow::listMadeReady, this, &ConvertControls::resetBatchLine);
}

void ConvertControls::resetBatchLine() {
    // List signals may arrive during a batch and must not clear its line. For the same reason
    // run() calls this before it sets m_batchActive; the other way round, the old result would
    // stay.
    if (m_batchActive) return;
    m_tracker.reset();
    m_bar->setValue(0);
    controls::SetDescribedText(m_status, tr("Batch status"), QString());
    // Without this a later repaintList() would bring the old result back, since the runner may
    // still hold its tasks.
    m_lineShown = false;
}

void ConvertControls::buildCompletionMenu() {
    m_doneMenu = new QMenu(&m_ctx.window);
    m_doneMenu->setObjectName(QStringLiteral("PopupMenu_done"));
    m_doneMenu->setAccessibleName(tr("When finished"));
    // An action group is exclusive by default, so checking one action unchecks the one before.
    auto* group = new QActionGroup(m_doneMenu);
    for (int i = 0; i < convert::kCompletionActionCount; ++i) {
        // The cast needs the enumerators to run from 0 to kCompletionActionCount - 1 without gaps.
        const auto action = static_cast<CompletionAction>(i);
        QAction* a = m_doneMenu->addAction(QString::fromUtf8(convert::CompletionActionCaption(action)));
        a->setObjectName(QString::fromLatin1(convert::CompletionActionObjectName(action)));
        a->setCheckable(true);
        a->setChecked(action == m_action);
        group->addAction(a);
        // triggered does not fire on setChecked(), so calling setCompletionAction() from code
        // updates the menu without emitting completionActionChosen.
        connect(a, &QAction::triggered, this, [this, action] {
            setCompletionAction(action);
            emit completionActionChosen(static_cast<int>(action));
        });
    }
}

void ConvertControls::setCompletionAction(CompletionAction action) {
    m_action = action;
    const QString name = QString::fromLatin1(convert::CompletionActionObjectName(action));
    // The actions are children of the menu and are found by the object name given in
    // buildCompletionMenu(), so the menu must be built first.
    if (auto* a = m_doneMenu->findChild<QAction*>(name)) a->setChecked(true);
}

void ConvertControls::mergeClicked(bool checked) {
    m_ctx.run.merge = checked;
    // The tip shows only while the setting is exactly "0"; storing "1" below keeps it from showing
    // at later clicks.
    if (checked && m_ctx.settings.mergeTip() == "0") {
        m_ctx.messages.show(kAppTitle,
                            "1.After activate the \"Merge into one file\", all of selected items \r"
                            "  will be merged to one video file. \r"
                            "2.If you have used video cutting, this function will be disabled.");
        m_ctx.settings.setMergeTip("1");
    }
}

void ConvertControls::run() {
    // The button and its shortcut both lead here, and a second batch must not start over the
    // first.
    if (m_session->running()) return;
    convert::RunSettings s;
    s.panel =
        convert::PanelChoicesOf(m_ctx.panel.model(), m_ctx.window.outputFolder()->folder().toStdString(),
                                m_ctx.run.merge, m_ctx.list.dvdMode());
    s.batchCountIndex = m_ctx.settings.batchCount();
    s.priorityIndex = m_ctx.settings.threadMode();
    s.dvdSource = m_ctx.run.dvdSourcePath;
    resetBatchLine();
    // Set before the session runs, because the session may call the view back from inside run(),
    // and both showBatchProgress() and the end check depend on this flag.
    m_batchActive = true;
    // Nothing may add or remove items from here until the batch is over.
    m_ctx.window.setConverting(true);
    m_session->run(s);
    // Undoes the lock and any holds when no batch got going. If the session has already called
    // backToIdle() itself, this is a second call: the first queued check ends the batch and the
    // second finds m_batchActive false, so batchEnded is emitted once.
    if (!m_session->running() && m_batchActive) backToIdle(); // refused at once
}

void ConvertControls::cancel() {
    m_session->cancel();
}

bool ConvertControls::running() const {
    return m_session->running();
}

void ConvertControls::prepareForBatch() {
    emit batchStarting();
}

void ConvertControls::setBusy(bool busy) {
    // Holds do not pile up: a repeated setBusy(true) matches neither branch, and a single
    // setBusy(false) ends the wait.
    if (busy && !m_waitHold.held())
        m_waitHold = m_ctx.window.busy().hold(BusyState::Kind::Wait);
    else if (!busy)
        m_waitHold.release();
}

void ConvertControls::setRunButton(bool visible, bool enabled) {
    m_runButton->setVisible(visible);
    m_ctx.window.busy().setEnabled(m_runButton, enabled);
}

void ConvertControls::setCancelButton(bool visible, bool enabled) {
    m_cancelButton->setVisible(visible);
    m_ctx.window.busy().setEnabled(m_cancelButton, enabled);
}

void ConvertControls::disableControls() {
    if (!m_batchHold.held()) m_batchHold = m_ctx.window.busy().hold(BusyState::Kind::Batch);
}

void ConvertControls::restoreControls() {
    m_batchHold.release();
}

void ConvertControls::backToIdle() {
    // This can run twice for one batch, or with neither hold taken, so release() has to accept an
    // empty hold.
    m_waitHold.release();
    m_batchHold.release();
    m_ctx.window.setConverting(false);
    checkBatchEnded();
}

void ConvertControls::checkBatchEnded() {
    // Queued: the runner finishes its final event (and the completion action) first.
    QTimer::singleShot(0, this, [this] {
        // Several checks may be queued for one batch, and a new batch may have started before this
        // one runs. Only the first check that finds the session stopped goes on.
        if (!m_batchActive || m_session->running()) return;
        showBatchProgress();
        // Cleared after the last refresh, which needs the flag if the line was never shown, and
        // before batchEnded, so that a listener can start the next batch at once.
        m_batchActive = false;
        notifyIfAway();
        emit batchEnded();
    });
}

void ConvertControls::setProgressTimer(bool on) {
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void ConvertControls::repaintList() {
    if (auto* v = m_ctx.window.listView()) v->update();
    showBatchProgress();
}

void ConvertControls::showBatchProgress() {
    const convert::BatchRunner& r = m_session->runner();
    // After a batch the line is refreshed only while it still shows that batch. Once
    // resetBatchLine() has emptied it, it stays empty until the next run.
    if (r.tasks().empty() || (!m_batchActive && !m_lineShown)) return;
    m_lineShown = true;
    const convert::BatchProgress p = r.batchProgress();
    // One percentage feeds both the bar and the text, so the two agree.
    const int percent = m_tracker.percentFor(p);
    m_bar->setValue(percent);
    controls::SetDescribedText(m_status, tr("Batch status"),
                               QString::fromStdString(convert::BatchLineText(p, percent)));
}

void ConvertControls::showMessage(const std::string& text) {
    m_ctx.messages.show(kAppTitle, text);
}

void ConvertControls::showWarning(const std::string& text, const std::string& reason) {
    m_ctx.messages.showDetailed(kAppTitle, text, reason, Messages::Kind::Warning);
}

void ConvertControls::jobFinished(int, int, const std::string& outputFile) {
    m_ctx.run.lastOutputFile = outputFile;
    if (m_ctx.settings.sound()) (void)m_sound.play(m_ctx.settings.soundFile()); // a bad file stays silent
}

void ConvertControls::completionAction(int finishedCount) {
    // Lives only for this call, so PerformCompletion must not keep a reference to it. The delayed
    // exit works because its timer belongs to the controls.
    Environment env(*this);
    convert::PerformCompletion(m_action, finishedCount, env);
}

void ConvertControls::openDestination() {
    const std::string& last = m_session->runner().lastOutputFile();
    // Tries to point at the last output file itself. If there is none, if it has since been moved
    // or deleted, or if the desktop service fails, the code falls through to opening the folder:
    // the one chosen in the window, or the one in the settings when that is empty.
    if (!last.empty() && QFileInfo::exists(QString::fromStdString(last)) && m_bus->showItem(last)) return;
    QString folder = m_ctx.window.outputFolder()->folder();
    if (folder.isEmpty()) folder = QString::fromStdString(m_ctx.settings.outputDir());
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void ConvertControls::notifyIfAway() {
    QWidget& w = m_ctx.window;
    // The notice is skipped only when the window is both active and not minimised.
    if (w.isActiveWindow() && !w.isMinimized()) return;
    int finished = 0, failed = 0;
    for (const auto& t : m_session->runner().tasks()) {
        // A task without items had nothing to convert and is not counted. With one empty, one
        // finished and one failed task the notice gets 1 and 1.
        if (t.items.empty()) continue;
        finished += t.finished ? 1 : 0;
        failed += t.failed ? 1 : 0;
    }
    const convert::BatchNotice n = convert::BatchEndNotice(finished, failed, m_session->runner().cancelled());
    // An empty summary means there is nothing to announce.
    if (!n.summary.empty()) m_bus->notify(n.summary, n.body);
}

} // namespace clipmoth::app::ui
