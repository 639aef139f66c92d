// The look's fonts, window shape and the drawing helpers the picture files share.
#include "controls/LookPaint.h"

#include <QPolygon>

namespace clipmoth::controls::look {

using namespace detail;

void installFontSubstitutions() {
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const char* family :
         {"Arial", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Verdana"})
        QFont::insertSubstitutions(QString::fromLatin1(family), sans);
}

QFont uiFont(int pixelSize, QFont::Weight weight) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

QRegion roundedShape(QSize size) {
    // Scan lines of a rectangle whose corners are quarter ellipses 9 wide and 9 high, like the
    // round-rectangle regions of the original windows: each corner row is inset by the ellipse.
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0) return {};
    const double r = 4.5;
    QRegion region(0, 0, w, h);
    for (int row = 0; row < 5 && row < h; ++row) {
        const double dy = r - (row + 0.5);
        const double dx = r * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (r * r)));
        const int inset = static_cast<int>(std::floor(r - dx + 0.5));
        if (inset <= 0) continue;
        region -= QRegion(0, row, inset, 1);
        region -= QRegion(w - inset, row, inset, 1);
        region -= QRegion(0, h - 1 - row, inset, 1);
        region -= QRegion(w - inset, h - 1 - row, inset, 1);
    }
    return region;
}

void drawFocusRing(QPainter& p, const QRectF& box) {
    p.save();
    smooth(p);
    p.setBrush(Qt::NoBrush);
    const QRectF outer = box.adjusted(1, 1, -1, -1);
    p.setPen(QPen(qc(colour::kAccent), 2));
    p.drawRoundedRect(outer, 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    p.restore();
}

void detail::drawText(QPainter& p, const QRectF& box, int flags, const QString& text, int pixelSize,
                      QFont::Weight weight, const QColor& colour) {
    p.save();
    p.setFont(uiFont(pixelSize, weight));
    p.setPen(colour);
    p.drawText(box, flags, text);
    p.restore();
}

QPainterPath detail::roundedPath(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void detail::drawCard(QPainter& p, const QRectF& r, qreal radius) {
    p.save();
    smooth(p);
    // A soft shadow one pixel below, then the card with a hairline border.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 35, 55, 18));
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    p.setBrush(qc(colour::kCard));
    p.setPen(QPen(qc(colour::kCardLine), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

} // namespace clipmoth::controls::look
