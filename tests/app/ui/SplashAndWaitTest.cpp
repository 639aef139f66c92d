/*
 * Checks the wait window and the splash as real widgets, without starting the whole program. The
 * wait window is tried with and without its picture file and over different owners. The splash is
 * driven by mouse events, and its timing state is read between them.
 */
#include "app/ui/SplashWindow.h"
#include "app/ui/WaitWindow.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace clipmoth::app {
namespace {

class SplashAndWaitTest : public ::testing::Test {
protected:
    // Qt needs the application object before the first widget is made.
    static void SetUpTestSuite() { window_test::Application(); }
};

TEST_F(SplashAndWaitTest, WaitWindowAnimatesTheBuiltBarAndToleratesAMissingOne) {
    int errors = 0;
    WaitWindow built(QStringLiteral(CLIPMOTH_PROGRAM_DIR "/"), [&](const QString&) { ++errors; });
    EXPECT_TRUE(built.animated());
    EXPECT_EQ(errors, 0);

    test::TempDir empty;
    QString message;
    WaitWindow missing(QString::fromStdString(empty.path().string() + "/"),
                       [&](const QString& m) { message = m; });
    EXPECT_FALSE(missing.animated());
    EXPECT_TRUE(message.contains(QStringLiteral("Load.gif"))) << message.toStdString();
    missing.show(); // still shows, with its still bar
    EXPECT_TRUE(missing.isVisible());
    EXPECT_EQ(missing.bar()->geometry(), QRect(11, 54, 331, 10));
    EXPECT_EQ(missing.size(), QSize(353, 93));
}

TEST_F(SplashAndWaitTest, WaitWindowCentresOverTheEditDialogWhenItShows) {
    // Each size is halved on its own, rounding down: 50 + 258 - 46 gives y = 262, while halving
    // the difference, (516 - 93) / 2 = 211, would give 261.
    EXPECT_EQ(WaitWindow::centredOver(QRect(100, 50, 877, 516), QSize(353, 93)),
              QPoint(100 + 438 - 176, 50 + 258 - 46));
    QWidget main;
    main.setGeometry(40, 30, 877, 516);
    QWidget edit;
    edit.setGeometry(300, 200, 600, 400);
    WaitWindow wait(QStringLiteral(CLIPMOTH_PROGRAM_DIR "/"));
    wait.setOwners(&main, &edit);
    // With the edit dialog still hidden, the main window is the one to centre over.
    main.show();
    wait.show();
    EXPECT_EQ(wait.pos(), WaitWindow::centredOver(main.frameGeometry(), wait.size()));
    // The place is chosen on showing, so the window is closed and shown again. Both owners are
    // visible now, and the edit dialog wins.
    wait.close();
    edit.show();
    wait.show();
    EXPECT_EQ(wait.pos(), WaitWindow::centredOver(edit.frameGeometry(), wait.size()));
}

TEST_F(SplashAndWaitTest, SplashClickOnThePictureFollowsTheTiming) {
    SplashWindow splash;
    splash.show();
    ASSERT_TRUE(splash.timing().timer1Running());
    QWidget* picture = splash.findChild<QWidget*>(QStringLiteral("Image1"));
    ASSERT_NE(picture, nullptr);
    // Press and release are sent apart so that the state between them can be checked: full opacity
    // at once, with the fade out expected after the release.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(splash.timing().opacity(), 255);
    EXPECT_TRUE(splash.timing().timer2Running());
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(splash.timing().fadingOut());
    // The fade out closes the window on its own.
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 5000);
    EXPECT_TRUE(splash.timing().closed());
    EXPECT_EQ(splash.result(), QDialog::Accepted);
}

} // namespace
} // namespace clipmoth::app
