#pragma once
// What the files of the profile pictures share: the painter helpers, and for each family of
// pictures (the handsets, the format badges, today's targets) what a name shows, its lookup and its
// painter. Everything is in logical pixels of the 82 x 107 card; the painter scales to the ratio.
// Internal to profiles/art.
#include "profiles/art/ArtLook.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <string>

namespace clipmoth::profiles::art {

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

// The entry of an icon name in its family's table, or null.
const Phone* FindPhone(const std::string& icon);
const Badge* FindBadge(const std::string& icon);
const Now* FindNow(const std::string& icon);

// Each family's picture above the label, on the card already drawn.
void DrawPhone(QPainter& p, const Phone& ph);
void DrawBadge(QPainter& p, const Badge& b);
void DrawNow(QPainter& p, const Now& n);

// ---- drawing helpers ----------------------------------------------------------------------------

// A transparent picture of size logical pixels at the ratio.
QImage Canvas(QSize size, qreal dpr);
void Smooth(QPainter& p);
bool IsLight(const QColor& c);
// A text fitted into a width: the largest pixel size from `largest` down to 8 that fits.
void FittedText(QPainter& p, const QRectF& box, const QString& text, int largest, QFont::Weight weight,
                const QColor& colour);
// The body of a handset: the colour with a soft top light, a darker rim and a thin highlight.
void Body(QPainter& p, const QRectF& r, qreal radius, const QColor& base);
// A play mark of that height centred on c.
void Play(QPainter& p, const QPointF& c, qreal size, const QColor& colour);

} // namespace clipmoth::profiles::art
