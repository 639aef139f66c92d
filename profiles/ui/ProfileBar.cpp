/*
 * Draws the bar and turns Qt's hover, mouse and key events into calls on the ProfileChooser. The
 * widget adds no state of its own: a handler tells the chooser first and then calls update(), and
 * the next paint reads the look, category and name back from the chooser. The chooser is held by
 * reference, so it must outlive the widget.
 */
#include "profiles/ui/ProfileBar.h"

#include "profiles/art/ArtLook.h"
#include "profiles/art/ProfileArt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace clipmoth::profiles::ui {

using namespace art;

// Buttons other than right and middle, such as the extra side buttons of a mouse, count as the
// left one.
MouseButton ToChooserButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return MouseButton::Left;
    }
}

ProfileBar::ProfileBar(ProfileChooser& chooser, QWidget* parent) : QWidget(parent), m_chooser(chooser) {
    setObjectName(QStringLiteral("profile_bar"));
    setAccessibleName(QStringLiteral("Output format"));
    setAccessibleDescription(QStringLiteral("The output profile; press to choose another"));
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ProfileBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const BarLook look = m_chooser.barLook();
    // Keyboard focus lights the bar too, so someone who tabs to it sees where the keys will go.
    const bool lit = look == BarLook::Hover || hasFocus();
    // The three looks: plain, lit under the mouse, and the start-up look (plain, muted frame).
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(lit ? qc(colour::kAccent) : qc(colour::kCardLine), 1));
    p.setBrush(lit ? qc(colour::kAccentSoft) : qc(colour::kCard));
    p.drawRoundedRect(r, 4, 4);

    const QImage icon = CategoryIcon(m_chooser.currentCategory(), devicePixelRatioF());
    if (!icon.isNull()) p.drawImage(QPointF(5, 2.5), icon);

    // The text starts right of the icon and stops short of the caret. At the fixed width of 622
    // the box runs from 25 to 602, and the caret from 607 to 615.
    const QRect textBox(25, 3, width() - 20 - 25, height() - 5);
    p.setFont(artFont(12, look == BarLook::Startup ? QFont::Normal : QFont::DemiBold));
    p.setPen(qc(colour::kText));
    const QString name = QString::fromLocal8Bit(m_chooser.currentName());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, textBox.width()));

    // A caret says the bar opens a choice.
    QPainterPath caret;
    const qreal cx = width() - 11, cy = height() / 2.0;
    caret.moveTo(cx - 4, cy - 2);
    caret.lineTo(cx, cy + 2);
    caret.lineTo(cx + 4, cy - 2);
    p.setPen(QPen(lit ? qc(colour::kAccent) : qc(colour::kTextMuted), 1.6, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(caret);
}

void ProfileBar::enterEvent(QEnterEvent*) {
    m_chooser.barMouseEnter();
    update();
}

void ProfileBar::leaveEvent(QEvent*) {
    m_chooser.barMouseLeave();
    update();
}

void ProfileBar::mousePressEvent(QMouseEvent* e) {
    m_chooser.barMouseDown(ToChooserButton(e->button()));
    update();
}

void ProfileBar::mouseReleaseEvent(QMouseEvent* e) {
    m_chooser.barMouseUp(ToChooserButton(e->button()));
    update();
}

void ProfileBar::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // These keys stand in for a left press, so keyboard and mouse reach the chooser by the
        // same call.
        m_chooser.barMouseDown(MouseButton::Left);
        update();
        return;
    default:
        // The base class ignores keys it doesn't use, which lets the parent widget have them.
        QWidget::keyPressEvent(e);
    }
}

} // namespace clipmoth::profiles::ui
