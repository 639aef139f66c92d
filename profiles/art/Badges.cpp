// The badges of the profile pictures: file formats and web services, a tile with the format's name.
#include "profiles/art/ArtParts.h"

#include <QLinearGradient>

namespace clipmoth::profiles::art {

namespace {

// The first text is the lookup key and need not equal what is shown: "3GP2" draws "3G2", and
// "HDMP4" draws "MP4" under the large HD. Colours are written as alpha, red, green, blue. Entries
// that name no mark get WebMark::None, and only the Web painter reads it.
const Badge kBadges[] = {
    {"MP4", BadgeKind::Video, 0xff1f74c0, "MP4", "MPEG-4"},
    {"M4V", BadgeKind::Video, 0xff5b5fc7, "M4V", "iPod Video"},
    {"MOV", BadgeKind::Video, 0xff3a8fd9, "MOV", "QuickTime"},
    {"AVI", BadgeKind::Video, 0xff2f9e62, "AVI", "AVI Video"},
    {"WMV", BadgeKind::Video, 0xff1b87c9, "WMV", "Windows Media"},
    {"ASF", BadgeKind::Video, 0xff3069a8, "ASF", "Windows Media"},
    {"MKV", BadgeKind::Video, 0xff7c4dbb, "MKV", "Matroska"},
    {"3GP", BadgeKind::Video, 0xffe07a1f, "3GP", "Mobile Video"},
    {"3GP2", BadgeKind::Video, 0xffd0602a, "3G2", "Mobile Video"},
    {"MPG", BadgeKind::Video, 0xff2a7f8f, "MPG", "MPEG Video"},
    {"OGG", BadgeKind::Video, 0xffc2453d, "OGG", "Ogg Media"},
    {"DV", BadgeKind::Video, 0xff4e5d6e, "DV", "Digital Video"},
    {"FLV", BadgeKind::Video, 0xffd64545, "FLV", "Flash Video"},
    {"SWF", BadgeKind::Video, 0xffb8322f, "SWF", "Flash Movie"},
    {"MP3", BadgeKind::Audio, 0xff1f74c0, "MP3", "MPEG Audio"},
    {"AAC", BadgeKind::Audio, 0xff2f9e62, "AAC", "AAC Audio"},
    {"M4A", BadgeKind::Audio, 0xff5b5fc7, "M4A", "MPEG-4 Audio"},
    {"AC3", BadgeKind::Audio, 0xff4e5d6e, "AC3", "AC-3 Audio"},
    {"WMA", BadgeKind::Audio, 0xff1b87c9, "WMA", "Windows Media"},
    {"WAV", BadgeKind::Audio, 0xffe07a1f, "WAV", "Wave PCM"},
    {"AIFF", BadgeKind::Audio, 0xffc2453d, "AIFF", "AIFF PCM"},
    {"AU", BadgeKind::Audio, 0xff2a7f8f, "AU", "Sun Audio"},
    {"FLAC", BadgeKind::Audio, 0xff7c4dbb, "FLAC", "Lossless"},
    {"MKA", BadgeKind::Audio, 0xff8a4db0, "MKA", "Matroska Audio"},
    {"HDMP4", BadgeKind::HD, 0xff1f74c0, "MP4", "HD MP4"},
    {"HDMKV", BadgeKind::HD, 0xff7c4dbb, "MKV", "HD MKV"},
    {"HDMOV", BadgeKind::HD, 0xff3a8fd9, "MOV", "HD MOV"},
    {"HDAVI", BadgeKind::HD, 0xff2f9e62, "AVI", "HD AVI"},
    {"HDWMV", BadgeKind::HD, 0xff1b87c9, "WMV", "HD WMV"},
    {"HDMPG", BadgeKind::HD, 0xff2a7f8f, "MPG", "HD MPEG-2"},
    {"HDTS", BadgeKind::HD, 0xffe07a1f, "TS", "HD TS"},
    {"AV1", BadgeKind::Video, 0xff2a8c6e, "AV1", "AV1 Video"},
    {"VP9", BadgeKind::Video, 0xffc0392b, "VP9", "WebM VP9"},
    {"YOUTUBE", BadgeKind::Web, 0xffe62117, "", "YouTube", WebMark::Play},
    {"FACEBOOK", BadgeKind::Web, 0xff3b5998, "f", "Facebook", WebMark::Letter},
    {"MYSPACE", BadgeKind::Web, 0xff2b2b2b, "my", "MySpace", WebMark::Letter},
    {"YAHOO", BadgeKind::Web, 0xff6b1fb1, "Y!", "Yahoo! Video", WebMark::Letter},
};

// The light inner line is inset by 1 and its radius is 1 smaller, so both outlines curve around
// the same corner centres. On return the painter holds a translucent white pen and no brush, so
// callers set their own before drawing on.
void paintTile(QPainter& p, const QRectF& r, const QColor& c) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.lighter(122));
    g.setColorAt(1, c.darker(112));
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 9, 9);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
}

} // namespace

