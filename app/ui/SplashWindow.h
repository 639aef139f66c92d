#pragma once
// The splash window shown while the program starts: the product picture fades in, stays two
// seconds, fades out and the window closes; a press or release on the picture shortens it. The
// timing lives in SplashTiming; this window runs its two timers, shows the opacity and forwards
// the clicks. The entry shows it modally with exec(), centred on the screen.
// Thread: the interface thread.
#include "app/core/SplashTiming.h"

#include <QDialog>
#include <QTimer>

namespace clipmoth::controls {
class TZebImage;
}

namespace clipmoth::app {

class SplashWindow : public QDialog {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    const SplashTiming& timing() const { return m_timing; }
    // The start-up failed: close at once.
    void closeNow();

    // Top-left corner that centres a window of this size on a screen area (integer halves).
    static QPoint centredOn(const QRect& screen, QSize size);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sync(); // timers, opacity and closing as the timing says
    void onPicture();

    SplashTiming m_timing;
    QTimer m_timer1;
    QTimer m_timer2;
    controls::TZebImage* m_image = nullptr;
    bool m_cursorSet = false;
};

} // namespace clipmoth::app
