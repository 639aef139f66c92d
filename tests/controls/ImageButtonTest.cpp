/*
 * Drives the real button widget and checks the pixels it paints. A test strip holds four flat
 * colours for normal, hover, pressed and disabled, so a single grabbed pixel tells which frame is
 * on show. Events are sent straight to the widget, so no real mouse is needed. The fade itself
 * runs on the widget's timer and needs the event loop to turn.
 */
#include "controls/ImageButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace clipmoth::controls {
namespace {

class ImageButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static. One instance serves the whole process, hence the check before creating it.
        static int argc = 1;
        static char name[] = "test_controls";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    // Four flat frames, 20 x 10 each, at a pixel ratio: red, green, blue, grey.
    static QImage strip(qreal dpr) {
        const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
        // Sizes here are in device pixels: at ratio 2 the strip is 160 x 20 and each frame 40
        // wide. Setting the ratio at the end makes Qt treat it as 80 x 10 again.
        QImage im(qRound(80 * dpr), qRound(10 * dpr), QImage::Format_ARGB32_Premultiplied);
        for (int k = 0; k < 4; ++k)
            for (int y = 0; y < im.height(); ++y)
                for (int x = 0; x < im.width() / 4; ++x)
                    im.setPixelColor(k * im.width() / 4 + x, y, colours[k]);
        im.setDevicePixelRatio(dpr);
        return im;
    }

    // grab() makes the button paint itself, so this also sets off whatever painting triggers, such
    // as asking the picture source for a new strip.
    static QColor shown(TZebButton& b) { return b.grab().toImage().pixelColor(5, 5); }
};

TEST_F(ImageButtonTest, PictureSetsTheSizeOfOneFrameAndSwitchesTheFadeOn) {
    TZebButton b;
    EXPECT_EQ(b.size(), QSize(105, 105));
    EXPECT_FALSE(b.Ani());
    b.setPicture(QImage());
    EXPECT_EQ(b.size(), QSize(105, 105)); // no picture: the size stays
    b.setPicture(strip(2.0));
    EXPECT_EQ(b.size(), QSize(20, 10)); // logical pixels at ratio 2
    EXPECT_TRUE(b.Ani());
}

TEST_F(ImageButtonTest, PictureSourceDrawsAgainForTheScreenRatio) {
    TZebButton b;
    std::vector<qreal> asked;
    // The first strip is drawn for another screen's ratio, as after a move between screens.
    b.setPictureSource([&](qreal dpr) {
        asked.push_back(dpr);
        return strip(asked.size() == 1 ? 2.0 : dpr);
    });
    // Comes after the source because a new picture switches the fade on, as the test above shows
    // for setPicture.
    b.setAni(false);
    EXPECT_EQ(b.size(), QSize(20, 10));
    b.show();
    EXPECT_EQ(shown(b), QColor(Qt::red));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], b.devicePixelRatioF());
    EXPECT_EQ(b.picture().devicePixelRatio(), b.devicePixelRatioF());
    EXPECT_EQ(b.size(), QSize(20, 10));
    EXPECT_FALSE(b.Ani()); // the button's settings survive the new strip
    b.grab();
    EXPECT_EQ(asked.size(), 2u); // drawn again only when the ratio differs
}

TEST_F(ImageButtonTest, PaintsTheFrameOfItsState) {
    TZebButton b;
    b.setPicture(strip(1.0));
    // Without the fade every state shows at once, so flat colours can be compared exactly.
    b.setAni(false);
    b.show();
    EXPECT_EQ(shown(b), QColor(Qt::red));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(shown(b), QColor(Qt::green));
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown(b), QColor(Qt::blue));
    // The spy starts after the press, so its one signal must come from the release.
    QSignalSpy clicks(&b, &TZebButton::clicked);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(shown(b), QColor(Qt::green));
    b.setEnabled(false);
    EXPECT_EQ(shown(b), QColor(Qt::gray));
    QApplication::sendEvent(&b, &enter); // a disabled button keeps its look
    EXPECT_FALSE(b.fade().timerRunning());
    EXPECT_EQ(shown(b), QColor(Qt::gray));
}

TEST_F(ImageButtonTest, FadeRunsOnItsTimerToTheHoverFrame) {
    TZebButton b;
    b.setPicture(strip(1.0));
    b.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&b, &enter);
    EXPECT_TRUE(b.fade().timerRunning());
    // Processes events until the timer stops, for at most 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!b.fade().timerRunning(), 5000);
    EXPECT_EQ(shown(b), QColor(Qt::green));
    // Half-way blends of red into green have both channels.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    // Just after the leave event the look is still the plain hover frame, so blended has to be
    // checked too. The first level below 150 is 145, when the look still holds 155: red is then
    // 100 and green 154.
    QTRY_VERIFY_WITH_TIMEOUT(b.fade().look().blended && b.fade().level() < 150, 5000);
    const QColor mid = shown(b);
    EXPECT_GT(mid.red(), 0);
    EXPECT_GT(mid.green(), 0);
}

TEST_F(ImageButtonTest, ScreenReadersSeeAPushButtonThatClicks) {
    TZebButton b;
    b.setPicture(strip(1.0));
    b.setAccessibleName(QStringLiteral("Add video"));
    b.show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Add video"));
    QSignalSpy clicks(&b, &TZebButton::clicked);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
    // A press through the accessibility action must be ignored while the button is disabled, so
    // the count stays at 1.
    b.setEnabled(false);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
} // namespace clipmoth::controls
