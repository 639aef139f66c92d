/*
 * Stands in for the window by storing each call in public fields that a test reads afterwards.
 * Calls that set a state overwrite a field, so only the latest value remains, while events are
 * appended to vectors, which keep their order and number. Nothing is ever cleared here, so a view
 * used for a second run still holds the first run's entries.
 */
#pragma once
// The runner's window as the tests see it: everything the runner asks is written down.
#include "convert/RunnerView.h"

#include <string>
#include <vector>

namespace clipmoth::convert {

class RecordingView : public RunnerView {
public:
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    // Grows in step with warnings: the same index in both gives one warning's text and reason.
    std::vector<std::string> warningReasons;
    std::vector<int> completions;
    std::vector<int> acceptedTasks;
    std::vector<std::string> finishedFiles;
    bool runVisible = true, runEnabled = true;
    bool cancelVisible = false, cancelEnabled = false;
    bool timerOn = false;
    bool controlsDisabled = false;
    int repaints = 0;
    bool busy = false;
    std::vector<int> finishedRows; // jobFinished's item positions

    void setBusy(bool on) override { busy = on; }
    void setRunButton(bool visible, bool enabled) override { runVisible = visible, runEnabled = enabled; }
    void setCancelButton(bool visible, bool enabled) override {
        cancelVisible = visible, cancelEnabled = enabled;
    }
    void disableControls() override { controlsDisabled = true; }
    // Resets only this flag; the run and cancel button fields keep their last values.
    void restoreControls() override { controlsDisabled = false; }
    void setProgressTimer(bool on) override { timerOn = on; }
    void repaintList() override { ++repaints; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showWarning(const std::string& text, const std::string& reason) override {
        warnings.push_back(text);
        warningReasons.push_back(reason);
    }
    void jobAccepted(int task, const sources::TDVDItem&) override { acceptedTasks.push_back(task); }
    // The first argument is dropped, so entries pair by index with finishedFiles, not with
    // acceptedTasks: rows 2 then 0 give {2, 0}.
    void jobFinished(int, int itemIndex, const std::string& outputFile) override {
        finishedRows.push_back(itemIndex);
        finishedFiles.push_back(outputFile);
    }
    void completionAction(int finishedCount) override { completions.push_back(finishedCount); }
};

} // namespace clipmoth::convert
