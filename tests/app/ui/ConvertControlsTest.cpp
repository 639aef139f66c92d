// Converting from the window's own objects with the real transcoder: the convert and cancel
// buttons, the items' progress, the whole-batch bar, the completion question and the merge tip.
#include "app/ui/ConvertControls.h"
#include "app/App.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "controls/ImageButton.h"
#include "options/ui/OptionsDialog.h"
#include "options/ui/OptionsPart.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

using window_test::Application;
using window_test::WaitFor;

class ConvertFromWindow : public window_test::StartedWindow<> {
protected:
    static void SetUpTestSuite() {
        // Three lengths, so the jobs of a batch end at different times.
        makeClips({{"one.mp4", 1.0, 320, 240},
                   {"two.mp4", 2.0, 320, 240},
                   {"four.mp4", 4.0, 320, 240},
                   {"long1.mp4", 20.0, 640, 360},
                   {"long2.mp4", 20.0, 640, 360}});
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWindow(false));
        controls = app->convertControls();
        ASSERT_NE(controls, nullptr);
    }

    // Imports the clips with the named profile current.
    void load(const std::string& profileName, std::initializer_list<const char*> clips) {
        const auto& catalogue = *app->startup().catalogue;
        for (int i = 0; i < catalogue.count(); ++i)
            if (catalogue.at(i).Name == profileName) app->run().profileIndex = i;
        ASSERT_NO_FATAL_FAILURE(importClips(clips));
        ASSERT_EQ(app->list().count(), static_cast<int>(clips.size()));
        for (int i = 0; i < app->list().count(); ++i)
            app->list().at(i).checked = true;
    }

    // Runs a batch and waits for its end, recording every value the whole-batch bar showed.
    void convertAndWait() {
        QObject::connect(controls->batchBar(), &QProgressBar::valueChanged,
                         [this](int v) { barValues.push_back(v); });
        bool ended = false;
        QObject::connect(controls, &ui::ConvertControls::batchEnded, [&ended] { ended = true; });
        controls->run();
        ASSERT_TRUE(WaitFor([&] { return ended; }));
    }

    std::vector<std::string> outputs() const {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(out.path()))
            if (e.is_regular_file()) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    ui::ConvertControls* controls = nullptr;
    std::vector<int> barValues;
};

TEST_F(ConvertFromWindow, ABatchOfThreeTwoAtATimeFinishesWithASteadyBarAndAsks) {
    load("Nokia X1-01", {"one.mp4", "two.mp4", "four.mp4"});
    app->settings().setBatchCount(2);
    auto* run = window->findChild<controls::TZebButton*>("RUN_Button");
    ASSERT_TRUE(run && run->isEnabled());
    convertAndWait();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app->list().at(i).job.progressPercent, 100) << i;
    EXPECT_EQ(outputs().size(), 3u);
    EXPECT_EQ(controls->session().runner().parallelCount(), 2);
    // The bar only moves forward and ends full; the line says so.
    ASSERT_FALSE(barValues.empty());
    EXPECT_TRUE(std::is_sorted(barValues.begin(), barValues.end()));
    EXPECT_EQ(controls->batchBar()->value(), 100);
    EXPECT_TRUE(controls->batchStatus()->text().startsWith("Total: 100%"))
        << controls->batchStatus()->text().toStdString();
    // "Open Destination Folder" asks with the count; No opens nothing.
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back(), "Tip? 3 tasks have been finished.\rDo you want to open output folder?");
    // The window is given back.
    EXPECT_TRUE(!run->isHidden() && run->isEnabled());
    EXPECT_TRUE(window->findChild<QWidget*>("cancel_Button")->isHidden());
    EXPECT_TRUE(window->findChild<QWidget*>("ADD_video")->isEnabled());
    EXPECT_FALSE(window->converting());
}

TEST_F(ConvertFromWindow, OneFinishedJobAsksInTheSingular) {
    load("Nokia X1-01", {"one.mp4"});
    convertAndWait();
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back(), "Tip? 1 task has been finished.\rDo you want to open output folder?");
    EXPECT_EQ(app->run().lastOutputFile, controls->session().runner().lastOutputFile());
    EXPECT_TRUE(fs::exists(app->run().lastOutputFile));
}

