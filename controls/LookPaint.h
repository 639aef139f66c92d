#pragma once
// Helpers shared by the look's drawing files; not part of the look's interface.
#include "controls/Look.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace clipmoth::controls::look::detail {

// A transparent picture of a logical size at a pixel ratio.
inline QImage canvas(QSize size, qreal dpr) {
    QImage im((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    im.setDevicePixelRatio(dpr);
    im.fill(Qt::transparent);
    return im;
}

inline void smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

inline QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

inline QColor alpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// The program's mark: a rounded square in the accent colour with a stylised moth of two wings over
// a play triangle. Drawn into box.
void drawLogo(QPainter& p, const QRectF& box);
// Text in a box with the interface font.
void drawText(QPainter& p, const QRectF& box, int flags, const QString& text, int pixelSize,
              QFont::Weight weight, const QColor& colour);
// The rounded window outline: body fill, 1-pixel frame inside the edge.
QPainterPath roundedPath(const QRectF& r, qreal radius);
void drawCard(QPainter& p, const QRectF& r, qreal radius = 6);

} // namespace clipmoth::controls::look::detail
