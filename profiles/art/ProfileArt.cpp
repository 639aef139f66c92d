// The profile pictures: a white card with the handset or the format badge above its label.
// Everything is drawn in logical pixels of the 82 x 107 card; the painter scales to the ratio.
#include "profiles/art/ProfileArt.h"

#include "profiles/art/ArtLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cstring>

namespace clipmoth::profiles::art {

namespace {

// ---- what each name shows -----------------------------------------------------------------------

enum class Handset {
    Slab,      // full-touch bar
    Phablet,   // a large full-touch bar
    Keypad,    // screen over a number keypad
    Qwerty,    // screen over a thumb keyboard
    Slider,    // landscape screen slid up over a keyboard
    Tablet,    // landscape tablet
    NetTablet, // landscape internet tablet
};
enum class Screen { Tiles, Grid, Home };

struct Phone {
    const char* icon;
    Handset kind;
    QRgb body;
    Screen screen;
    const char* label;
    bool bigCamera = false;
};

const Phone kPhones[] = {
    {"LUMIA510", Handset::Slab, 0xffd23a2b, Screen::Tiles, "Lumia 510"},
    {"LUMIA610", Handset::Slab, 0xff16a9d8, Screen::Tiles, "Lumia 610"},
    {"LUMIA610C", Handset::Slab, 0xff2d2d2d, Screen::Tiles, "Lumia 610C"},
    {"LUMIA710", Handset::Slab, 0xfff2f2f2, Screen::Tiles, "Lumia 710"},
    {"LUMIA800", Handset::Slab, 0xffd61f7f, Screen::Tiles, "Lumia 800"},
    {"LUMIA800C", Handset::Slab, 0xff262626, Screen::Tiles, "Lumia 800C"},
    {"LUMIA810", Handset::Slab, 0xff3a3a3a, Screen::Tiles, "Lumia 810"},
    {"LUMIA820", Handset::Slab, 0xfff4c400, Screen::Tiles, "Lumia 820"},
    {"LUMIA822", Handset::Slab, 0xffeeeeee, Screen::Tiles, "Lumia 822"},
    {"LUMIA900", Handset::Slab, 0xff12a5d6, Screen::Tiles, "Lumia 900"},
    {"LUMIA920", Handset::Slab, 0xffe6322d, Screen::Tiles, "Lumia 920"},
    {"LUMIA928", Handset::Slab, 0xfff5f5f5, Screen::Tiles, "Lumia 928"},
    {"LUMIA1020", Handset::Slab, 0xfff3c300, Screen::Tiles, "Lumia 1020", true},
    {"LUMIA1520", Handset::Phablet, 0xfff08a1c, Screen::Tiles, "Lumia 1520"},
    {"LUMIAICON", Handset::Slab, 0xff222222, Screen::Tiles, "Lumia Icon"},
    {"LUMIA2520", Handset::Tablet, 0xff1b9ad6, Screen::Tiles, "Lumia 2520"},
    {"N8", Handset::Slab, 0xff6a8f3c, Screen::Grid, "N8"},
    {"N9", Handset::Slab, 0xff14a0d0, Screen::Grid, "N9"},
    {"N950", Handset::Slider, 0xff9aa3ad, Screen::Grid, "N950"},
    {"N900", Handset::Slider, 0xff2e2e2e, Screen::Grid, "N900"},
    {"N97", Handset::Slider, 0xff2b2b2b, Screen::Grid, "N97"},
    {"N97MINI", Handset::Slider, 0xff6d5038, Screen::Grid, "N97 mini"},
    {"N86", Handset::Keypad, 0xff4a4a4a, Screen::Home, "N86 8MP"},
    {"N810", Handset::NetTablet, 0xff8a9099, Screen::Home, "N810"},
    {"X1", Handset::Keypad, 0xff3a3a3a, Screen::Home, "X1-01"},
    {"X2", Handset::Keypad, 0xff2d2d2d, Screen::Home, "X2-00"},
    {"X3", Handset::Keypad, 0xff3d3d3d, Screen::Home, "X3-00"},
    {"X5", Handset::Qwerty, 0xff2c8ad0, Screen::Home, "X5-01"},
    {"X6", Handset::Slab, 0xffe8e8e8, Screen::Grid, "X6"},
    {"X7", Handset::Slab, 0xff2c2c2c, Screen::Grid, "X7-00"},
    {"E5", Handset::Qwerty, 0xff3b3b3b, Screen::Home, "E5-00"},
    {"E6", Handset::Qwerty, 0xff2d2d2d, Screen::Grid, "E6-00"},
    {"E66", Handset::Keypad, 0xff9a9ea6, Screen::Home, "E66"},
    {"E7", Handset::Slider, 0xff7b7f86, Screen::Grid, "E7-00"},
    {"E73", Handset::Qwerty, 0xff232323, Screen::Home, "E73 Mode"},
    {"ASHA201", Handset::Qwerty, 0xff2aa4d4, Screen::Home, "Asha 201"},
    {"ASHA300", Handset::Keypad, 0xff3a3a3a, Screen::Home, "Asha 300"},
    {"ASHA302", Handset::Qwerty, 0xff5a5a5a, Screen::Home, "Asha 302"},
    {"ASHA309", Handset::Slab, 0xffe23c3c, Screen::Grid, "Asha 309"},
    {"ASHA311", Handset::Slab, 0xff3a7fd0, Screen::Grid, "Asha 311"},
    {"N5230", Handset::Slab, 0xff2a2a2a, Screen::Grid, "5230"},
    {"N5530", Handset::Slab, 0xfff0f0f0, Screen::Grid, "5530"},
    {"N5630", Handset::Keypad, 0xff2f2f2f, Screen::Home, "5630"},
    {"N5700", Handset::Keypad, 0xff3a3a3a, Screen::Home, "5700"},
    {"N5800", Handset::Slab, 0xff2a2a2a, Screen::Grid, "5800"},
    {"C2", Handset::Keypad, 0xff3a3a3a, Screen::Home, "C2-01"},
    {"C6", Handset::Slab, 0xff2b2b2b, Screen::Grid, "C6-01"},
    {"C7", Handset::Slab, 0xff6a6e74, Screen::Grid, "C7-00"},
    {"702T", Handset::Slab, 0xff2a2a2a, Screen::Grid, "702T"},
    {"T7", Handset::Slab, 0xff2a2a2a, Screen::Grid, "T7-00"},
    {"ORO", Handset::Slab, 0xffc9a45a, Screen::Grid, "Oro"},
    {"PUREVIEW808", Handset::Slab, 0xffe9e9e9, Screen::Grid, "808 PureView", true},
    {"N603", Handset::Slab, 0xff2a2a2a, Screen::Grid, "603"},
    {"N700", Handset::Slab, 0xffc33030, Screen::Grid, "700"},
    {"N701", Handset::Slab, 0xff9aa0a8, Screen::Grid, "701"},
    {"N3110", Handset::Keypad, 0xff3a3a3a, Screen::Home, "3110"},
    {"N3050", Handset::Keypad, 0xff3c4a5a, Screen::Home, "S40 3GP"},
    {"N3070", Handset::Keypad, 0xff3c4a5a, Screen::Home, "S40 MP4"},
    {"N3080", Handset::Slab, 0xff3c4a5a, Screen::Grid, "S40 Touch"},
    {"N3090", Handset::Keypad, 0xff3c4a5a, Screen::Home, "S40 3G2"},
    {"OTHERS", Handset::Slab, 0xff555b63, Screen::Home, "Other phones"},
};

enum class BadgeKind { Video, Audio, HD, Web };
enum class WebMark { None, Play, Letter };

struct Badge {
    const char* icon;
    BadgeKind kind;
    QRgb colour;
    const char* tile;  // the big text on the badge
    const char* label; // under the card
    WebMark mark = WebMark::None;
};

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

// Today's targets: generic handsets of now (edge-to-edge screen, a camera hole) showing what the
// profile makes, the voice note's speech bubble, and a handset sending a clip of at most a size.
enum class NowKind { Landscape, Portrait, Voice, Send };

struct Now {
    const char* icon;
    NowKind kind;
    QRgb body;
    const char* chip; // the codec chip on the screen, or ""
    const char* label;
};

const Now kNow[] = {
    {"PHONE", NowKind::Landscape, 0xff2b3440, "H.264", "Phone 1080p"},
    {"PHONEHEVC", NowKind::Landscape, 0xff3d4654, "HEVC", "Phone HEVC"},
    {"VERTICAL", NowKind::Portrait, 0xff2b3440, "9:16", "Vertical video"},
    {"VOICE", NowKind::Voice, 0xff1f9e7a, "", "Voice note"},
    {"SEND16", NowKind::Send, 0xff2b3440, "16 MB", "Send 16 MB"},
    {"SEND25", NowKind::Send, 0xff2b3440, "25 MB", "Send 25 MB"},
    {"SEND100", NowKind::Send, 0xff2b3440, "100 MB", "Send 100 MB"},
};

const Now* FindNow(const std::string& icon) {
    for (const Now& n : kNow)
        if (icon == n.icon) return &n;
    return nullptr;
}

const Phone* FindPhone(const std::string& icon) {
    for (const Phone& p : kPhones)
        if (icon == p.icon) return &p;
    return nullptr;
}

const Badge* FindBadge(const std::string& icon) {
    for (const Badge& b : kBadges)
        if (icon == b.icon) return &b;
    return nullptr;
}

// ---- drawing helpers ----------------------------------------------------------------------------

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

void Tiles(QPainter& p, const QRectF& s, const QColor& accent) {
    // A Windows Phone start screen: two columns of live tiles, the accent colour and a few others.
    const QColor tint[] = {accent,
                           QColor(0xff1ba1e2),
                           QColor(0xff339933),
                           QColor(0xffe51400),
                           accent.darker(125),
                           QColor(0xfff09609),
                           QColor(0xff8cbf26),
                           QColor(0xffa200ff)};
    const qreal gap = s.width() * 0.06;
    const qreal cell = (s.width() - 3 * gap) / 2;
    qreal y = s.top() + gap * 1.5;
    int k = 0;
    p.setPen(Qt::NoPen);
    while (y + cell * 0.5 < s.bottom()) {
        for (int c = 0; c < 2; ++c) {
            const qreal x = s.left() + gap + c * (cell + gap);
            const qreal h = std::min(cell, s.bottom() - y - gap * 0.5);
            if (h <= 1) continue;
            p.setBrush(tint[k++ % 8]);
            p.drawRect(QRectF(x, y, cell, h));
        }
        y += cell + gap;
    }
}

void Grid(QPainter& p, const QRectF& s, int columns) {
    // A home screen of app icons on a blue wallpaper.
    QLinearGradient wall(s.topLeft(), s.bottomLeft());
    wall.setColorAt(0, QColor(0xff2d6fb5));
    wall.setColorAt(1, QColor(0xff0f2f5a));
    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRect(s);
    const QColor tint[] = {QColor(0xfff2b632), QColor(0xff4fc36b), QColor(0xffe85d5d), QColor(0xff5bb8f0),
                           QColor(0xffb07ce8), QColor(0xfff08a3c), QColor(0xffeeeeee), QColor(0xff37c2b0)};
    const qreal gap = s.width() / (columns * 4.0 + 1);
    const qreal cell = gap * 3;
    int k = 0;
    for (qreal y = s.top() + gap * 2.5; y + cell <= s.bottom() - gap; y += cell + gap) {
        for (int c = 0; c < columns; ++c) {
            p.setBrush(tint[k++ % 8]);
            const qreal x = s.left() + gap + c * (cell + gap);
            p.drawRoundedRect(QRectF(x, y, cell, cell), cell * 0.25, cell * 0.25);
        }
    }
}

void Home(QPainter& p, const QRectF& s) {
    // A feature phone's idle screen: wallpaper, signal bars and the clock.
    QLinearGradient wall(s.topLeft(), s.bottomRight());
    wall.setColorAt(0, QColor(0xff3b8fd8));
    wall.setColorAt(1, QColor(0xff12355e));
    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRect(s);
    p.setBrush(QColor(255, 255, 255, 220));
    for (int i = 0; i < 4; ++i) {
        const qreal h = 1.2 + i * 0.9;
        p.drawRect(QRectF(s.left() + 2 + i * 1.8, s.top() + 5 - h, 1.2, h));
    }
    const QRectF clock(s.left(), s.top() + s.height() * 0.25, s.width(), s.height() * 0.4);
    p.setPen(QColor(255, 255, 255));
    p.setFont(
        artFont(std::max(6, static_cast<int>(std::min(s.height() * 0.32, s.width() * 0.27))), QFont::Bold));
    p.drawText(clock, Qt::AlignCenter, QStringLiteral("12:30"));
}

void ScreenContent(QPainter& p, const QRectF& s, Screen screen, const QColor& body, int gridColumns = 3) {
    p.save();
    p.setClipRect(s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff0b0f14));
    p.drawRect(s);
    switch (screen) {
    case Screen::Tiles: {
        const QColor accent = IsLight(body) || body.lightnessF() < 0.2 ? QColor(0xff1ba1e2) : body;
        Tiles(p, s, accent);
        break;
    }
    case Screen::Grid:
        Grid(p, s, gridColumns);
        break;
    case Screen::Home:
        Home(p, s);
        break;
    }
    // Glass: a faint diagonal sheen.
    QLinearGradient sheen(s.topLeft(), s.bottomRight());
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 8));
    sheen.setColorAt(0.46, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRect(s);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s);
}

