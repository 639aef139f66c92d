// The profile pictures: a white card with the handset or the format badge above its label.
// Everything is drawn in logical pixels of the 82 x 107 card; the painter scales to the ratio.
// The families of pictures are drawn in Handsets.cpp, Badges.cpp and TodayArt.cpp, the category
// icons in CategoryIcons.cpp.
#include "profiles/art/ProfileArt.h"

#include "profiles/art/ArtParts.h"

#include <QFontMetricsF>

namespace clipmoth::profiles::art {

namespace {

void paintCard(QPainter& p) {
    const QRectF card(0.5, 0.5, kPictureSize.width() - 1, kPictureSize.height() - 1);
    p.setPen(QPen(qc(colour::kCardLine), 1));
    p.setBrush(qc(colour::kCard));
    p.drawRoundedRect(card, 6, 6);
}

void paintLabel(QPainter& p, const QString& text) {
    // One line from 12 pixels down to 9; a longer label takes two lines, cut at the end if need be.
    const QRectF box(3, 83, kPictureSize.width() - 6, 21);
    for (int size = 12; size >= 9; --size) {
        if (QFontMetricsF(artFont(size, QFont::Bold)).horizontalAdvance(text) <= box.width()) {
            FittedText(p, box, text, size, QFont::Bold, qc(colour::kText));
            return;
        }
    }
    const QFont f = artFont(9, QFont::Bold);
    const QFontMetricsF m(f);
    QString first = text, rest;
    for (qsizetype at = text.lastIndexOf(u' '); at > 0; at = text.lastIndexOf(u' ', at - 1)) {
        if (m.horizontalAdvance(text.left(at)) <= box.width()) {
            first = text.left(at);
            rest = text.mid(at + 1);
            break;
        }
    }
    p.setFont(f);
    p.setPen(qc(colour::kText));
    const qreal line = m.height();
    const qreal top = box.center().y() - (rest.isEmpty() ? line / 2 : line);
    p.drawText(QRectF(box.left(), top, box.width(), line), Qt::AlignCenter,
               m.elidedText(first, Qt::ElideRight, box.width()));
    if (!rest.isEmpty())
        p.drawText(QRectF(box.left(), top + line, box.width(), line), Qt::AlignCenter,
                   m.elidedText(rest, Qt::ElideRight, box.width()));
}

} // namespace

bool HasProfilePicture(const std::string& icon) {
    return FindPhone(icon) || FindBadge(icon) || FindNow(icon);
}

QString ProfileLabel(const std::string& icon) {
    if (const Now* n = FindNow(icon)) return QString::fromLatin1(n->label);
    if (const Phone* ph = FindPhone(icon)) return QString::fromLatin1(ph->label);
    if (const Badge* b = FindBadge(icon)) return QString::fromLatin1(b->label);
    return {};
}

QImage ProfilePicture(const std::string& icon, qreal dpr, const QString& label) {
    const Phone* phone = FindPhone(icon);
    const Badge* badge = phone ? nullptr : FindBadge(icon);
    const Now* now = phone || badge ? nullptr : FindNow(icon);
    if (!phone && !badge && !now) return {};
    QImage im = Canvas(kPictureSize, dpr);
    QPainter p(&im);
    Smooth(p);
    paintCard(p);
    if (phone)
        DrawPhone(p, *phone);
    else if (badge)
        DrawBadge(p, *badge);
    else
        DrawNow(p, *now);
    paintLabel(p, label.isEmpty() ? ProfileLabel(icon) : label);
    return im;
}

} // namespace clipmoth::profiles::art
