#include "controls/ImageButton.h"
#include "platform/IniFile.h"
#include "options/UpdateCheck.h"
#include "options/UpdateRules.h"
#include "options/ui/OptionsDialog.h"
#include "options/ui/OptionsPart.h"
#include "tests/options/LocalServer.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> g_warnings;
void collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_warnings.push_back(text.toStdString());
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

// "Check Now" from the options dialog opened by the main window's button, as a person does it:
// the check's box comes and goes, the dialog closes, and no modal loop is entered twice.
TEST(CheckNow, RunsNoDialogLoopInsideItself) {
    // A packaged install says that its updates come from the package manager, and fetches nothing.
    for (bool packaged : {false, true}) {
        test::TempDir dir;
        std::ofstream(dir.path() / "up.txt") << "6.1\n";
        if (packaged) std::ofstream(dir.path() / kPackagedFile) << "by the package manager\n";
        test::LocalServer server(dir.path().string());
        ASSERT_TRUE(server.ok());
        app::Settings settings(dir.path().string());
        platform::IniFile(settings.filePath()).writeString("Setup", "UpdateURL", server.url("/up.txt"));

        QWidget main;
        main.resize(400, 300);
        auto* optionButton = new controls::TZebButton(&main);
        optionButton->resize(40, 20);
        main.show();
        OptionsPart part(settings, "6.2", &main, optionButton, {}, [] {});

        g_warnings.clear();
        QtMessageHandler old = qInstallMessageHandler(collect);
        std::vector<std::string> tips;
        QTimer driver;
        int phase = 0;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                tips.push_back(box->text().toStdString());
                box->accept();
                return;
            }
            if (!modal) return;
            if (phase == 0) {
                // Pressed outside this slot: a box it opens at once is closed by the next tick.
                QWidget* now = modal->findChild<QWidget*>(QStringLiteral("Button_now"));
                QTimer::singleShot(0, now, [now] { click(now); });
                phase = 1;
            } else if (phase == 1 && !tips.empty()) {
                // The main window's button reached again while the dialog is open.
                optionButton->click();
                phase = 2;
            } else if (phase == 2) {
                click(modal->findChild<QWidget*>(QStringLiteral("OK_BUTTON")));
                phase = 3;
            }
        });
        driver.start(50);
        int closed = 0;
        QObject::connect(&part.dialog(), &QDialog::finished, [&] { ++closed; });
        click(optionButton);
        // The dialog runs in the program's own loop; this waits for it to close.
        for (int i = 0; i < 200 && closed == 0; ++i)
            QTest::qWait(50);
        qInstallMessageHandler(old);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(phase, 3);
        EXPECT_EQ(tips, std::vector<std::string>{packaged ? kMsgPackaged : kMsgNoUpdates});
        for (const auto& w : g_warnings)
            EXPECT_EQ(w.find("Recursive call"), std::string::npos) << w;
    }
}

} // namespace
} // namespace clipmoth::options