QColor Detail(const QColor& body) {
    return IsLight(body) ? QColor(0xff5d6b7a) : QColor(255, 255, 255, 150);
}

void Keys(QPainter& p, const QRectF& area, int rows, int columns, const QColor& body, qreal roundness) {
    const QColor key = IsLight(body) ? body.darker(112) : body.lighter(150);
    const qreal gx = area.width() / (columns * 6.0);
    const qreal gy = area.height() / (rows * 6.0);
    const qreal kw = (area.width() - gx * (columns + 1)) / columns;
    const qreal kh = (area.height() - gy * (rows + 1)) / rows;
    p.setPen(QPen(body.darker(150), 0.4));
    p.setBrush(key);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            p.drawRoundedRect(
                QRectF(area.left() + gx + c * (kw + gx), area.top() + gy + r * (kh + gy), kw, kh),
                kh * roundness, kh * roundness);
}

void Earpiece(QPainter& p, qreal cx, qreal y, qreal w, const QColor& body) {
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(IsLight(body) ? 140 : 180));
    p.drawRoundedRect(QRectF(cx - w / 2, y, w, 1.6), 0.8, 0.8);
}

void LumiaKeys(QPainter& p, qreal cx, qreal y, const QColor& body) {
    // Back, start and search marks under the screen.
    const QColor c = Detail(body);
    p.setPen(QPen(c, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal dx = 9;
    QPainterPath back;
    back.moveTo(cx - dx + 1.8, y - 1.5);
    back.lineTo(cx - dx - 1.6, y);
    back.lineTo(cx - dx + 1.8, y + 1.5);
    p.drawPath(back);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(cx - 1.7 + (i % 2) * 1.8, y - 1.7 + (i / 2) * 1.8, 1.5, 1.5));
    p.setPen(QPen(c, 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(cx + dx - 0.4, y - 0.4), 1.3, 1.3);
    p.drawLine(QPointF(cx + dx + 0.6, y + 0.6), QPointF(cx + dx + 1.7, y + 1.7));
}

void MenuKey(QPainter& p, qreal cx, qreal y, const QColor& body) {
    p.setPen(QPen(Detail(body), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(cx - 4.5, y - 1.4, 9, 2.8), 1.4, 1.4);
}

void BigCamera(QPainter& p, const QPointF& c, qreal r) {
    // The large camera of the imaging phones, shown from the back beside the handset.
    p.setPen(QPen(QColor(0xff3a3a3a), 1));
    p.setBrush(QColor(0xff1a1a1a));
    p.drawEllipse(c, r, r);
    QRadialGradient glass(c - QPointF(r * 0.3, r * 0.3), r * 0.9);
    glass.setColorAt(0, QColor(0xff6f8fb8));
    glass.setColorAt(0.5, QColor(0xff1c2b44));
    glass.setColorAt(1, QColor(0xff05080d));
    p.setPen(QPen(QColor(0xffb8bec6), 1.1));
    p.setBrush(glass);
    p.drawEllipse(c, r * 0.66, r * 0.66);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 180));
    p.drawEllipse(c + QPointF(-r * 0.25, -r * 0.25), r * 0.12, r * 0.12);
}

// ---- handsets, centred in the picture area (x 4 to 78, y 5 to 80) --------------------------------

void DrawSlab(QPainter& p, const Phone& ph, bool big) {
    const QColor body(ph.body);
    const qreal w = big ? 42 : 36, h = big ? 73 : 70;
    const QRectF r(41 - w / 2, 7, w, h);
    Body(p, r, big ? 5 : 6, body);
    const QRectF screen(r.left() + 3, r.top() + 9, w - 6, h - 21);
    Earpiece(p, 41, r.top() + 4.2, 8, body);
    ScreenContent(p, screen, ph.screen, body);
    const qreal keysY = screen.bottom() + (r.bottom() - screen.bottom()) / 2;
    if (ph.screen == Screen::Tiles)
        LumiaKeys(p, 41, keysY, body);
    else if (std::strcmp(ph.icon, "N9") != 0) // the N9 has no key under its screen
        MenuKey(p, 41, keysY, body);
    if (ph.bigCamera) BigCamera(p, QPointF(r.right() + 2, r.top() + 12), 10);
}

void DrawKeypad(QPainter& p, const Phone& ph) {
    const QColor body(ph.body);
    const QRectF r(25, 6, 32, 73);
    Body(p, r, 7, body);
    Earpiece(p, 41, r.top() + 3.6, 7, body);
    const QRectF screen(r.left() + 3.5, r.top() + 8, r.width() - 7, 25);
    ScreenContent(p, screen, ph.screen, body);
    // Navigation key between two soft keys.
    const QColor key = IsLight(body) ? body.darker(112) : body.lighter(150);
    const qreal ny = screen.bottom() + 7;
    p.setPen(QPen(body.darker(150), 0.5));
    p.setBrush(key);
    p.drawRoundedRect(QRectF(r.left() + 3, ny - 2.5, 7, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.right() - 10, ny - 2.5, 7, 4), 1.5, 1.5);
    p.drawEllipse(QPointF(41, ny), 4.6, 4.6);
    p.setBrush(body);
    p.drawEllipse(QPointF(41, ny), 1.8, 1.8);
    Keys(p, QRectF(r.left() + 2.5, ny + 6, r.width() - 5, r.bottom() - ny - 9), 4, 3, body, 0.35);
}

void DrawQwerty(QPainter& p, const Phone& ph) {
    const QColor body(ph.body);
    const QRectF r(22, 6, 38, 73);
    Body(p, r, 6, body);
    Earpiece(p, 41, r.top() + 3.6, 8, body);
    const QRectF screen(r.left() + 3.5, r.top() + 8, r.width() - 7, 26);
    ScreenContent(p, screen, ph.screen, body, 4);
    const qreal ny = screen.bottom() + 5;
    const QColor key = IsLight(body) ? body.darker(112) : body.lighter(150);
    p.setPen(QPen(body.darker(150), 0.5));
    p.setBrush(key);
    p.drawRoundedRect(QRectF(r.left() + 3, ny - 2, 9, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.right() - 12, ny - 2, 9, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(41 - 5, ny - 2.5, 10, 5), 2, 2);
    Keys(p, QRectF(r.left() + 2, ny + 5, r.width() - 4, r.bottom() - ny - 8), 4, 8, body, 0.5);
}

void DrawSlider(QPainter& p, const Phone& ph, bool tablet) {
    const QColor body(ph.body);
    const bool mini = std::strcmp(ph.icon, "N97MINI") == 0;
    const qreal w = mini ? 62 : 72;
    // The keyboard half, showing below the screen half that slid up.
    const QRectF base(41 - w / 2, tablet ? 40 : 34, w, tablet ? 32 : 38);
    Body(p, base, 5, body.darker(115));
    Keys(p, base.adjusted(3, 9, -3, -3), 3, tablet ? 12 : 10, body.darker(115), 0.3);
    const QRectF top(41 - w / 2, tablet ? 8 : 10, w, tablet ? 40 : 36);
    Body(p, top, 5, body);
    const QRectF screen = top.adjusted(tablet ? 9 : 7, 4, tablet ? -9 : -7, -5);
    ScreenContent(p, screen, ph.screen, body, 6);
    p.setPen(QPen(Detail(body), 0.8));
    p.setBrush(Qt::NoBrush);
    if (tablet) p.drawEllipse(QPointF(top.left() + 4.5, top.center().y()), 1.8, 1.8);
}

void DrawTablet(QPainter& p, const Phone& ph) {
    const QColor body(ph.body);
    const QRectF r(4, 18, 74, 50);
    Body(p, r, 5, QColor(0xff1e1e1e));
    const QRectF screen = r.adjusted(6, 4, -6, -8);
    ScreenContent(p, screen, ph.screen, body);
    // Tiles run across a landscape screen: redraw them in four columns.
    p.save();
    p.setClipRect(screen);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff0b0f14));
    p.drawRect(screen);
    const QColor tint[] = {body,
                           QColor(0xff339933),
                           QColor(0xffe51400),
                           QColor(0xfff09609),
                           QColor(0xffa200ff),
                           body.darker(125),
                           QColor(0xff8cbf26),
                           QColor(0xff1ba1e2)};
    const qreal gap = 2, cell = (screen.height() - 3 * gap) / 2;
    int k = 0;
    for (int row = 0; row < 2; ++row)
        for (qreal x = screen.left() + gap * 3; x + cell <= screen.right(); x += cell + gap) {
            p.setBrush(tint[k++ % 8]);
            p.drawRect(QRectF(x, screen.top() + gap + row * (cell + gap), cell, cell));
        }
    p.restore();
    // Start key under the screen, and the keyboard cover in the tablet's colour.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 160));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(41 - 1.7 + (i % 2) * 1.8, r.bottom() - 5.5 + (i / 2) * 1.8, 1.5, 1.5));
    const QRectF cover(4, 70, 74, 6);
    QLinearGradient g(cover.topLeft(), cover.bottomLeft());
    g.setColorAt(0, body.lighter(115));
    g.setColorAt(1, body.darker(120));
    p.setBrush(g);
    p.drawRoundedRect(cover, 2, 2);
}

