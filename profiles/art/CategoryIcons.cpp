// The category icons of the profile bar (16 x 16 logical pixels), one painter a chooser page.
#include "profiles/art/ProfileArt.h"

#include "profiles/Format.h"
#include "profiles/art/ArtParts.h"

#include <QPainterPath>

#include <iterator>

namespace clipmoth::profiles::art {

namespace {

// Paints the small icons of the chooser pages in shades of the accent colour, some with white
// details, on a transparent ground. CategoryIcon checks the page number, makes the image and calls
// the painter that stands at that index in kCategories. Painters leave their pen and brush behind,
// so each sets its own before drawing. The series pages share smallPhone and differ only in the
// mark on its screen.
void smallPhone(QPainter& p, const QColor& c, const QString& mark) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(3.5, 0.5, 9, 15), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.8, 2.3, 6.4, 9.4));
    // Lumia passes no mark and draws its tiles on the blank screen instead.
    if (mark.isEmpty()) return;
    // Text takes the pen's colour, and the pen was off for the filled shapes.
    p.setPen(c);
    p.setFont(artFont(mark.size() > 1 ? 5 : 8, QFont::Black));
    p.drawText(QRectF(4.8, 2.3, 6.4, 9.4), Qt::AlignCenter, mark);
}

// Recent: a clock.
void recent(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 4.3));
    p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
}

// Lumia: tiles on a phone.
void lumia(QPainter& p, const QColor& c) {
    smallPhone(p, c, {});
    // smallPhone leaves a white brush, which would hide the tiles on the white screen.
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(5.5 + (i % 2) * 2.8, 3.3 + (i / 2) * 2.8, 2.2, 2.2));
    // As wide as both columns with their gap, 2.2 + 0.6 + 2.2 = 5, and 0.6 below the second row,
    // which ends at 8.3.
    p.drawRect(QRectF(5.5, 8.9, 5, 2));
}

// The series pages: a phone with the series' letter.
void nSeries(QPainter& p, const QColor& c) {
    smallPhone(p, c, QStringLiteral("N"));
}
void xSeries(QPainter& p, const QColor& c) {
    smallPhone(p, c, QStringLiteral("X"));
}
void eSeries(QPainter& p, const QColor& c) {
    smallPhone(p, c, QStringLiteral("E"));
}
void asha(QPainter& p, const QColor& c) {
    smallPhone(p, c, QStringLiteral("A"));
}
void series5(QPainter& p, const QColor& c) {
    smallPhone(p, c, QStringLiteral("5"));
}

// Other phones: two handsets.
void otherPhones(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.lighter(150));
    p.drawRoundedRect(QRectF(0.5, 2.5, 8, 13), 2, 2);
    // The white outline parts the front handset from the rear one, which it overlaps between x 6.5
    // and 8.5.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6.5, 0.5, 9, 15), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 2.3, 6, 8));
}

// Video: a film frame with a play mark.
void video(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
    Play(p, QPointF(8.3, 8), 6, Qt::white);
}

// Audio: a note.
void audio(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(5, 12.2), 3, 2.4);
    p.drawEllipse(QPointF(12, 10.6), 3, 2.4);
    p.drawRect(QRectF(6.6, 2.5, 1.5, 9.7));
    p.drawRect(QRectF(13.6, 1, 1.5, 9.6));
    // The beam's upper corners meet the tops of the stems, its right end lying at 13.6 + 1.5 =
    // 15.1, and it stays 2.6 deep along the slant.
    QPainterPath beam;
    beam.moveTo(6.6, 2.5);
    beam.lineTo(15.1, 1);
    beam.lineTo(15.1, 3.6);
    beam.lineTo(6.6, 5.1);
    beam.closeSubpath();
    p.drawPath(beam);
}

// HD: a screen with the letters.
void hd(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0.5, 2, 15, 10.5), 1.5, 1.5);
    p.drawRect(QRectF(5, 13.5, 6, 1.5));
    p.setPen(Qt::white);
    p.setFont(artFont(7, QFont::Black));
    p.drawText(QRectF(0.5, 2, 15, 10.5), Qt::AlignCenter, QStringLiteral("HD"));
}

// Web: a globe.
void web(QPainter& p, const QColor& c) {
    p.setPen(QPen(c, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    // This chord and the next stop just inside the circle: 3.4 from the centre the circle is about
    // 5.5 wide to each side, against the 5.4 drawn.
    p.drawLine(QPointF(2.6, 4.6), QPointF(13.4, 4.6));
    p.drawLine(QPointF(2.6, 11.4), QPointF(13.4, 11.4));
}

// Today: a handset of now, held sideways, playing.
void today(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 2.4, 2.4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.7, 4.7, 12.6, 6.6), 1.4, 1.4);
    Play(p, QPointF(8.4, 8), 4.6, c);
}

// By chooser page, 0 "Recent" first; each draws in the accent colour on a transparent icon.
using CategoryPainter = void (*)(QPainter&, const QColor&);
// The position is the page number, so the order matters: 7 gives otherPhones and 12 gives today.
constexpr CategoryPainter kCategories[] = {recent,      lumia, nSeries, xSeries, eSeries, asha, series5,
                                           otherPhones, video, audio,   hd,      web,     today};
static_assert(std::size(kCategories) == kCategoryCount, "one icon a chooser page");

} // namespace

QImage CategoryIcon(int category, qreal dpr) {
    // Checked before the table is indexed; a negative or too large page gives a null image.
    if (category < 0 || category >= static_cast<int>(std::size(kCategories))) return {};
    QImage im = Canvas(kCategoryIconSize, dpr);
    QPainter p(&im);
    Smooth(p);
    kCategories[category](p, qc(colour::kAccent));
    return im;
}

} // namespace clipmoth::profiles::art
