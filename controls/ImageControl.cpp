/*
 * Paints one picture and reports mouse activity over it as signals. A change of picture or stretch
 * mode only schedules a repaint, and painting then reads both. A press sets a flag that the next
 * release consumes, which is how a click is told from a stray release.
 */
#include "controls/ImageControl.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace clipmoth::controls {

TZebImage::TZebImage(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, so mouseMoved would stay
    // silent on a plain hover.
    setMouseTracking(true);
}

void TZebImage::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void TZebImage::setStretch(bool on) {
    m_stretch = on;
    update();
}

QSize TZebImage::sizeHint() const {
    if (m_picture.isNull()) return QWidget::sizeHint();
    // Pixels become logical size: 200 x 100 pixels at ratio 2 give 100 x 50.
    return (QSizeF(m_picture.size()) / m_picture.devicePixelRatio()).toSize();
}

void TZebImage::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter p(this);
    if (m_stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_picture);
    } else {
        p.drawImage(0, 0, m_picture);
    }
}

void TZebImage::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit mouseEntered();
}

void TZebImage::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit mouseLeft();
}

void TZebImage::mousePressEvent(QMouseEvent* event) {
    m_down = true;
    emit pressed(event->button(), event->position().toPoint());
    event->accept();
}

void TZebImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasDown = m_down;
    m_down = false;
    const QPoint pos = event->position().toPoint();
    emit released(event->button(), pos);
    // The left button must come up inside the control; released has already been emitted by then.
    if (wasDown && event->button() == Qt::LeftButton && rect().contains(pos)) emit clicked();
    event->accept();
}

void TZebImage::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

} // namespace clipmoth::controls
