/*
 * Shows a push button cut from a strip of four frames side by side, and passes Qt's events to the
 * ButtonFade that chooses the look. Code that changes m_fade calls syncTimer afterwards, so that
 * the QTimer follows the fade's own flag, and paintEvent draws whatever look is then current. The
 * normal and hover frames are kept as separate images because blending needs them on every tick.
 * The mouse, the keyboard and the accessibility action all end in the clicked signal.
 */
#include "controls/ImageButton.h"

#include "controls/Look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace clipmoth::controls {

namespace {

// The blend mixes each byte on its own, alpha included, which is right for transparent pixels only
// when the colours are already multiplied by alpha. One format also gives both frames the same
// byte layout.
QImage premultiplied(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Presents the widget to assistive tools as a button with a single press action. The action goes
// through click(), so a disabled or hidden button ignores it.
class ZebButtonAccessible : public QAccessibleWidget {
public:
    explicit ZebButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; the button's own text only fills in for an
        // empty one.
        if (t == QAccessible::Name && s.isEmpty()) s = button()->MYText();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) button()->click();
    }

private:
    TZebButton* button() const { return static_cast<TZebButton*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (object && object->isWidgetType() &&
        className == QLatin1String(TZebButton::staticMetaObject.className()))
        return new ZebButtonAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

TZebButton::TZebButton(QWidget* parent) : QWidget(parent) {
    // The static initialiser runs once, for the first button, so the factory is not installed
    // again by later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    resize(kDefaultSize, kDefaultSize);
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::TabFocus);
    m_timer.setInterval(ButtonFade::kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TZebButton::onTick);
}

void TZebButton::setPicture(const QImage& strip) {
    // Dropping the source keeps paintEvent from replacing this fixed picture when the screen's
    // ratio changes.
    m_source = nullptr;
    takePicture(strip);
}

void TZebButton::setPictureSource(std::function<QImage(qreal)> source) {
    m_source = std::move(source);
    takePicture(m_source ? m_source(devicePixelRatioF()) : QImage());
}

void TZebButton::takePicture(const QImage& strip) {
    m_picture = premultiplied(strip);
    m_fade.reset();
    syncTimer();
    if (!m_picture.isNull() && m_picture.width() > 0 && m_picture.height() > 0) {
        resize(frameSize());
        m_ani = true;
        m_blendNormal = frame(ButtonFade::Normal);
        m_blendHover = frame(ButtonFade::Hover);
    } else {
        m_blendNormal = QImage();
        m_blendHover = QImage();
    }
    update();
}

QSize TZebButton::frameSize() const {
    if (m_picture.isNull()) return {0, 0};
    const qreal dpr = m_picture.devicePixelRatio();
    // The strip is measured in device pixels, the widget in logical ones: a 400 x 60 strip at
    // ratio 2 gives a button of 50 x 30.
    return QSize(qRound(m_picture.width() / 4 / dpr), qRound(m_picture.height() / dpr));
}

QImage TZebButton::frame(int k) const {
    const int w = m_picture.width() / 4;
    QImage f = m_picture.copy(k * w, 0, w, m_picture.height());
    f.setDevicePixelRatio(m_picture.devicePixelRatio());
    return f;
}

void TZebButton::click() {
    if (isEnabled() && isVisible()) emit clicked();
}

void TZebButton::setMYText(const QString& text) {
    m_text = text;
    update();
}

QSize TZebButton::sizeHint() const {
    return m_picture.isNull() ? QSize(kDefaultSize, kDefaultSize) : frameSize();
}

void TZebButton::paintEvent(QPaintEvent*) {
    if (m_source && !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF())) {
        // Moved to a screen of another ratio: the same frames, drawn for it.
        const bool ani = m_ani;
        // takePicture resets the fade and switches m_ani on, so both are saved and put back. The
        // syncTimer that follows restarts the timer if a fade was under way.
        const ButtonFade fade = m_fade;
        takePicture(m_source(devicePixelRatioF()));
        m_ani = ani;
        m_fade = fade;
        syncTimer();
    }
    if (m_picture.isNull()) return;
    QPainter p(this);
    if (!isEnabled()) {
        p.drawImage(0, 0, frame(ButtonFade::Disabled));
    } else {
        const ButtonFade::Look look = m_fade.look();
        if (look.blended) {
            // The blend overwrites its first buffer, so it works on a copy and the kept normal
            // frame stays intact for the next tick.
            QImage work = m_blendNormal.copy();
            work.setDevicePixelRatio(m_blendNormal.devicePixelRatio());
            const qsizetype bytes = std::min(work.sizeInBytes(), m_blendHover.sizeInBytes());
            ButtonFade::table().blend(work.bits(), m_blendHover.constBits(), static_cast<size_t>(bytes),
                                      look.level);
            p.drawImage(0, 0, work);
        } else {
            p.drawImage(0, 0, frame(look.frame));
        }
    }
    if (hasFocus() && isEnabled()) look::drawFocusRing(p, QRectF(rect()));
    if (!m_text.isEmpty()) {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(m_textColour);
        const QFontMetrics fm(font);
        // Centred, then moved 20 pixels left: a text 60 wide on a button 200 wide starts at 50.
        const int x = width() / 2 - fm.horizontalAdvance(m_text) / 2 - 20;
        // drawText places the baseline, so adding the ascent puts the top of the text line at 9.
        p.drawText(x, 9 + fm.ascent(), m_text);
    }
}

