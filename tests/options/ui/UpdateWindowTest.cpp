/*
 * Runs the update window against a local server and a signed release, and checks what is left in
 * the program folder. The fixture lays out a served folder and a program folder, and setup points
 * the window at both along with the vendor's key. BoxRecorder stands in for the message boxes, so
 * exec can run to its end without a person. The outcomes covered are success, which starts the
 * updater, failure with one message, and cancelling.
 */
#include "options/ui/UpdateWindow.h"
#include "options/UpdateRules.h"
#include "tests/options/LocalServer.h"
#include "tests/options/SignedRelease.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ctime>
#include <thread>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// step.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Writes the boxes down; the cancel question is answered as told.
class BoxRecorder : public UpdateView {
public:
    void setChecking(bool) override {}
    void showTip(const std::string& text) override { tips.push_back(text); }
    // Returning true means OK, which stops the download; false lets it go on.
    bool askOkCancel(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void openWebAddress(const std::string&) override {}
    void showDownload(const std::vector<ManifestFile>&) override {}
    std::vector<std::string> tips, questions;
    bool answer = true;
};

const std::string kProgram = "new program " + std::string(3000, 'x');
const std::string kCatalogue = "new catalogue";

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(served / "clipmoth", kProgram);
        writeFile(served / "format.dat", kCatalogue);
        // Same length as the real catalogue, 13 bytes, so the size alone cannot give it away: only
        // the content differs from what was signed.
        writeFile(served / "evil" / "format.dat", std::string(kCatalogue.size(), 'e'));
        writeFile(served / "release.txt", vendor.sign("6.3", {test::TestVendor::Line("clipmoth", kProgram, 0755),
                                                              test::TestVendor::Line("Data/format.dat", kCatalogue)}));
        // A release with the program alone, for the cancel tests, which download a single file.
        writeFile(served / "solo.txt", vendor.sign("6.3", {test::TestVendor::Line("clipmoth", kProgram, 0755)}));
        writeFile(program / "clipmoth", "old program");
        // A small script takes the updater's place. It leaves upgrade-ran in its own folder as
        // proof that it was started, and needs the execute permission set below.
        writeFile(program / "Upgrade", "#!/bin/sh\ncd \"$(dirname \"$0\")\" && touch upgrade-ran\n");
        fs::permissions(program / "Upgrade", fs::perms::owner_all);
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(server.ok());
    }
    DownloadSetup setup(const std::string& release = "release.txt") const {
        DownloadSetup s;
        s.programFolder = program.string() + "/";
        s.programName = "clipmoth";
        s.publicKey = vendor.publicKey();
        s.releaseUrl = server.url("/" + release);
        // Lower than the signed 6.3, so the release counts as newer.
        s.installedVersion = 6.2;
        s.now = static_cast<int64_t>(std::time(nullptr));
        return s;
    }
    int run(UpdateWindow& w) { return w.exec(); }

    // The order matters: the paths and the server are initialised from dir, and destruction runs
    // backwards, so the server goes before the folder it serves. The folders themselves appear
    // only in SetUp.
    test::TempDir dir;
    fs::path served = dir.path() / "served";
    fs::path program = dir.path() / "program";
    test::LocalServer server{(dir.path() / "served").string()};
    test::TestVendor vendor;
};