// The match is exact, letter case included. The pointer refers into the static table, so it stays
// valid for the whole run and must not be deleted.
const Badge* FindBadge(const std::string& icon) {
    for (const Badge& b : kBadges)
        if (icon == b.icon) return &b;
    return nullptr;
}

// Draws only the picture; the label is left to the caller. Pen, brush and font are changed and not
// restored. The shapes are laid out around x = 41, the middle of the 82 pixel card.
void DrawBadge(QPainter& p, const Badge& b) {
    const QColor c(b.colour);
    const QString tile = QString::fromLatin1(b.tile);
    switch (b.kind) {
    case BadgeKind::Video: {
        const QRectF r(10, 9, 62, 66);
        paintTile(p, r, c);
        // Film perforations along the top and bottom edges.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        // Six holes, 8.8 apart, run from x = 17 to 65.6 within a tile that spans 10 to 72. The
        // lower row starts 7.6 above the edge, which is the 3.6 hole height plus the same 4 pixel
        // margin as at the top.
        for (int i = 0; i < 6; ++i) {
            const qreal x = r.left() + 7 + i * 8.8;
            p.drawRoundedRect(QRectF(x, r.top() + 4, 4.6, 3.6), 1, 1);
            p.drawRoundedRect(QRectF(x, r.bottom() - 7.6, 4.6, 3.6), 1, 1);
        }
        // The name's box covers y = 23 to 47, and the circle below starts at 48.5, so they do not
        // touch.
        FittedText(p, QRectF(r.left() + 4, r.top() + 14, r.width() - 8, 24), tile, 21, QFont::Bold,
                   Qt::white);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(41, r.top() + 47), 7.5, 7.5);
        // Shifted 0.8 to the right of the circle's centre, because the bulk of a play triangle
        // lies towards its left side and would look off centre.
        Play(p, QPointF(41.8, r.top() + 47), 7, Qt::white);
        break;
    }
    case BadgeKind::Audio: {
        const QRectF r(10, 9, 62, 66);
        paintTile(p, r, c);
        FittedText(p, QRectF(r.left() + 4, r.top() + 8, r.width() - 8, 24), tile, 21, QFont::Bold, Qt::white);
        // An equaliser under the name.
        const qreal heights[] = {7, 13, 18, 11, 16, 9, 5};
        // FittedText leaves a white pen behind, which would outline the bars.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 215));
        for (int i = 0; i < 7; ++i) {
            const qreal x = r.left() + 11 + i * 6;
            p.drawRoundedRect(QRectF(x, r.bottom() - 9 - heights[i], 3.6, heights[i]), 1.6, 1.6);
        }
        break;
    }
    case BadgeKind::HD: {
        // A wide screen on a stand, "HD" over the format chip.
        const QRectF screen(6, 12, 70, 48);
        p.setPen(QPen(QColor(0xff0e141b), 1));
        QLinearGradient g(screen.topLeft(), screen.bottomLeft());
        g.setColorAt(0, QColor(0xff33404f));
        g.setColorAt(1, QColor(0xff151c25));
        p.setBrush(g);
        p.drawRoundedRect(screen, 5, 5);
        p.setPen(QPen(QColor(255, 255, 255, 45), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(screen.adjusted(3, 3, -3, -3), 3, 3);
        FittedText(p, QRectF(screen.left(), screen.top() + 5, screen.width(), 24), QStringLiteral("HD"), 24,
                   QFont::Black, QColor(0xfff2b632));
        const QRectF chip(41 - 17, screen.top() + 31, 34, 12);
        // Clears the gold pen left by the HD text, so the chip gets no outline.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(chip, 6, 6);
        // The inset leaves 30 pixels for the format name, and FittedText shrinks it from size 10
        // if it is wider.
        FittedText(p, chip.adjusted(2, 0, -2, 0), tile, 10, QFont::Bold, Qt::white);
        p.setBrush(QColor(0xff5d6b7a));
        p.drawRect(QRectF(37, screen.bottom(), 8, 8));
        p.drawRoundedRect(QRectF(26, screen.bottom() + 8, 30, 4), 2, 2);
        break;
    }
    case BadgeKind::Web: {
        const QRectF r(10, 9, 62, 66);
        paintTile(p, r, c);
        if (b.mark == WebMark::Play) {
            const QRectF button(r.center().x() - 18, r.center().y() - 13, 36, 26);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(button, 8, 8);
            Play(p, button.center() + QPointF(1, 0), 12, c);
        } else {
            // One letter such as "f" may start at 44, while "my" or "Y!" starts at 30. FittedText
            // checks only the width against the 54 pixel box, so these starting sizes are what
            // bounds the height.
            FittedText(p, r.adjusted(4, 6, -4, -6), tile, tile.size() == 1 ? 44 : 30, QFont::Black,
                       Qt::white);
        }
        break;
    }
    }
}

} // namespace clipmoth::profiles::art
