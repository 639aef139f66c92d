// Every end of a batch started with the window's own convert button gives the window back: the
// add button and its shortcut, Clear, the check boxes, Delete and the files a second start hands
// over all work again, and the message names the real cause.
#include "app/App.h"
#include "app/ui/ConvertControls.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "app/ui/SourceListView.h"
#include "controls/ImageButton.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

using window_test::Application;
using window_test::WaitFor;

enum class End { NoJob, AllRefused, Cancelled, Failed, Finished };

struct EndCase {
    const char* name;
    End end;
    // What the boxes said, in order (prefixes).
    std::vector<std::string> messages;
    const char* status; // what the batch line starts with; empty: nothing shown
};

class BatchEnd : public window_test::StartedWindow<::testing::TestWithParam<EndCase>> {
protected:
    static void SetUpTestSuite() { makeClips({{"short.mp4", 1.0, 320, 240}, {"long.mp4", 30.0, 640, 360}}); }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWindow(true)); }

    void load(const char* clip) {
        ASSERT_NO_FATAL_FAILURE(importClips({clip}));
        ASSERT_EQ(app->list().count(), 1);
    }

    QWidget* child(const char* name) const { return window->findChild<QWidget*>(QString::fromLatin1(name)); }
};

TEST_P(BatchEnd, GivesTheWindowBack) {
    const EndCase& c = GetParam();
    ui::ConvertControls* convert = app->convertControls();
    load(c.end == End::Cancelled ? "long.mp4" : "short.mp4");
    switch (c.end) {
    case End::NoJob:
        app->list().at(0).checked = false;
        break;
    case End::AllRefused: {
        // The folder was chosen, then removed: the job cannot be set up.
        const fs::path gone = out.path() / "gone";
        fs::create_directory(gone);
        window->outputFolder()->setFolder(QString::fromStdString(gone.string() + "/"));
        fs::remove(gone);
        break;
    }
    case End::Failed: {
        const std::string notAFolder = dir.file("not a folder");
        std::ofstream(notAFolder) << "a file";
        window->outputFolder()->setFolder(QString::fromStdString(notAFolder + "/"));
        break;
    }
    default:
        break;
    }
    bool ended = false;
    QObject::connect(convert, &ui::ConvertControls::batchEnded, [&ended] { ended = true; });
    auto* run = static_cast<controls::TZebButton*>(child("RUN_Button"));
    ASSERT_TRUE(run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    if (c.end == End::Cancelled) {
        QWidget* cancel = child("cancel_Button");
        ASSERT_TRUE(WaitFor([&] { return !cancel->isHidden() && cancel->isEnabled(); }));
        ASSERT_TRUE(WaitFor([&] { return app->list().at(0).job.progressPercent > 0; }));
        QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    }
    ASSERT_TRUE(WaitFor([&] { return ended; }));

    // The boxes name the real cause, and nothing else.
    ASSERT_EQ(messages.shown.size(), c.messages.size())
        << c.name << ": " << testing::PrintToString(messages.shown);
    for (size_t i = 0; i < c.messages.size(); ++i)
        EXPECT_EQ(messages.shown[i].rfind(c.messages[i], 0), 0u) << c.name << ": " << messages.shown[i];
    const QString status = convert->batchStatus()->text();
    if (*c.status)
        EXPECT_TRUE(status.startsWith(QString::fromLatin1(c.status)))
            << c.name << ": " << status.toStdString();
    else
        EXPECT_TRUE(status.isEmpty()) << c.name << ": " << status.toStdString();

    // Idle: nothing held, convert back, cancel gone.
    EXPECT_FALSE(window->converting()) << c.name;
    EXPECT_EQ(window->busy().holds(), 0) << c.name;
    EXPECT_TRUE(!run->isHidden() && run->isEnabled()) << c.name;
    EXPECT_TRUE(child("cancel_Button")->isHidden()) << c.name;
    for (const char* name : {"ADD_video", "Clear_button", "ZebButton1", "Option_button", "Video_size1"})
        EXPECT_TRUE(child(name)->isEnabled()) << c.name << ": " << name;

    // The check box of the row answers a click.
    QWidget* rows = window->listView();
    const bool wasChecked = app->list().at(0).checked;
    QTest::mouseMove(rows, QPoint(20, 50));
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, 50));
    EXPECT_NE(app->list().at(0).checked, wasChecked) << c.name;

    // Files handed over by a second start come in at once.
    app->handOver({QString::fromStdString(media->file(c.end == End::Cancelled ? "short.mp4" : "long.mp4"))});
    ASSERT_TRUE(WaitFor([&] { return app->list().count() == 2 && !window->importing(); })) << c.name;

    // The list menu's Delete removes the current item; Clear empties the list.
    window->listView()->action("Delete1")->trigger();
    EXPECT_EQ(app->list().count(), 1) << c.name;
    QTest::mouseClick(child("Clear_button"), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(app->list().empty()) << c.name;
    // A new list starts with a clean batch line.
    EXPECT_TRUE(convert->batchStatus()->text().isEmpty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnd, BatchEnd,
    ::testing::Values(
        EndCase{"NoJob", End::NoJob, {"Clipmoth: Please select the files you want to rip!"}, ""},
        EndCase{"AllRefused", End::AllRefused, {"Clipmoth: Cannot do convert, Error: "}, ""},
        EndCase{"Cancelled", End::Cancelled, {}, "Cancelled: "},
        EndCase{"Failed", End::Failed, {"Clipmoth: Title "}, "Failed: "},
        EndCase{"Finished", End::Finished, {"Tip? 1 task has been finished."}, "Total: 100%"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace clipmoth::app