void DrawPhone(QPainter& p, const Phone& ph) {
    switch (ph.kind) {
    case Handset::Slab:
        DrawSlab(p, ph, false);
        break;
    case Handset::Phablet:
        DrawSlab(p, ph, true);
        break;
    case Handset::Keypad:
        DrawKeypad(p, ph);
        break;
    case Handset::Qwerty:
        DrawQwerty(p, ph);
        break;
    case Handset::Slider:
        DrawSlider(p, ph, false);
        break;
    case Handset::NetTablet:
        DrawSlider(p, ph, true);
        break;
    case Handset::Tablet:
        DrawTablet(p, ph);
        break;
    }
}

// ---- badges -------------------------------------------------------------------------------------

void Tile(QPainter& p, const QRectF& r, const QColor& c) {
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

void DrawBadge(QPainter& p, const Badge& b) {
    const QColor c(b.colour);
    const QString tile = QString::fromLatin1(b.tile);
    switch (b.kind) {
    case BadgeKind::Video: {
        const QRectF r(10, 9, 62, 66);
        Tile(p, r, c);
        // Film perforations along the top and bottom edges.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        for (int i = 0; i < 6; ++i) {
            const qreal x = r.left() + 7 + i * 8.8;
            p.drawRoundedRect(QRectF(x, r.top() + 4, 4.6, 3.6), 1, 1);
            p.drawRoundedRect(QRectF(x, r.bottom() - 7.6, 4.6, 3.6), 1, 1);
        }
        FittedText(p, QRectF(r.left() + 4, r.top() + 14, r.width() - 8, 24), tile, 21, QFont::Bold,
                   Qt::white);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(41, r.top() + 47), 7.5, 7.5);
        Play(p, QPointF(41.8, r.top() + 47), 7, Qt::white);
        break;
    }
    case BadgeKind::Audio: {
        const QRectF r(10, 9, 62, 66);
        Tile(p, r, c);
        FittedText(p, QRectF(r.left() + 4, r.top() + 8, r.width() - 8, 24), tile, 21, QFont::Bold, Qt::white);
        // An equaliser under the name.
        const qreal heights[] = {7, 13, 18, 11, 16, 9, 5};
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
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(chip, 6, 6);
        FittedText(p, chip.adjusted(2, 0, -2, 0), tile, 10, QFont::Bold, Qt::white);
        p.setBrush(QColor(0xff5d6b7a));
        p.drawRect(QRectF(37, screen.bottom(), 8, 8));
        p.drawRoundedRect(QRectF(26, screen.bottom() + 8, 30, 4), 2, 2);
        break;
    }
    case BadgeKind::Web: {
        const QRectF r(10, 9, 62, 66);
        Tile(p, r, c);
        if (b.mark == WebMark::Play) {
            const QRectF button(r.center().x() - 18, r.center().y() - 13, 36, 26);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(button, 8, 8);
            Play(p, button.center() + QPointF(1, 0), 12, c);
        } else {
            FittedText(p, r.adjusted(4, 6, -4, -6), tile, tile.size() == 1 ? 44 : 30, QFont::Black,
                       Qt::white);
        }
        break;
    }
    }
}

