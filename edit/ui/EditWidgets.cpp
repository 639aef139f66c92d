/*
 * Draws the edit dialog's controls with QPainter and turns mouse input into signals. A pane scales
 * its picture once, on setPicture, and later paints only copy the result, so a resized pane keeps
 * the old scaling until the next setPicture. The selection and the markers share one drag pattern:
 * a left press starts it, moves report while it lasts, and the left release ends it with released.
 * The strip keeps no pictures: each paint reads the list it refers to, which must outlive it.
 */
#include "edit/ui/EditWidgets.h"

#include "common/FitInBox.h"
#include "controls/Look.h"
#include "edit/EditSession.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace clipmoth::edit::ui {

namespace look = controls::look;

// ---- PicturePane ----------------------------------------------------------------------------

PicturePane::PicturePane(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A null picture or an empty box gives a null image and leaves target untouched; target may be
// null. With a 400 x 300 box, a fitted size of 400 x 225 and a ratio of 1.5, the target is at (0,
// 37) and the image has 600 x 338 device pixels.
QImage FitPicture(const QImage& picture, QSize box, qreal dpr, QRect* target) {
    if (picture.isNull() || box.isEmpty()) return {};
    const FittedSize fitted = FitInBox(picture.width(), picture.height(), box.width(), box.height());
    const int w = fitted.width, h = fitted.height;
    const QRect r((box.width() - w) / 2, (box.height() - h) / 2, w, h);
    if (target) *target = r;
    QImage scaled = picture.scaled(int(std::lround(w * dpr)), int(std::lround(h * dpr)),
                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Without the ratio, drawImage would take device pixels for logical ones and draw the picture
    // dpr times too large.
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

// Repeats the centring of FitPicture, so the two must change together or positions taken from this
// rectangle drift from the drawn picture.
QRect PicturePane::pictureRect(QSize pictureSize) const {
    if (pictureSize.isEmpty()) return {};
    const FittedSize fitted = FitInBox(pictureSize.width(), pictureSize.height(), width(), height());
    return QRect((width() - fitted.width) / 2, (height() - fitted.height) / 2, fitted.width, fitted.height);
}

void PicturePane::setPicture(const QImage& picture) {
    m_shown = FitPicture(picture, size(), devicePixelRatioF(), &m_target);
    m_overlay.clear();
    update();
}

void PicturePane::setOverlay(const QString& text) {
    m_overlay = text;
    update(); // shown until the picture asked for arrives
}

void PicturePane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_shown.isNull()) p.drawImage(m_target.topLeft(), m_shown);
    if (!m_overlay.isEmpty()) {
        p.setPen(QColor(0, 255, 0));
        p.setFont(look::uiFont(16, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, m_overlay);
    }
}

// ---- SelectionLayer -------------------------------------------------------------------------

namespace {
constexpr double kGrip = 5; // half the size of a handle
} // namespace

SelectionLayer::SelectionLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Moves must arrive with no button held too, as mouseMoveEvent then picks the cursor.
    setMouseTracking(true);
    setCursor(Qt::SizeAllCursor);
}

// Neither clamps to the bounds nor emits changed, so a receiver of changed can set the selection
// without a loop.
void SelectionLayer::setSelection(const RectF& r) {
    m_rect = r;
    update();
}

// Handles are tested before the inside, so they win where both match, and on a tiny band the
// lowest index wins. The reach is 6 pixels: with the left edge at 100, x from 94 to 106 matches
// it.
int SelectionLayer::handleAt(QPointF p) const {
    const double xs[3] = {m_rect.left, (m_rect.left + m_rect.right) / 2, m_rect.right};
    const double ys[3] = {m_rect.top, (m_rect.top + m_rect.bottom) / 2, m_rect.bottom};
    // Around from the top-left: 0 TL, 1 T, 2 TR, 3 R, 4 BR, 5 B, 6 BL, 7 L.
    const int order[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 8; ++i) {
        if (std::abs(p.x() - xs[order[i][0]]) <= kGrip + 1 && std::abs(p.y() - ys[order[i][1]]) <= kGrip + 1)
            return i;
    }
    if (p.x() > m_rect.left && p.x() < m_rect.right && p.y() > m_rect.top && p.y() < m_rect.bottom) return 8;
    return -1;
}

void SelectionLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    // Dim what the crop leaves out.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRect(r);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    // The frame: a stipple of four red and three yellow pixels.
    QPen red(QColor(0xff, 0, 0), 1);
    red.setDashPattern({4, 3});
    QPen yellow(QColor(0xff, 0xff, 0), 1);
    yellow.setDashPattern({3, 4});
    // The pattern repeats every 7 pixels: red covers 0 to 3, and the offset starts yellow at 4,
    // filling red's gap up to 6.
    yellow.setDashOffset(-4);
    // Half a pixel inwards puts the one-pixel line on pixel centres, inside the band.
    const QRectF f = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(red);
    p.drawRect(f);
    p.setPen(yellow);
    p.drawRect(f);
    // Handles.
    p.setPen(QColor(0xff, 0, 0));
    p.setBrush(QColor(0xff, 0xff, 0));
    const double xs[3] = {r.left(), r.center().x(), r.right()};
    const double ys[3] = {r.top(), r.center().y(), r.bottom()};
    for (double x : xs)
        for (double y : ys)
            if (x != xs[1] || y != ys[1])
                p.drawRect(QRectF(x - kGrip + 1, y - kGrip + 1, 2 * kGrip - 2, 2 * kGrip - 2));
}

void SelectionLayer::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_grip = handleAt(e->position());
    m_pressAt = e->position();
    // Each move starts from this copy and not from the last result, so clamping and rounding do
    // not add up and the band meets the pointer again after an overshoot.
    m_pressRect = m_rect;
}