TEST_F(UpdateWindowTest, SignedFilesAreHandedToTheUpdater) {
    app::Settings settings(program.string());
    BoxRecorder boxes;
    // The folder is given with a backslash, "Data\\", yet the file must arrive as
    // Data/format.dat.new, matching the signed path Data/format.dat.
    UpdateWindow w(boxes, settings, setup(),
                   {{server.url("/clipmoth"), ""}, {server.url("/format.dat"), "Data\\"}});
    EXPECT_EQ(run(w), QDialog::Accepted);
    EXPECT_EQ(boxes.tips, (std::vector<std::string>{kMsgFinished}));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("[2/2]"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblPercent"))->text(), QStringLiteral("100 %"));
    EXPECT_TRUE(fs::exists(program / "Update.dat"));
    EXPECT_TRUE(fs::exists(program / "Data/format.dat.new"));
    EXPECT_EQ(settings.date(), TodayText());
    // The updater is a separate process that may finish after exec returns, so this waits up to
    // 100 times 50 ms, five seconds.
    for (int i = 0; i < 100 && !fs::exists(program / "upgrade-ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(program / "upgrade-ran"));
}

TEST_F(UpdateWindowTest, FailuresShowTheirMessageAndStartNothing) {
    const struct {
        const char* name;
        std::vector<ManifestFile> files;
        const char* tip;
    } cases[] = {
        {"bytes not as signed", {{server.url("/clipmoth"), ""}, {server.url("/evil/format.dat"), "Data"}},
         kMsgDownloadError},
        {"no Content-Length", {{server.url("/nolength/clipmoth"), ""}, {server.url("/format.dat"), "Data"}},
         kMsgNetwork},
        {"outside the folder", {{server.url("/clipmoth"), "\\..\\..\\"}, {server.url("/format.dat"), "Data"}},
         kMsgDownloadError},
    };
    // The cases share one program folder, so anything a case leaves there would also fail the
    // later ones. The recorder is new each time, so its list holds only that case's messages.
    for (const auto& c : cases) {
        app::Settings settings(program.string());
        BoxRecorder boxes;
        UpdateWindow w(boxes, settings, setup(), c.files);
        EXPECT_EQ(run(w), QDialog::Rejected) << c.name;
        EXPECT_EQ(boxes.tips, (std::vector<std::string>{c.tip})) << c.name;
        EXPECT_FALSE(fs::exists(program / "Update.dat")) << c.name;
        EXPECT_FALSE(fs::exists(program / "upgrade-ran")) << c.name;
        EXPECT_FALSE(fs::exists(program / "clipmoth.part")) << c.name;
        EXPECT_FALSE(fs::exists(program / "clipmoth.new")) << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "clipmoth")) << c.name;
    }
}

TEST_F(UpdateWindowTest, CancelAsksOnlyOnceBytesArrived) {
    app::Settings settings(program.string());
    // The file started (its headers came) but no byte yet: closes at once, no question.
    {
        BoxRecorder boxes;
        UpdateWindow w(boxes, settings, setup("solo.txt"), {{server.url("/stall/clipmoth"), ""}});
        QTimer poll;
        // The name label stays empty until the file has started, which makes it the signal that
        // cancelling now falls between the headers and the first byte.
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (!w.findChild<QLabel*>(QStringLiteral("lblFile"))->text().isEmpty()) w.CancelClick();
        });
        poll.start(50);
        EXPECT_EQ(w.exec(), QDialog::Rejected);
        EXPECT_TRUE(boxes.questions.empty());
        EXPECT_TRUE(boxes.tips.empty());
    }
    // During the file: the question; "Cancel" to it keeps downloading, OK stops.
    {
        BoxRecorder boxes;
        UpdateWindow w(boxes, settings, setup("solo.txt"), {{server.url("/slow/clipmoth"), ""}});
        QTimer poll;
        int asked = 0;
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (!w.findChild<QLabel*>(QStringLiteral("lblFile"))->text().isEmpty() &&
                w.findChild<QLabel*>(QStringLiteral("lblPercent"))->text() != QStringLiteral("0 %")) {
                // The answer must be set before CancelClick, which asks the question. On the first
                // tick asked is 0, so the answer is false and the download goes on; on the next it
                // is 1, so the answer is true and the window closes with asked at 2.
                boxes.answer = asked > 0;
                ++asked;
                w.CancelClick();
            }
        });
        poll.start(100);
        EXPECT_EQ(w.exec(), QDialog::Rejected);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(boxes.questions, (std::vector<std::string>{kMsgCancelQuestion, kMsgCancelQuestion}));
    }
    // Neither way of cancelling may leave a partial file or an update list.
    EXPECT_FALSE(fs::exists(program / "clipmoth.part"));
    EXPECT_FALSE(fs::exists(program / "Update.dat"));
}

} // namespace
} // namespace clipmoth::options
