// The handsets of the profile pictures: each model drawn as a handset of its kind, in its colour,
// with the screen of its system.
#include "profiles/art/ArtParts.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cstring>

namespace clipmoth::profiles::art {

namespace {

// Draws a phone model from a table row: FindPhone looks the icon name up in kPhones, and DrawPhone
// picks the drawing function by the row's kind. That function lays out body, screen and keys in
// fixed picture coordinates around x = 41. Later shapes cover earlier ones, so the order of calls
// matters, and the helpers leave their pen and brush set. A row's last field, the big camera flag,
// is false when left out and is read only for slabs and phablets.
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

// Fills the screen s from the top with rows of two tiles, cutting the last row short where the
// screen ends. s must be wider than zero, since the step from row to row comes from its width.
void tiles(QPainter& p, const QRectF& s, const QColor& accent) {
    // A Windows Phone start screen: two columns of live tiles, the accent colour and a few others.
    const QColor tint[] = {accent,
                           QColor(0xff1ba1e2),
                           QColor(0xff339933),
                           QColor(0xffe51400),
                           accent.darker(125),
                           QColor(0xfff09609),
                           QColor(0xff8cbf26),
                           QColor(0xffa200ff)};
    // Two cells and three gaps make up the width: 30 wide gives a gap of 1.8 and a cell of 12.3.
    const qreal gap = s.width() * 0.06;
    const qreal cell = (s.width() - 3 * gap) / 2;
    qreal y = s.top() + gap * 1.5;
    int k = 0;
    p.setPen(Qt::NoPen);
    // A row is begun only if more than half a cell still fits. On the phablet's 36 x 52 screen the
    // third row starts 37.08 down and is cut from 14.76 to 13.84 high; a fourth, at 54, would be
    // past the end.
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

// Draws whole icons only, unlike tiles: a row that would not fit above the bottom gap is left out.
// The width of s must be above zero here too, because the step between rows is taken from it.
void grid(QPainter& p, const QRectF& s, int columns) {
    // A home screen of app icons on a blue wallpaper.
    QLinearGradient wall(s.topLeft(), s.bottomLeft());
    wall.setColorAt(0, QColor(0xff2d6fb5));
    wall.setColorAt(1, QColor(0xff0f2f5a));
    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRect(s);
    const QColor tint[] = {QColor(0xfff2b632), QColor(0xff4fc36b), QColor(0xffe85d5d), QColor(0xff5bb8f0),
                           QColor(0xffb07ce8), QColor(0xfff08a3c), QColor(0xffeeeeee), QColor(0xff37c2b0)};
    // A cell is three gaps wide, so the columns and the gaps around them take 4 x columns + 1
    // gaps. A 30 wide screen with 3 columns gets 30 / 13, about 2.3, and cells of about 6.9.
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

void home(QPainter& p, const QRectF& s) {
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
    // The size follows the tighter of height and width, cut to a whole number and never below 6: a
    // 25 x 25 screen gives min(8, 6.75), so 6, and 31 x 26 gives 8.
    p.setFont(
        artFont(std::max(6, static_cast<int>(std::min(s.height() * 0.32, s.width() * 0.27))), QFont::Bold));
    p.drawText(clock, Qt::AlignCenter, QStringLiteral("12:30"));
}

// Paints the screen in layers: dark ground, content, sheen, border. gridColumns counts only for
// Screen::Grid. The clip is undone at the end, but the border's pen and the empty brush stay set,
// so callers choose their own again.
void screenContent(QPainter& p, const QRectF& s, Screen screen, const QColor& body, int gridColumns = 3) {
    p.save();
    p.setClipRect(s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff0b0f14));
    p.drawRect(s);
    switch (screen) {
    case Screen::Tiles: {
        // A very dark accent would hardly show on the dark ground, so such bodies, and light ones,
        // get a fixed blue; 0xff2d2d2d has a lightness of about 0.18 and falls under the limit.
        const QColor accent = IsLight(body) || body.lightnessF() < 0.2 ? QColor(0xff1ba1e2) : body;
        tiles(p, s, accent);
        break;
    }
    case Screen::Grid:
        grid(p, s, gridColumns);
        break;
    case Screen::Home:
        home(p, s);
        break;
    }
    // Glass: a faint diagonal sheen.
    QLinearGradient sheen(s.topLeft(), s.bottomRight());
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 8));
    // The drop from 8 to 0 within a hundredth of the diagonal gives the sheen its edge; past this
    // last stop the gradient stays clear.
    sheen.setColorAt(0.46, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRect(s);
    p.restore();
    // Drawn after restore, because the clip would cut off the outer half of the line, which is
    // centred on the edge of s.
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s);
}

QColor detail(const QColor& body) {
    return IsLight(body) ? QColor(0xff5d6b7a) : QColor(255, 255, 255, 150);
}

// Fits rows x columns keys into area, with gaps of a sixth of a column or row between and around
// them. The keypad's 27 x 24 area with 4 rows of 3 gives gaps of 1.5 and 1, and keys of 7 x 4.75.
// Both counts are divisors and must be above zero. roundness is the corner radius as a share of
// the key height.
void keys(QPainter& p, const QRectF& area, int rows, int columns, const QColor& body, qreal roundness) {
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

void earpiece(QPainter& p, qreal cx, qreal y, qreal w, const QColor& body) {
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(IsLight(body) ? 140 : 180));
    p.drawRoundedRect(QRectF(cx - w / 2, y, w, 1.6), 0.8, 0.8);
}

void lumiaKeys(QPainter& p, qreal cx, qreal y, const QColor& body) {
    // Back, start and search marks under the screen.
    const QColor c = detail(body);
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

void menuKey(QPainter& p, qreal cx, qreal y, const QColor& body) {
    p.setPen(QPen(detail(body), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(cx - 4.5, y - 1.4, 9, 2.8), 1.4, 1.4);
}

void bigCamera(QPainter& p, const QPointF& c, qreal r) {
    // The large camera of the imaging phones, shown from the back beside the handset.
    p.setPen(QPen(QColor(0xff3a3a3a), 1));
    p.setBrush(QColor(0xff1a1a1a));
    p.drawEllipse(c, r, r);
    // The glow is centred up and left of the lens centre, on the same side as the white highlight
    // drawn last, so both suggest one light.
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

void drawSlab(QPainter& p, const Phone& ph, bool big) {
    const QColor body(ph.body);
    const qreal w = big ? 42 : 36, h = big ? 73 : 70;
    const QRectF r(41 - w / 2, 7, w, h);
    Body(p, r, big ? 5 : 6, body);
    // Leaves 3 at each side, 9 above and 12 below: 30 x 49 on a slab, 36 x 52 on a phablet.
    const QRectF screen(r.left() + 3, r.top() + 9, w - 6, h - 21);
    earpiece(p, 41, r.top() + 4.2, 8, body);
    screenContent(p, screen, ph.screen, body);
    // Middle of the strip under the screen; on a slab the screen ends at 65 and the body at 77, so
    // the keys sit at 71.
    const qreal keysY = screen.bottom() + (r.bottom() - screen.bottom()) / 2;
    if (ph.screen == Screen::Tiles)
        lumiaKeys(p, 41, keysY, body);
    else if (std::strcmp(ph.icon, "N9") != 0) // the N9 has no key under its screen
        menuKey(p, 41, keysY, body);
    // Comes last so that it covers the body's right edge: on a slab it spans x 51 to 71, centred 2
    // outside the body.
    if (ph.bigCamera) bigCamera(p, QPointF(r.right() + 2, r.top() + 12), 10);
}

void drawKeypad(QPainter& p, const Phone& ph) {
    const QColor body(ph.body);
    const QRectF r(25, 6, 32, 73);
    Body(p, r, 7, body);
    earpiece(p, 41, r.top() + 3.6, 7, body);
    const QRectF screen(r.left() + 3.5, r.top() + 8, r.width() - 7, 25);
    screenContent(p, screen, ph.screen, body);
    // Navigation key between two soft keys.
    const QColor key = IsLight(body) ? body.darker(112) : body.lighter(150);
    // The keys below are all placed from ny, the middle of the navigation key: the screen ends at
    // 39, so ny is 46.
    const qreal ny = screen.bottom() + 7;
    p.setPen(QPen(body.darker(150), 0.5));
    p.setBrush(key);
    p.drawRoundedRect(QRectF(r.left() + 3, ny - 2.5, 7, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.right() - 10, ny - 2.5, 7, 4), 1.5, 1.5);
    p.drawEllipse(QPointF(41, ny), 4.6, 4.6);
    p.setBrush(body);
    p.drawEllipse(QPointF(41, ny), 1.8, 1.8);
    // The area starts at 52, clear of the navigation key's edge at 50.6, and ends 3 above the
    // body's bottom: 79 - 46 - 9 = 24 high.
    keys(p, QRectF(r.left() + 2.5, ny + 6, r.width() - 5, r.bottom() - ny - 9), 4, 3, body, 0.35);
}

void drawQwerty(QPainter& p, const Phone& ph) {
    const QColor body(ph.body);
    const QRectF r(22, 6, 38, 73);
    Body(p, r, 6, body);
    earpiece(p, 41, r.top() + 3.6, 8, body);
    const QRectF screen(r.left() + 3.5, r.top() + 8, r.width() - 7, 26);
    screenContent(p, screen, ph.screen, body, 4);
    const qreal ny = screen.bottom() + 5;
    const QColor key = IsLight(body) ? body.darker(112) : body.lighter(150);
    p.setPen(QPen(body.darker(150), 0.5));
    p.setBrush(key);
    p.drawRoundedRect(QRectF(r.left() + 3, ny - 2, 9, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(r.right() - 12, ny - 2, 9, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(41 - 5, ny - 2.5, 10, 5), 2, 2);
    // Here ny is 45, so the 4 rows of 8 keys fill a 34 x 26 area from y 50 to 76.
    keys(p, QRectF(r.left() + 2, ny + 5, r.width() - 4, r.bottom() - ny - 8), 4, 8, body, 0.5);
}

// tablet picks the measures of the NetTablet kind: a taller screen half, twelve key columns in
// place of ten and a ring beside the screen.
void drawSlider(QPainter& p, const Phone& ph, bool tablet) {
    const QColor body(ph.body);
    const bool mini = std::strcmp(ph.icon, "N97MINI") == 0;
    const qreal w = mini ? 62 : 72;
    // The keyboard half, showing below the screen half that slid up.
    const QRectF base(41 - w / 2, tablet ? 40 : 34, w, tablet ? 32 : 38);
    Body(p, base, 5, body.darker(115));
    keys(p, base.adjusted(3, 9, -3, -3), 3, tablet ? 12 : 10, body.darker(115), 0.3);
    const QRectF top(41 - w / 2, tablet ? 8 : 10, w, tablet ? 40 : 36);
    Body(p, top, 5, body);
    // The tablet's wider side margins leave room at the left for the ring, which spans 2.7 to 6.3
    // of the 9.
    const QRectF screen = top.adjusted(tablet ? 9 : 7, 4, tablet ? -9 : -7, -5);
    screenContent(p, screen, ph.screen, body, 6);
    p.setPen(QPen(detail(body), 0.8));
    p.setBrush(Qt::NoBrush);
    if (tablet) p.drawEllipse(QPointF(top.left() + 4.5, top.center().y()), 1.8, 1.8);
}

void drawTablet(QPainter& p, const Phone& ph) {
    const QColor body(ph.body);
    const QRectF r(4, 18, 74, 50);
    // The casing is near black whatever the model; ph.body colours some of the tiles and the
    // cover.
    Body(p, r, 5, QColor(0xff1e1e1e));
    const QRectF screen = r.adjusted(6, 4, -6, -8);
    screenContent(p, screen, ph.screen, body);
    // Tiles run across a landscape screen: redraw them in four columns.
    p.save();
    p.setClipRect(screen);
    p.setPen(Qt::NoPen);
    // This opaque fill hides what screenContent drew inside the screen, sheen included; the outer
    // half of its border line remains.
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
    // Two rows and three gaps fill the height of 38, which makes the cell 16. Only whole columns
    // are drawn: they start 6, 24 and 42 from the left edge, and a fourth would end at 76, past
    // the width of 62.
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
    // The marks lie in the strip between the screen's end at 60 and the casing's at 68.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(41 - 1.7 + (i % 2) * 1.8, r.bottom() - 5.5 + (i / 2) * 1.8, 1.5, 1.5));
    const QRectF cover(4, 70, 74, 6);
    QLinearGradient g(cover.topLeft(), cover.bottomLeft());
    g.setColorAt(0, body.lighter(115));
    g.setColorAt(1, body.darker(120));
    p.setBrush(g);
    p.drawRoundedRect(cover, 2, 2);
}

} // namespace

// Compares the whole name, case included, and returns the first match or null. The pointer leads
// into the static table, so it stays valid and the caller must not free it. ProfilePicture asks
// here before it tries badges.
const Phone* FindPhone(const std::string& icon) {
    for (const Phone& p : kPhones)
        if (icon == p.icon) return &p;
    return nullptr;
}

// Slab and Phablet share drawSlab, Slider and NetTablet share drawSlider, told apart by the flag.
// There is no default, so a new kind draws nothing until it gets a case here.
void DrawPhone(QPainter& p, const Phone& ph) {
    switch (ph.kind) {
    case Handset::Slab:
        drawSlab(p, ph, false);
        break;
    case Handset::Phablet:
        drawSlab(p, ph, true);
        break;
    case Handset::Keypad:
        drawKeypad(p, ph);
        break;
    case Handset::Qwerty:
        drawQwerty(p, ph);
        break;
    case Handset::Slider:
        drawSlider(p, ph, false);
        break;
    case Handset::NetTablet:
        drawSlider(p, ph, true);
        break;
    case Handset::Tablet:
        drawTablet(p, ph);
        break;
    }
}

} // namespace clipmoth::profiles::art
