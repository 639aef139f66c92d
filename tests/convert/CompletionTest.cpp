/*
 * Checks what happens after a batch ends: the chosen action, the question put to the user, the
 * menu names and the closing notice. The action test passes a recording environment to
 * PerformCompletion, which turns each callback into a string, then compares the whole log with the
 * expected one, so an extra, absent or misplaced call fails. The other tests compare returned text
 * directly and need no environment.
 */
#include "convert/Completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace clipmoth::convert;

class RecordingEnvironment : public CompletionEnvironment {
public:
    explicit RecordingEnvironment(bool answer) : m_answer(answer) {}
    // Logs the question before returning the preset answer, so a test sees both its wording and
    // its place among the other calls.
    bool askYesNo(const std::string& text) override {
        calls.push_back("ask:" + text);
        return m_answer;
    }
    void openDestination() override { calls.push_back("open"); }
    void startExitTimer() override { calls.push_back("exit-timer"); }
    void requestPower(bool restart) override { calls.push_back(restart ? "restart" : "power-off"); }
    std::vector<std::string> calls;

private:
    bool m_answer;
};

TEST(CompletionTest, EachActionDoesWhatItsMenuItemSays) {
    // The 3 here must match the count given to PerformCompletion in the loop below.
    const std::string ask3 = "ask:3 tasks have been finished.\rDo you want to open output folder?";
    // The answer matters only where a question is asked: OpenDestination with false stops after
    // asking, while ExitAndOpenDestination with false still opens the folder, then starts the exit
    // timer.
    struct Case {
        CompletionAction action;
        bool answer;
        std::vector<std::string> calls;
    } cases[] = {
        {CompletionAction::None, true, {}},
        {CompletionAction::Exit, true, {"exit-timer"}},
        {CompletionAction::OpenDestination, true, {ask3, "open"}},
        {CompletionAction::OpenDestination, false, {ask3}},
        {CompletionAction::ExitAndOpenDestination, false, {"open", "exit-timer"}},
        {CompletionAction::Restart, true, {"restart"}},
        {CompletionAction::ShutDown, true, {"power-off"}},
    };
    for (const Case& c : cases) {
        RecordingEnvironment env(c.answer);
        PerformCompletion(c.action, 3, env);
        EXPECT_EQ(env.calls, c.calls) << CompletionActionCaption(c.action) << " answer " << c.answer;
    }
}

TEST(CompletionTest, QuestionCountsTheFinishedTasks) {
    EXPECT_EQ(CompletionQuestion(1), "1 task has been finished.\rDo you want to open output folder?");
    EXPECT_EQ(CompletionQuestion(3), "3 tasks have been finished.\rDo you want to open output folder?");
    // With zero tasks the count sentence is dropped but the leading \r stays.
    EXPECT_EQ(CompletionQuestion(0), "\rDo you want to open output folder?");
}

TEST(CompletionTest, MenuNamesKeepTheirOrder) {
    EXPECT_STREQ(CompletionActionObjectName(kDefaultCompletionAction), "OpenDestinationFolder1");
    EXPECT_STREQ(CompletionActionCaption(CompletionAction::ExitAndOpenDestination),
                 "Exit and Open Destination Folder");
    EXPECT_STREQ(CompletionActionObjectName(CompletionAction::ShutDown), "ShutDown1");
}

TEST(CompletionTest, BatchNoticeSaysHowManyConvertedAndFailed) {
    // Failures change the summary and add a second count, so 3 and 1 give "3 files converted, 1
    // failed."; with no failures that part is left out. Nothing finished or failed gives two empty
    // strings.
    struct Case {
        int finished, failed;
        bool cancelled;
        const char* summary;
        const char* body;
    } cases[] = {
        {0, 0, false, "", ""},
        {1, 0, false, "Conversion finished", "1 file converted."},
        {3, 1, false, "Conversion finished with errors", "3 files converted, 1 failed."},
        {0, 2, false, "Conversion finished with errors", "0 files converted, 2 failed."},
        {2, 0, true, "Conversion cancelled", "2 files converted."},
    };
    for (const Case& c : cases) {
        BatchNotice n = BatchEndNotice(c.finished, c.failed, c.cancelled);
        EXPECT_EQ(n.summary, c.summary) << c.finished << "/" << c.failed;
        EXPECT_EQ(n.body, c.body) << c.finished << "/" << c.failed;
    }
}

} // namespace
