#pragma once
// The image button of every window of both programs: a push button drawn from one picture strip of
// four equal frames side by side (0 normal, 1 hover, 2 pressed, 3 disabled) that cross-fades from
// the normal to the hover frame while the mouse enters and back while it leaves. The fade itself is
// ButtonFade; this widget feeds it the events, runs its 10 ms timer and paints what it says.
//
// Strips come from controls/Look.h (look::buttonStrip and friends) drawn at the screen's device
// pixel ratio: the strip's devicePixelRatio() says how many pixels make one logical pixel, and the
// button's size is one frame in logical pixels.
// Thread: the interface thread.
#include "controls/ButtonFade.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace clipmoth::controls {

class TZebButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultSize = 105;

    explicit TZebButton(QWidget* parent = nullptr);

    // Assigning a non-empty strip resizes the button to one frame and switches the fade on (call
    // setAni(false) afterwards to turn it off). An empty picture paints nothing and keeps the size.
    void setPicture(const QImage& strip);
    const QImage& picture() const { return m_picture; }
    QSize frameSize() const; // logical size of one frame, 0 x 0 without a picture

    // Optional caption drawn over every frame (bold, centred 20 pixels left of the middle, 9 down).
    void setMYText(const QString& text);
    QString MYText() const { return m_text; }
    void setMYTextColor(const QColor& colour);
    QColor MYTextColor() const { return m_textColour; }

    void setAni(bool on) { m_ani = on; }
    bool Ani() const { return m_ani; }

    const ButtonFade& fade() const { return m_fade; }

    QSize sizeHint() const override;

signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncTimer();
    void onTick();
    QImage frame(int k) const; // frame k of the strip, at the strip's pixel ratio

    QImage m_picture;
    QString m_text;
    QColor m_textColour = Qt::black;
    bool m_ani = false;
    bool m_pressed = false;
    ButtonFade m_fade;
    QTimer m_timer;
    QImage m_blendNormal; // work pictures of the fade, made from frames 0 and 1
    QImage m_blendHover;
};

using ImageButton = TZebButton;

} // namespace clipmoth::controls