// ---- today's handsets ----------------------------------------------------------------------------

// A landscape scene as a phone camera takes it: sky, sun, two hills.
void Scene(QPainter& p, const QRectF& s) {
    p.save();
    p.setClipRect(s);
    QLinearGradient sky(s.topLeft(), s.bottomLeft());
    sky.setColorAt(0, QColor(0xff3f8fd6));
    sky.setColorAt(1, QColor(0xffa9d4f2));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(s);
    p.setBrush(QColor(0xfff6c945));
    p.drawEllipse(QPointF(s.left() + s.width() * 0.74, s.top() + s.height() * 0.3), s.height() * 0.13,
                  s.height() * 0.13);
    QPainterPath far;
    far.moveTo(s.left(), s.bottom());
    far.lineTo(s.left(), s.top() + s.height() * 0.62);
    far.quadTo(s.left() + s.width() * 0.3, s.top() + s.height() * 0.32, s.left() + s.width() * 0.62,
               s.top() + s.height() * 0.66);
    far.lineTo(s.right(), s.top() + s.height() * 0.58);
    far.lineTo(s.right(), s.bottom());
    p.setBrush(QColor(0xff4c9a5b));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(s.left(), s.bottom());
    near.lineTo(s.left(), s.top() + s.height() * 0.84);
    near.quadTo(s.left() + s.width() * 0.62, s.top() + s.height() * 0.6, s.right(),
                s.top() + s.height() * 0.8);
    near.lineTo(s.right(), s.bottom());
    p.setBrush(QColor(0xff2f7a45));
    p.drawPath(near);
    p.restore();
}

