#pragma once
// What happens when a batch ends with at least one finished job and was not cancelled: the
// completion action chosen in the menu beside the output folder box. The action's effects on the
// desktop (asking, opening the destination, power requests) go through an environment the owner
// supplies, so the rules are reachable without a display or a bus.
// Thread: the owner's (interface) thread.
#include <string>

namespace clipmoth::convert {

// The completion menu's items, in their order; the index is what the options dialog keeps.
enum class CompletionAction {
    None = 0,
    Exit = 1,
    OpenDestination = 2,
    ExitAndOpenDestination = 3,
    Restart = 4,
    ShutDown = 5,
};
constexpr int kCompletionActionCount = 6;
// Every start begins with "Open Destination Folder"; the choice is not stored.
constexpr CompletionAction kDefaultCompletionAction = CompletionAction::OpenDestination;

// Menu captions and object names, by action index.
const char* CompletionActionCaption(CompletionAction action);
const char* CompletionActionObjectName(CompletionAction action);

// "1 task has been finished." / "N tasks have been finished." / "" for none, then "\r" and
// "Do you want to open output folder?".
std::string CompletionQuestion(int finishedCount);

class CompletionEnvironment {
public:
    virtual ~CompletionEnvironment() = default;
    // A "Tip" box with Yes and No; true on Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // Shows the output folder, with the last output file selected when it still exists.
    virtual void openDestination() = 0;
    // Closes the main window about one second from now.
    virtual void startExitTimer() = 0;
    // Asks the system to restart (true) or to power off (false). Failures are not reported.
    virtual void requestPower(bool restart) = 0;
};

// Performs the chosen action after a batch in which finishedCount jobs finished.
void PerformCompletion(CompletionAction action, int finishedCount, CompletionEnvironment& env);

// The desktop notification shown when a batch ends while the window is not in front:
// "3 files converted" and, with failures, ", 1 failed". Empty when nothing finished or failed.
struct BatchNotice {
    std::string summary;
    std::string body;
};
BatchNotice BatchEndNotice(int finishedCount, int failedCount, bool cancelled);

} // namespace clipmoth::convert
