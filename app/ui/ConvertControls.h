#pragma once
// Converting from the main window: the convert and cancel buttons (one place), the whole-batch
// bar and status line under the output folder, the completion action menu, the merge box, the
// one-second progress timer, and the completion sound and desktop notice. It is the window's
// side of the conversion session: it implements RunnerView and forwards the buttons and the
// timer; every decision stays in the session, the runner and the completion rules.
// Thread: the interface thread; the session's results arrive as queued calls on it.
#include "app/core/DesktopBus.h"
#include "app/core/Messages.h"
#include "app/core/PanelBinding.h"
#include "app/core/RunState.h"
#include "app/ui/BusyState.h"
#include "settings/Settings.h"
#include "convert/BatchStatus.h"
#include "convert/Completion.h"
#include "convert/ConversionSession.h"
#include "convert/RunnerView.h"
#include "media/Sound.h"
#include "profiles/Format.h"
#include "sources/DVDItem.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QWidget;

namespace clipmoth::controls {
class TZebButton;
}

namespace clipmoth::app::ui {

class MainWindow;

struct ConvertContext {
    MainWindow& window;
    Settings& settings;
    sources::SourceList& list;
    const profiles::Catalogue& catalogue;
    RunState& run;
    PanelBinding& panel;
    Messages& messages;
};

class ConvertControls : public QObject, public convert::RunnerView {
    Q_OBJECT
public:
    // bus: the desktop services; null uses the user's session bus and the system bus.
    ConvertControls(ConvertContext context, std::unique_ptr<DesktopBus> bus = nullptr,
                    convert::SessionOptions options = {});
    ~ConvertControls() override;

    // RUN_ButtonClick and cancel_ButtonClick.
    void run();
    void cancel();
    bool running() const;

    convert::CompletionAction completionAction() const { return m_action; }
    void setCompletionAction(convert::CompletionAction action);
    QMenu* completionMenu() const { return m_doneMenu; }

    convert::ConversionSession& session() { return *m_session; }
    QProgressBar* batchBar() const { return m_bar; }
    QLabel* batchStatus() const { return m_status; }
    QCheckBox* mergeBox() const { return m_join; }

    // ---- RunnerView ----
    void prepareForBatch() override;
    void setBusy(bool busy) override;
    void setRunButton(bool visible, bool enabled) override;
    void setCancelButton(bool visible, bool enabled) override;
    void disableControls() override;
    void restoreControls() override;
    void setProgressTimer(bool on) override;
    void repaintList() override;
    void showMessage(const std::string& text) override;
    void showWarning(const std::string& text, const std::string& reason) override;
    void jobFinished(int task, int itemIndex, const std::string& outputFile) override;
    void completionAction(int finishedCount) override;
    void backToIdle() override;

signals:
    // A batch is about to be built: the chooser closes, the preview closes without waiting.
    void batchStarting();
    // The completion action asked the program to end.
    void exitRequested();
    // Every job of a batch has ended (finished, failed or cancelled).
    void batchEnded();
    // A completion action was picked in PopupMenu_done (its index).
    void completionActionChosen(int index);

private:
    class Environment;
    void buildControls();
    void buildCompletionMenu();
    void mergeClicked(bool checked); // Join_checkClick
    void showBatchProgress();
    void resetBatchLine();
    void notifyIfAway();
    void checkBatchEnded();
    void openDestination();

    ConvertContext m_ctx;
    std::unique_ptr<DesktopBus> m_bus;
    std::unique_ptr<convert::ConversionSession> m_session;
    media::SoundPlayer m_sound;
    convert::BatchStatusTracker m_tracker;
    convert::CompletionAction m_action = convert::kDefaultCompletionAction;

    controls::TZebButton* m_runButton = nullptr;
    controls::TZebButton* m_cancelButton = nullptr;
    controls::TZebButton* m_doneButton = nullptr;
    QMenu* m_doneMenu = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_join = nullptr;
    QTimer m_timer;      // Timer1, the one-second progress timer
    QTimer m_closeTimer; // Timer_close
    // The window's busy state, held while the batch is built or cancelled (wait) and while its
    // jobs run (batch); backToIdle gives both back whatever the batch's end.
    BusyState::Hold m_waitHold;
    BusyState::Hold m_batchHold;
    bool m_batchActive = false; // from run() until batchEnded
    bool m_lineShown = false;   // the batch line shows the last batch
};

} // namespace clipmoth::app::ui
