#pragma once
// What the batch runner asks of its window. The main window implements it with its buttons,
// wait window, list view, message boxes and progress timer; the command-line tool implements it
// with terminal lines. Every call comes on the owner's (interface) thread.
// Items are named by their list position at the time of the call.
#include "sources/DVDItem.h"

#include <string>

namespace clipmoth::convert {

class RunnerView {
public:
    virtual ~RunnerView() = default;

    // Before a batch is built: hide the profile menu panel and stop its animation, close the
    // preview player without waiting.
    virtual void prepareForBatch() {}
    // Hourglass cursor and wait window on (building, cancelling) or off. While on, the window
    // keeps painting but takes no input that could start, change or cancel a batch.
    virtual void setBusy(bool busy) { (void)busy; }

    // The convert button (`RUN_Button`) and the cancel button (`cancel_Button`).
    virtual void setRunButton(bool visible, bool enabled) { (void)visible, (void)enabled; }
    virtual void setCancelButton(bool visible, bool enabled) { (void)visible, (void)enabled; }
    // Disable every control a running batch must not touch, remembering whether each was
    // enabled; restoreControls gives each its remembered state back.
    virtual void disableControls() {}
    virtual void restoreControls() {}
    // The one-second progress timer; while on, the owner calls BatchRunner::tick every second.
    virtual void setProgressTimer(bool on) { (void)on; }
    // The items' progress fields changed: repaint the list.
    virtual void repaintList() {}

    // A plain message box ("Title open error: ...", "Please select the files you want to rip!").
    virtual void showMessage(const std::string& text) = 0;
    // A warning box titled with the application title (a job failed while running). reason is
    // the engine's own account of the failure (may be empty), shown as the box's detail.
    virtual void showWarning(const std::string& text, const std::string& reason) = 0;

    // Task `task` failed while running: the window shows its warning box (the default below);
    // the command-line tool says it in its own words. reason as for showWarning.
    virtual void jobFailed(int task, const std::string& outputFile, const std::string& reason) {
        (void)task;
        showWarning("Title " + outputFile + " can not be convert, click 'Ok' button continue.", reason);
    }

    // A job was accepted as task `task` with the options built from `item` (for a merged job:
    // the item whose output record it uses). The owner captures what the worker threads need
    // of the item now, e.g. its effect values for the frame hooks.
    virtual void jobAccepted(int task, const sources::TDVDItem& item) { (void)task, (void)item; }
    // Task `task` finished; `itemIndex` is its item's list position (-1 when the item has left
    // the list meanwhile), `outputFile` the file it wrote.
    // The window plays the completion sound here when the options ask for it.
    virtual void jobFinished(int task, int itemIndex, const std::string& outputFile) {
        (void)task, (void)itemIndex, (void)outputFile;
    }
    // The batch ended, was not cancelled and finished at least one job: perform the chosen
    // completion action. finishedCount = checked items at 100 percent.
    virtual void completionAction(int finishedCount) { (void)finishedCount; }
    // The batch is over, whatever its end (no job, every job refused, cancelled, failed,
    // finished): the window gives back every control it held and returns to idle. Comes once per
    // run, before the completion action.
    virtual void backToIdle() {}
};

} // namespace clipmoth::convert