void SelectionLayer::mouseMoveEvent(QMouseEvent* e) {
    if (m_grip < 0) {
        static const Qt::CursorShape shapes[9] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
            Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
            Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeAllCursor};
        const int h = handleAt(e->position());
        setCursor(h < 0 ? Qt::ArrowCursor : shapes[h]);
        return;
    }
    const double dx = e->position().x() - m_pressAt.x();
    const double dy = e->position().y() - m_pressAt.y();
    RectF r = m_pressRect;
    const RectF& b = m_bounds;
    constexpr double kMin = 4;
    if (m_grip == 8) {
        const double w = r.right - r.left, h = r.bottom - r.top;
        // The upper limit subtracts the size, so the band stops whole at the edge: 100 to 200
        // moved by 150 within 0 to 320 becomes 220 to 320. std::clamp needs its lower limit at or
        // below the upper one, so the band has to fit the bounds.
        r.left = std::clamp(r.left + dx, b.left, b.right - w);
        r.top = std::clamp(r.top + dy, b.top, b.bottom - h);
        r.right = r.left + w;
        r.bottom = r.top + h;
    } else {
        const bool left = m_grip == 0 || m_grip == 6 || m_grip == 7;
        const bool right = m_grip == 2 || m_grip == 3 || m_grip == 4;
        const bool top = m_grip == 0 || m_grip == 1 || m_grip == 2;
        const bool bottom = m_grip == 4 || m_grip == 5 || m_grip == 6;
        // The dragged edge stops 4 pixels short of the opposite one, so the band cannot turn
        // inside out: with 100 to 200, pulling the left edge 150 to the right ends at 196.
        if (left) r.left = std::clamp(r.left + dx, b.left, r.right - kMin);
        if (right) r.right = std::clamp(r.right + dx, r.left + kMin, b.right);
        if (top) r.top = std::clamp(r.top + dy, b.top, r.bottom - kMin);
        if (bottom) r.bottom = std::clamp(r.bottom + dy, r.top + kMin, b.bottom);
    }
    if (r == m_rect) return;
    m_rect = r;
    update();
    emit changed(m_rect);
}

void SelectionLayer::mouseReleaseEvent(QMouseEvent* e) {
    // A click on the band without a move still emits released, with no changed before it; a press
    // outside emits neither.
    if (e->button() != Qt::LeftButton || m_grip < 0) return;
    m_grip = -1;
    emit released();
}

// ---- ThumbnailStrip -------------------------------------------------------------------------

ThumbnailStrip::ThumbnailStrip(const sources::SourceList& list, QWidget* parent)
    : QWidget(parent), m_list(list) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ThumbnailStrip::update() {
    // The extra 10 pixels hold the plate of a current last item, which runs past its 74-pixel
    // slot.
    resize(kStripSlot * m_list.count() + 10, height());
    // Qualified, since a plain update() would call this method again without end.
    QWidget::update();
}

void ThumbnailStrip::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_list.empty()) return;
    // Only the slots the scroll box shows are drawn.
    const int first = std::max(0, e->rect().left() / kStripSlot);
    // An exposed range from 150 to 400 gives slots 2 to 5.
    const int last = std::min(m_list.count() - 1, e->rect().right() / kStripSlot);
    for (int k = first; k <= last; ++k) {
        const int x = kStripSlot * k;
        const sources::TDVDItem& it = m_list.at(k);
        if (k == m_list.currentIndex()) {
            p.setPen(QColor(180, 180, 180));
            p.setBrush(QColor(0, 50, 250));
            p.drawRect(QRect(QPoint(x + 7, 2), QPoint(x + 81, 48)));
        }
        const Image& t = it.texts.thumbnail;
        if (t.empty()) continue;
        // The QImage wraps the list's pixels without copying them, so it must not outlive the
        // thumbnail it was made from.
        const QImage picture(t.data.data(), t.width, t.height, t.stride,
                             t.bytesPerPixel == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888);
        p.drawImage(m_list.dvdMode() ? QPoint(x + 12, 1) : QPoint(x + 19, 7), picture);
    }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton)
        emit clickedAt(int(e->position().x()));
}

// ---- TimelineMarker -------------------------------------------------------------------------

TimelineMarker::TimelineMarker(bool start, QWidget* parent) : QWidget(parent), m_start(start) {
    setFixedSize(timeline::kMarkerWidth, timeline::kMarkerHeight);
    setCursor(Qt::SizeHorCursor);
}

void TimelineMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_start ? QColor(0x2f, 0x9e, 0x62) : QColor(0xd6, 0x45, 0x45);
    // A flag: a stem on the side it marks and a pennant pointing into the kept part.
    QPainterPath flag;
    if (m_start) {
        flag.moveTo(0.5, 0.5);
        flag.lineTo(11.5, 5);
        flag.lineTo(0.5, 9.5);
    } else {
        flag.moveTo(11.5, 0.5);
        flag.lineTo(0.5, 5);
        flag.lineTo(11.5, 9.5);
    }
    flag.closeSubpath();
    p.fillPath(flag, isEnabled() ? c : QColor(0xb0, 0xb8, 0xc2));
    p.fillRect(QRectF(m_start ? 0 : 10, 0, 2, 17), isEnabled() ? c.darker(130) : QColor(0x90, 0x98, 0xa2));
}

void TimelineMarker::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_down = true;
    // Global, because a local x would shift whenever the marker itself is moved during the drag.
    emit pressedAt(int(e->globalPosition().x()));
}

void TimelineMarker::mouseMoveEvent(QMouseEvent* e) {
    if (m_down) emit movedTo(int(e->globalPosition().x()));
}

void TimelineMarker::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_down) return;
    m_down = false;
    emit released();
}

} // namespace clipmoth::edit::ui