// A modern handset: thin even bezel, rounded corners, a camera hole at the top of the screen.
QRectF NowHandset(QPainter& p, const QRectF& r, const QColor& body) {
    Body(p, r, 7, body);
    const QRectF screen = r.adjusted(2.2, 2.2, -2.2, -2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff0b0f14));
    p.drawRoundedRect(screen, 5.5, 5.5);
    return screen;
}

void CameraHole(QPainter& p, const QPointF& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff05070a));
    p.drawEllipse(c, 1.5, 1.5);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(c + QPointF(-0.4, -0.4), 0.5, 0.5);
}

void Chip(QPainter& p, const QRectF& r, const QString& text, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    FittedText(p, r.adjusted(2, 0, -2, 0), text, 10, QFont::Bold, Qt::white);
}

// A progress bar under a playing picture.
void PlayBar(QPainter& p, qreal left, qreal right, qreal y) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(left, y, right - left, 1.6), 0.8, 0.8);
    p.setBrush(qc(colour::kAccent));
    p.drawRoundedRect(QRectF(left, y, (right - left) * 0.4, 1.6), 0.8, 0.8);
    p.drawEllipse(QPointF(left + (right - left) * 0.4, y + 0.8), 1.8, 1.8);
}

void DrawNow(QPainter& p, const Now& n) {
    const QColor body(n.body);
    const QString chip = QString::fromLatin1(n.chip);
    switch (n.kind) {
    case NowKind::Landscape:
    case NowKind::Send: {
        // Held sideways, playing a wide clip edge to edge.
        const QRectF r(5, 20, 72, 40);
        const QRectF screen = NowHandset(p, r, body);
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(screen, 5.5, 5.5);
        p.setClipPath(clip);
        Scene(p, screen);
        p.restore();
        CameraHole(p, QPointF(screen.left() + 3.5, screen.center().y()));
        PlayBar(p, screen.left() + 8, screen.right() - 6, screen.bottom() - 5);
        if (n.kind == NowKind::Landscape) {
            Chip(p, QRectF(screen.right() - 29, screen.top() + 3, 26, 11), chip, QColor(0, 0, 0, 150));
            break;
        }
        // The limit in a wider chip, and a paper plane on its way from the corner.
        Chip(p, QRectF(screen.right() - 33, screen.top() + 3, 30, 11), chip, QColor(0, 0, 0, 150));
        const QPointF c(r.right() - 7, r.bottom() + 2);
        p.setPen(QPen(Qt::white, 1.4));
        p.setBrush(qc(colour::kAccent));
        p.drawEllipse(c, 9, 9);
        QPainterPath plane;
        plane.moveTo(c + QPointF(-6, 0.5));
        plane.lineTo(c + QPointF(6, -5));
        plane.lineTo(c + QPointF(1, 6));
        plane.lineTo(c + QPointF(-0.5, 1.5));
        plane.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(plane);
        break;
    }
    case NowKind::Portrait: {
        // Upright, a wide clip in the middle over its own blurred picture.
        const QRectF r(23, 5, 36, 74);
        const QRectF screen = NowHandset(p, r, body);
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(screen, 5.5, 5.5);
        p.setClipPath(clip);
        QLinearGradient blur(screen.topLeft(), screen.bottomLeft());
        blur.setColorAt(0, QColor(0xff7fb3df));
        blur.setColorAt(0.45, QColor(0xffa7cfe8));
        blur.setColorAt(0.55, QColor(0xff78b07f));
        blur.setColorAt(1, QColor(0xff3d7a4c));
        p.setPen(Qt::NoPen);
        p.setBrush(blur);
        p.drawRect(screen);
        const qreal h = screen.width() * 9 / 16;
        const QRectF wide(screen.left(), screen.center().y() - h / 2, screen.width(), h);
        Scene(p, wide);
        p.restore();
        CameraHole(p, QPointF(screen.center().x(), screen.top() + 3.5));
        PlayBar(p, screen.left() + 4, screen.right() - 4, screen.bottom() - 6);
        Chip(p, QRectF(screen.center().x() - 12, screen.top() + 8, 24, 10), chip, QColor(0, 0, 0, 140));
        break;
    }
    case NowKind::Voice: {
        // A speech bubble holding a microphone and the wave of a short message.
        const QRectF r(8, 10, 66, 50);
        QPainterPath bubble;
        bubble.addRoundedRect(r, 12, 12);
        QPainterPath tail;
        tail.moveTo(r.left() + 14, r.bottom() - 2);
        tail.lineTo(r.left() + 10, r.bottom() + 12);
        tail.lineTo(r.left() + 28, r.bottom() - 2);
        tail.closeSubpath();
        bubble = bubble.united(tail);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, body.lighter(122));
        g.setColorAt(1, body.darker(112));
        p.setPen(QPen(body.darker(130), 1));
        p.setBrush(g);
        p.drawPath(bubble);
        // The microphone.
        const QPointF mic(r.left() + 17, r.center().y() - 2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(mic.x() - 4, mic.y() - 11, 8, 15), 4, 4);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(mic.x() - 7, mic.y() - 6, 14, 13), 180 * 16, 180 * 16);
        p.drawLine(QPointF(mic.x(), mic.y() + 7), QPointF(mic.x(), mic.y() + 11));
        p.drawLine(QPointF(mic.x() - 4, mic.y() + 11), QPointF(mic.x() + 4, mic.y() + 11));
        // The wave.
        const qreal heights[] = {4, 9, 15, 8, 18, 12, 6, 10, 4};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        for (int i = 0; i < 9; ++i) {
            const qreal x = r.left() + 31 + i * 3.9;
            p.drawRoundedRect(QRectF(x, r.center().y() - heights[i] / 2, 2.4, heights[i]), 1.2, 1.2);
        }
        break;
    }
    }
}