void TZebButton::enterEvent(QEnterEvent* event) {
    m_fade.enter(m_ani, isEnabled());
    syncTimer();
    update();
    QWidget::enterEvent(event);
    emit mouseEntered();
}

void TZebButton::leaveEvent(QEvent* event) {
    m_fade.leave(m_ani, isEnabled());
    syncTimer();
    update();
    QWidget::leaveEvent(event);
    emit mouseLeft();
}

void TZebButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_fade.press();
        syncTimer();
        update();
    }
    event->accept();
}

void TZebButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const bool wasPressed = m_pressed;
    m_pressed = false;
    m_fade.release();
    syncTimer();
    update();
    event->accept();
    // A release outside the button cancels the click. The signal comes last, when the state is
    // already settled and no member is used after it.
    if (wasPressed && rect().contains(event->position().toPoint())) emit clicked();
}

void TZebButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_fade.reset();
        syncTimer();
        // Forgets a press under way, so its release does not click after the change.
        m_pressed = false;
        update();
    }
    QWidget::changeEvent(event);
}

void TZebButton::hideEvent(QHideEvent* event) {
    m_fade.reset();
    syncTimer();
    m_pressed = false;
    QWidget::hideEvent(event);
}

void TZebButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, so that one is let through; other
    // combinations go to the base class.
    if (!isEnabled() || (event->modifiers() & ~Qt::KeypadModifier).toInt() != 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Space) {
        // Pressed while held, as a push button does; the release clicks.
        if (!event->isAutoRepeat()) {
            m_keyPressed = true;
            m_fade.press();
            syncTimer();
            update();
        }
        event->accept();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        click();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void TZebButton::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are ignored while the key is held, and a space pressed elsewhere does
    // not click here.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_keyPressed) {
        m_keyPressed = false;
        m_fade.reset();
        syncTimer();
        update();
        event->accept();
        click();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TZebButton::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TZebButton::focusOutEvent(QFocusEvent* event) {
    // The key's release will go to another widget, so the held press is dropped without a click.
    if (m_keyPressed) {
        m_keyPressed = false;
        m_fade.reset();
        syncTimer();
    }
    update();
    QWidget::focusOutEvent(event);
}

void TZebButton::syncTimer() {
    // Starting a running QTimer would begin its interval again and delay the next tick, so it is
    // started only when idle.
    if (m_fade.timerRunning() && !m_timer.isActive())
        m_timer.start();
    else if (!m_fade.timerRunning() && m_timer.isActive())
        m_timer.stop();
}

void TZebButton::onTick() {
    m_fade.tick();
    syncTimer();
    update();
}

} // namespace clipmoth::controls
