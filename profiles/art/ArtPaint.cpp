// The painter helpers every family of profile pictures uses.
#include "profiles/art/ArtParts.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace clipmoth::profiles::art {

QImage Canvas(QSize size, qreal dpr) {
    QImage im((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    im.setDevicePixelRatio(dpr);
    im.fill(Qt::transparent);
    return im;
}

void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

bool IsLight(const QColor& c) {
    return c.lightnessF() > 0.72;
}

// A text fitted into a width: the largest pixel size from `largest` down to 8 that fits.
void FittedText(QPainter& p, const QRectF& box, const QString& text, int largest, QFont::Weight weight,
                const QColor& colour) {
    int size = largest;
    QFont f = artFont(size, weight);
    while (size > 8 && QFontMetricsF(f).horizontalAdvance(text) > box.width())
        f = artFont(--size, weight);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// The body of a handset: the colour with a soft top light, a darker rim and a thin highlight.
void Body(QPainter& p, const QRectF& r, qreal radius, const QColor& base) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, base.lighter(118));
    g.setColorAt(0.55, base);
    g.setColorAt(1, base.darker(118));
    p.setPen(QPen(base.darker(IsLight(base) ? 140 : 160), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, IsLight(base) ? 200 : 70), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1.2, 1.2, -1.2, -1.2), radius - 1, radius - 1);
}

void Play(QPainter& p, const QPointF& c, qreal size, const QColor& colour) {
    QPainterPath tri;
    tri.moveTo(c.x() - size * 0.4, c.y() - size / 2);
    tri.lineTo(c.x() + size * 0.55, c.y());
    tri.lineTo(c.x() - size * 0.4, c.y() + size / 2);
    tri.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(tri);
}

} // namespace clipmoth::profiles::art
