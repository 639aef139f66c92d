/*
 * Runs the splash window as a thin shell around m_timing. Timer ticks, clicks and closeNow() first
 * change m_timing, then call sync(), which applies its state to the opacity, the two QTimers and
 * the closing. The wait cursor is held from the first show until the window closes.
 */
#include "app/ui/SplashWindow.h"

#include "controls/ImageControl.h"
#include "controls/Look.h"

#include <QApplication>
#include <QScreen>

namespace clipmoth::app {

namespace look = controls::look;

SplashWindow::SplashWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LOGO_FLASH"));
    setWindowTitle(QStringLiteral("LOGO_FLASH"));
    setAccessibleName(tr("Clipmoth is starting"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(look::kSplash);
    // Starts fully transparent, so nothing flashes up before the first sync().
    setWindowOpacity(0);

    m_image = new controls::TZebImage(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAccessibleName(tr("Clipmoth"));
    m_image->setGeometry(rect());
    m_image->setPicture(look::splash(devicePixelRatioF()));
    connect(m_image, &controls::TZebImage::pressed, this, &SplashWindow::onPicture);
    connect(m_image, &controls::TZebImage::released, this, &SplashWindow::onPicture);

    m_timer1.setInterval(SplashTiming::kFadeMs);
    m_timer2.setInterval(SplashTiming::kHoldMs);
    connect(&m_timer1, &QTimer::timeout, this, [this] {
        m_timing.timer1Tick();
        sync();
    });
    connect(&m_timer2, &QTimer::timeout, this, [this] {
        m_timing.timer2Tick();
        sync();
    });
}

QPoint SplashWindow::centredOn(const QRect& screen, QSize size) {
    // On a screen 1920 wide starting at 0, a window 480 wide gets x = 960 - 240 = 720.
    return {screen.left() + screen.width() / 2 - size.width() / 2,
            screen.top() + screen.height() / 2 - size.height() / 2};
}

void SplashWindow::showEvent(QShowEvent* event) {
    if (const QScreen* s = screen()) move(centredOn(s->geometry(), size()));
    // Drawn again for the screen the window is really on.
    m_image->setPicture(look::splash(devicePixelRatioF()));
    // Override cursors form a stack, so m_cursorSet pairs one set with one restore, even if the
    // window is shown twice or both closing paths run.
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    QDialog::showEvent(event);
    m_timing.start();
    sync();
}

void SplashWindow::closeEvent(QCloseEvent* event) {
    m_timer1.stop();
    m_timer2.stop();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    QDialog::closeEvent(event);
}

void SplashWindow::closeNow() {
    m_timing.closeNow();
    sync();
}

void SplashWindow::onPicture() {
    m_timing.click();
    sync();
}

void SplashWindow::sync() {
    if (m_timing.closed()) {
        m_timer1.stop();
        m_timer2.stop();
        if (isVisible()) accept(); // closes the modal loop; the cursor comes back in closeEvent
        if (m_cursorSet) {
            QApplication::restoreOverrideCursor();
            m_cursorSet = false;
        }
        return;
    }
    // Opacity counts from 0 to 255 and Qt wants 0.0 to 1.0.
    setWindowOpacity(m_timing.opacity() / 255.0);
    // Timers are touched only on a change: start() on a running timer would begin its interval
    // again, and a click could delay the next tick.
    if (m_timing.timer1Running() != m_timer1.isActive())
        m_timing.timer1Running() ? m_timer1.start() : m_timer1.stop();
    if (m_timing.timer2Running() != m_timer2.isActive())
        m_timing.timer2Running() ? m_timer2.start() : m_timer2.stop();
}

} // namespace clipmoth::app
