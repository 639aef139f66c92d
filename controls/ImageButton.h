#pragma once
// The image button of every window of both programs: a push button drawn from one picture strip of
// four equal frames side by side (0 normal, 1 hover, 2 pressed, 3 disabled) that cross-fades from
// the normal to the hover frame while the mouse enters and back while it leaves. The fade itself is
// ButtonFade; this widget feeds it the events, runs its 10 ms timer and paints what it says.
//
// Strips come from controls/Look.h (look::buttonStrip and friends) drawn at the screen's device
// pixel ratio: the strip's devicePixelRatio() says how many pixels make one logical pixel, and the
// button's size is one frame in logical pixels.
// Screen readers see it as a push button named by its accessible name (or its caption) whose
// press action clicks it. The keyboard reaches it with Tab (never by a mouse click, which leaves
// the focus where it was); with the focus it shows the look's focus ring, and Space, Enter or
// Return press it.
// Thread: the interface thread.
#include "controls/ButtonFade.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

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
    // A strip drawn for the ratio of the screen the button is on, drawn again when the button
    // finds itself on a screen of another ratio (for example look::mainButtonStrip by name).
    void setPictureSource(std::function<QImage(qreal dpr)> source);
    QSize frameSize() const; // logical size of one frame, 0 x 0 without a picture

    // Optional caption drawn over every frame (bold, centred 20 pixels left of the middle, 9 down).
    void setMYText(const QString& text);
    QString MYText() const { return m_text; }

    void setAni(bool on) { m_ani = on; }
    bool Ani() const { return m_ani; }

    const ButtonFade& fade() const { return m_fade; }

    // A click from the keyboard or a screen reader: emits clicked() when the button is enabled and
    // visible, without changing its look.
    void click();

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
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void syncTimer();
    void onTick();
    QImage frame(int k) const; // frame k of the strip, at the strip's pixel ratio

    void takePicture(const QImage& strip);

    QImage m_picture;
    std::function<QImage(qreal)> m_source;
    QString m_text;
    const QColor m_textColour = Qt::black; // the caption's colour
    bool m_ani = false;
    bool m_pressed = false;
    bool m_keyPressed = false; // Space held down: released, it clicks
    ButtonFade m_fade;
    QTimer m_timer;
    QImage m_blendNormal; // work pictures of the fade, made from frames 0 and 1
    QImage m_blendHover;
};

using ImageButton = TZebButton;

} // namespace clipmoth::controls