// A job that fails while running: the warning keeps its own text and carries the engine's reason
// as its detail.
TEST_F(ConvertFromWindow, AFailedJobsWarningCarriesTheReason) {
    load("Nokia X1-01", {"one.mp4"});
    const std::string notAFolder = dir.file("not a folder");
    std::ofstream(notAFolder) << "a file";
    window->outputFolder()->setFolder(QString::fromStdString(notAFolder + "/"));
    convertAndWait();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("Clipmoth: Title " + notAFolder + "/", 0), 0u) << messages.shown[0];
    EXPECT_TRUE(messages.shown[0].ends_with(" can not be convert, click 'Ok' button continue."))
        << messages.shown[0];
    ASSERT_EQ(messages.details.size(), 1u);
    EXPECT_NE(messages.details[0].find("Not a directory"), std::string::npos) << messages.details[0];
}

TEST_F(ConvertFromWindow, CancelDuringTwoRunningJobsLeavesNothing) {
    load("Nokia Lumia 920", {"long1.mp4", "long2.mp4"});
    app->settings().setBatchCount(2);
    controls->setCompletionAction(convert::CompletionAction::ShutDown); // must not happen after a cancel
    bool ended = false;
    QObject::connect(controls, &ui::ConvertControls::batchEnded, [&ended] { ended = true; });
    controls->run();
    ASSERT_TRUE(WaitFor([&] { return controls->session().runner().startedJobs().size() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return !window->findChild<QWidget*>("cancel_Button")->isHidden(); }));
    // While it runs, the list only displays and adding is off.
    EXPECT_TRUE(window->converting());
    EXPECT_FALSE(window->findChild<QWidget*>("ADD_video")->isEnabled());
    controls->cancel();
    ASSERT_TRUE(WaitFor([&] { return ended; }));

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(app->list().at(i).job.progressPercent, 0) << i;
    EXPECT_TRUE(outputs().empty());
    for (const auto& m : messages.shown)
        EXPECT_EQ(m.find("Tip?"), std::string::npos) << m;
    EXPECT_FALSE(window->findChild<QWidget*>("RUN_Button")->isHidden());
}

TEST_F(ConvertFromWindow, MergeTipShowsOnceAndTheBoxReachesTheBatch) {
    load("Nokia X1-01", {"one.mp4", "two.mp4"});
    controls->mergeBox()->click();
    controls->mergeBox()->click();
    controls->mergeBox()->click();
    EXPECT_TRUE(app->run().merge);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              "Clipmoth: 1.After activate the \"Merge into one file\", all of selected items \r"
              "  will be merged to one video file. \r"
              "2.If you have used video cutting, this function will be disabled.");
    EXPECT_EQ(app->settings().mergeTip(), "1");
    convertAndWait();
    EXPECT_EQ(outputs().size(), 1u); // both clips in one file
}

TEST_F(ConvertFromWindow, CompletionMenuChecksTheChosenAction) {
    EXPECT_EQ(controls->completionAction(), convert::CompletionAction::OpenDestination);
    QAction* exitItem = controls->completionMenu()->findChild<QAction*>("Exit1");
    ASSERT_NE(exitItem, nullptr);
    exitItem->trigger();
    EXPECT_EQ(controls->completionAction(), convert::CompletionAction::Exit);
    EXPECT_TRUE(exitItem->isChecked());
    EXPECT_FALSE(controls->completionMenu()->findChild<QAction*>("OpenDestinationFolder1")->isChecked());

    // The options dialog's hidden list holds the same choice, and a change there checks the menu.
    auto* hidden = app->optionsPart()->dialog().findChild<QComboBox*>("ComboBox1");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->currentIndex(), 1);
    app->optionsPart()->dialog().ComboBox1Change(5);
    EXPECT_EQ(controls->completionAction(), convert::CompletionAction::ShutDown);
    EXPECT_TRUE(controls->completionMenu()->findChild<QAction*>("ShutDown1")->isChecked());
    EXPECT_FALSE(exitItem->isChecked());
}

} // namespace
} // namespace clipmoth::app