void Card(QPainter& p) {
    const QRectF card(0.5, 0.5, kPictureSize.width() - 1, kPictureSize.height() - 1);
    p.setPen(QPen(qc(colour::kCardLine), 1));
    p.setBrush(qc(colour::kCard));
    p.drawRoundedRect(card, 6, 6);
}

void Label(QPainter& p, const QString& text) {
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

// ---- category icons (16 x 16) ---------------------------------------------------------------------

void SmallPhone(QPainter& p, const QColor& c, const QString& mark) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(3.5, 0.5, 9, 15), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.8, 2.3, 6.4, 9.4));
    if (mark.isEmpty()) return;
    p.setPen(c);
    p.setFont(artFont(mark.size() > 1 ? 5 : 8, QFont::Black));
    p.drawText(QRectF(4.8, 2.3, 6.4, 9.4), Qt::AlignCenter, mark);
}

void DrawCategory(QPainter& p, int category) {
    const QColor c = qc(colour::kAccent);
    switch (category) {
    case 0: { // Recent: a clock
        p.setPen(QPen(c, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
        p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(8, 4.3));
        p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
        break;
    }
    case 1: { // Lumia: tiles on a phone
        SmallPhone(p, c, {});
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(5.5 + (i % 2) * 2.8, 3.3 + (i / 2) * 2.8, 2.2, 2.2));
        p.drawRect(QRectF(5.5, 8.9, 5, 2));
        break;
    }
    case 2:
        SmallPhone(p, c, QStringLiteral("N"));
        break;
    case 3:
        SmallPhone(p, c, QStringLiteral("X"));
        break;
    case 4:
        SmallPhone(p, c, QStringLiteral("E"));
        break;
    case 5:
        SmallPhone(p, c, QStringLiteral("A"));
        break;
    case 6:
        SmallPhone(p, c, QStringLiteral("5"));
        break;
    case 7: { // Other phones: two handsets
        p.setPen(Qt::NoPen);
        p.setBrush(c.lighter(150));
        p.drawRoundedRect(QRectF(0.5, 2.5, 8, 13), 2, 2);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(6.5, 0.5, 9, 15), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 2.3, 6, 8));
        break;
    }
    case 8: { // Video: a film frame with a play mark
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
        Play(p, QPointF(8.3, 8), 6, Qt::white);
        break;
    }
    case 9: { // Audio: a note
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(5, 12.2), 3, 2.4);
        p.drawEllipse(QPointF(12, 10.6), 3, 2.4);
        p.drawRect(QRectF(6.6, 2.5, 1.5, 9.7));
        p.drawRect(QRectF(13.6, 1, 1.5, 9.6));
        QPainterPath beam;
        beam.moveTo(6.6, 2.5);
        beam.lineTo(15.1, 1);
        beam.lineTo(15.1, 3.6);
        beam.lineTo(6.6, 5.1);
        beam.closeSubpath();
        p.drawPath(beam);
        break;
    }
    case 10: { // HD: a screen with the letters
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0.5, 2, 15, 10.5), 1.5, 1.5);
        p.drawRect(QRectF(5, 13.5, 6, 1.5));
        p.setPen(Qt::white);
        p.setFont(artFont(7, QFont::Black));
        p.drawText(QRectF(0.5, 2, 15, 10.5), Qt::AlignCenter, QStringLiteral("HD"));
        break;
    }
    case 12: { // Today: a handset of now, held sideways, playing
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 2.4, 2.4);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(1.7, 4.7, 12.6, 6.6), 1.4, 1.4);
        Play(p, QPointF(8.4, 8), 4.6, c);
        break;
    }
    case 11: { // Web: a globe
        p.setPen(QPen(c, 1.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(2.6, 4.6), QPointF(13.4, 4.6));
        p.drawLine(QPointF(2.6, 11.4), QPointF(13.4, 11.4));
        break;
    }
    default:
        break;
    }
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
    Card(p);
    if (phone)
        DrawPhone(p, *phone);
    else if (badge)
        DrawBadge(p, *badge);
    else
        DrawNow(p, *now);
    Label(p, label.isEmpty() ? ProfileLabel(icon) : label);
    return im;
}

QImage CategoryIcon(int category, qreal dpr) {
    if (category < 0 || category > 12) return {};
    QImage im = Canvas(kCategoryIconSize, dpr);
    QPainter p(&im);
    Smooth(p);
    DrawCategory(p, category);
    return im;
}

} // namespace clipmoth::profiles::art
