/*
 * Decides what follows the end of a batch: the texts of the completion actions, the carrying out
 * of the chosen one, and the wording of the question and the notification. The results depend on
 * the arguments and one constant table, with no state kept between calls, and effects on the
 * desktop go through the environment passed in.
 */
#include "convert/Completion.h"

namespace clipmoth::convert {

namespace {

struct ActionNames {
    const char* caption;
    const char* objectName;
};

// The misspelling of item 3 is the menu's own text and object name.
constexpr ActionNames kNames[kCompletionActionCount] = {
    {"No Action", "NoAction1"},
    {"Exit", "Exit1"},
    {"Open Destination Folder", "OpenDestinationFolder1"},
    {"Exit and Open Destination Folder", "ExitandOpenDestinaltionFolder1"},
    {"Restart Computer", "RestartComputer1"},
    {"Shut Down", "ShutDown1"},
};

const ActionNames& namesOf(CompletionAction action) {
    int i = static_cast<int>(action);
    // An enum value made by a cast can lie outside the table, so it is checked before indexing: -1
    // or 6 gives the "No Action" names.
    if (i < 0 || i >= kCompletionActionCount) i = 0;
    return kNames[i];
}

} // namespace

const char* CompletionActionCaption(CompletionAction action) {
    return namesOf(action).caption;
}

const char* CompletionActionObjectName(CompletionAction action) {
    return namesOf(action).objectName;
}

std::string CompletionQuestion(int finishedCount) {
    std::string text;
    if (finishedCount == 1)
        text = "1 task has been finished.";
    else if (finishedCount > 1)
        text = std::to_string(finishedCount) + " tasks have been finished.";
    return text + "\rDo you want to open output folder?";
}

void PerformCompletion(CompletionAction action, int finishedCount, CompletionEnvironment& env) {
    switch (action) {
    case CompletionAction::None:
        return;
    case CompletionAction::Exit:
        env.startExitTimer();
        return;
    case CompletionAction::OpenDestination:
        if (env.askYesNo(CompletionQuestion(finishedCount))) env.openDestination();
        return;
    // The folder is opened before the timer that closes the window is started, and without the
    // question that OpenDestination asks first.
    case CompletionAction::ExitAndOpenDestination:
        env.openDestination();
        env.startExitTimer();
        return;
    case CompletionAction::Restart:
        env.requestPower(true);
        return;
    case CompletionAction::ShutDown:
        env.requestPower(false);
        return;
    }
}

BatchNotice BatchEndNotice(int finishedCount, int failedCount, bool cancelled) {
    BatchNotice n;
    // With nothing finished and nothing failed both texts stay as they were constructed, even for
    // a cancelled batch.
    if (finishedCount <= 0 && failedCount <= 0) return n;
    auto files = [](int k) { return std::to_string(k) + (k == 1 ? " file" : " files"); };
    // Cancelling outranks failures in the summary, but the body still counts them: 3 finished and
    // 1 failed, then cancelled, gives "Conversion cancelled" and "3 files converted, 1 failed."
    if (cancelled)
        n.summary = "Conversion cancelled";
    else if (failedCount > 0)
        n.summary = "Conversion finished with errors";
    else
        n.summary = "Conversion finished";
    n.body = files(finishedCount) + " converted";
    if (failedCount > 0) n.body += ", " + std::to_string(failedCount) + " failed";
    n.body += ".";
    return n;
}

} // namespace clipmoth::convert
