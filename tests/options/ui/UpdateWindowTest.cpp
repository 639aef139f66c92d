#include "options/ui/UpdateWindow.h"
#include "options/UpdateRules.h"
#include "tests/options/LocalServer.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sodium.h>
#include <thread>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Writes the boxes down; the cancel question is answered as told.
class BoxRecorder : public UpdateView {
public:
    void setChecking(bool) override {}
    void showTip(const std::string& text) override { tips.push_back(text); }
    bool askOkCancel(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void openWebAddress(const std::string&) override {}
    void showDownload(const std::vector<ManifestFile>&) override {}
    std::vector<std::string> tips, questions;
    bool answer = true;
};

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_pk, m_sk);
        serve("clipmoth", "new program " + std::string(3000, 'x'));
        serve("format.dat", "new catalogue");
        WriteFile(served / "tampered", "not what was signed");
        fs::copy_file(served / "format.dat.sig", served / "tampered.sig");
        WriteFile(program / "clipmoth", "old program");
        WriteFile(program / "Upgrade", "#!/bin/sh\ncd \"$(dirname \"$0\")\" && touch upgrade-ran\n");
        fs::permissions(program / "Upgrade", fs::perms::owner_all);
        ASSERT_TRUE(server.ok());
    }
    void serve(const std::string& name, const std::string& content) {
        WriteFile(served / name, content);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(content.data()),
                             content.size(), m_sk);
        WriteFile(served / (name + ".sig"), std::string(reinterpret_cast<const char*>(sig), sizeof sig));
    }
    DownloadSetup setup() const {
        return {program.string() + "/", "clipmoth", "clipmoth",
                std::string(reinterpret_cast<const char*>(m_pk), sizeof m_pk)};
    }
    int run(UpdateWindow& w) { return w.exec(); }

    test::TempDir dir;
    fs::path served = dir.path() / "served";
    fs::path program = dir.path() / "program";
    test::LocalServer server{(dir.path() / "served").string()};
    unsigned char m_pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_sk[crypto_sign_SECRETKEYBYTES];
};

TEST_F(UpdateWindowTest, SignedFilesAreHandedToTheUpdater) {
    app::Settings settings(program.string());
    BoxRecorder boxes;
    UpdateWindow w(boxes, settings, setup(),
                   {{server.url("/clipmoth"), ""}, {server.url("/format.dat"), "Data\\"}});
    EXPECT_EQ(run(w), QDialog::Accepted);
    EXPECT_EQ(boxes.tips, (std::vector<std::string>{kMsgFinished}));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("[2/2]"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblPercent"))->text(), QStringLiteral("100 %"));
    EXPECT_TRUE(fs::exists(program / "Update.dat"));
    EXPECT_TRUE(fs::exists(program / "Data/format.dat.new"));
    EXPECT_EQ(settings.date(), TodayText());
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
        {"bad signature", {{server.url("/clipmoth"), ""}, {server.url("/tampered"), ""}}, kMsgDownloadError},
        {"no Content-Length", {{server.url("/nolength/clipmoth"), ""}}, kMsgNetwork},
        {"outside the folder", {{server.url("/clipmoth"), "\\..\\..\\"}}, kMsgDownloadError},
    };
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
        UpdateWindow w(boxes, settings, setup(), {{server.url("/stall/clipmoth"), ""}});
        QTimer poll;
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
        UpdateWindow w(boxes, settings, setup(), {{server.url("/slow/clipmoth"), ""}});
        QTimer poll;
        int asked = 0;
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (!w.findChild<QLabel*>(QStringLiteral("lblFile"))->text().isEmpty() &&
                w.findChild<QLabel*>(QStringLiteral("lblPercent"))->text() != QStringLiteral("0 %")) {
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
    EXPECT_FALSE(fs::exists(program / "clipmoth.part"));
    EXPECT_FALSE(fs::exists(program / "Update.dat"));
}

} // namespace
} // namespace clipmoth::options
