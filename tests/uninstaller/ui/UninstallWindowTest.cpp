/*
 * Drives the uninstall window over a small hand-made installation, without a display, until it
 * reports that it is done. The test builds a Removal from manifest lines, hands it to the window
 * with a callback, starts the removal and pumps Qt events until the callback sets a flag. It then
 * compares the window's position and label, and the disk, with the manifest.
 */
#include "uninstaller/ui/UninstallWindow.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace clipmoth::uninstaller {
namespace {
namespace fs = std::filesystem;

// The window works through the manifest on its timers, shows each file, and ends at the last line.
TEST(UninstallWindow, RemovesEveryEntryAndReportsTheEnd) {
    test::TempDir dir;
    const fs::path prefix = dir.path() / "opt/clipmoth";
    fs::create_directories(prefix / "Data");
    for (const char* name : {"clipmoth", "format.dat", "Data/oldfilm.dat"})
        std::ofstream(prefix / name) << name;
    const std::string folder = prefix.string() + "/";
    const std::vector<std::string> lines{kHeader,
                                         folder + "clipmoth",
                                         folder + "format.dat",
                                         folder + "Data/oldfilm.dat",
                                         "<DIR>" + folder + "Data",
                                         "<SDIR>" + prefix.string()};
    // This desktop entry does not exist, so the run covers the listed entries alone.
    Removal removal(folder, lines, (dir.path() / "applications/clipmoth.desktop").string());
    bool done = false;
    UninstallWindow window(removal, folder, [&] { done = true; });
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Clipmoth Uninstall"));
    EXPECT_EQ(window.size(), QSize(496, 360));
    auto* status = window.findChild<QLabel*>(QStringLiteral("Label_status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), folder); // the install folder until the first file
    window.show();
    window.startRemoval();
    QElapsedTimer clock;
    clock.start();
    // The window's timers fire only while events are processed. After 20 seconds the loop gives up
    // and the assertion below fails.
    while (!done && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(done);
    EXPECT_EQ(window.position(), removal.count());
    // The last file stays on the label; the two folder entries after it do not change it.
    EXPECT_EQ(status->text().toStdString(), folder + "Data/oldfilm.dat");
    EXPECT_FALSE(fs::exists(prefix));
    // The parent folder stays, although nothing is left in it.
    EXPECT_TRUE(fs::exists(dir.path() / "opt"));
}

} // namespace
} // namespace clipmoth::uninstaller

// The platform variable is set before QApplication, which reads it when constructed; a value from
// the caller is kept. The application object lives until the tests have run, because widgets need
// it.
int main(int argc, char** argv) {
    // Listing the tests happens outside ctest's environment: never look for a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
