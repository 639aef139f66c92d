// The look's icons: simple line drawings on a 24-unit grid, scaled into the box they are asked for.
#include "controls/LookPaint.h"

#include <QtMath>

#include <iterator>

namespace clipmoth::controls::look {

using namespace detail;

namespace {

// Draws the icons and the program's logo as vector shapes, so they can be painted at any size. An
// icon request goes through drawIcon, which finds the painter in kIcons by the enum value, fits
// the 24-unit grid into the box, sets a plain stroke and calls the painter; its save and restore
// let painters change pen and brush freely. iconPicture does the same on a fresh image. The logo
// has its own 48-unit grid and is shared by the window faces and programIcon. The table must stay
// in the order of Icon, which is checked at compile time.
QPainterPath chevron(qreal x1, qreal y1, qreal x2, qreal y2, qreal x3, qreal y3) {
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    path.lineTo(x3, y3);
    return path;
}

// Walks once round the centre in 16 steps of 22.5 degrees, alternating between the tooth radius
// 9.5 and the gap radius 7.3. Step 0 spans -11.25 to 11.25 degrees at 9.5, so a tooth points
// straight right; step 1 goes on to 33.75 degrees at 7.3.
void gear(QPainter& p, const QColor& c) {
    QPainterPath teeth;
    const int n = 8;
    for (int i = 0; i < n * 2; ++i) {
        const qreal a = (i * M_PI) / n - M_PI / (2 * n);
        const qreal a2 = a + M_PI / n;
        const qreal r = (i % 2 == 0) ? 9.5 : 7.3;
        const QPointF p1(12 + r * std::cos(a), 12 + r * std::sin(a));
        const QPointF p2(12 + r * std::cos(a2), 12 + r * std::sin(a2));
        if (i == 0)
            teeth.moveTo(p1);
        else
            teeth.lineTo(p1);
        teeth.lineTo(p2);
    }
    teeth.closeSubpath();
    teeth.addEllipse(QPointF(12, 12), 3.2, 3.2);
    // With the odd-even rule the circle inside the outline becomes a hole, whatever direction the
    // two subpaths run in.
    teeth.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(teeth);
}

// Shared by both folder icons, which differ in the mark on the same outline: an upward arrow for
// open, a horizontal line for closed. It relies on the pen and the empty brush from drawIcon.
void folder(QPainter& p, bool open) {
    QPainterPath back;
    back.moveTo(3, 6.5);
    back.quadTo(3, 5, 4.5, 5);
    back.lineTo(9, 5);
    back.lineTo(11, 7);
    back.lineTo(19.5, 7);
    back.quadTo(21, 7, 21, 8.5);
    back.lineTo(21, 18);
    back.quadTo(21, 19.5, 19.5, 19.5);
    back.lineTo(4.5, 19.5);
    back.quadTo(3, 19.5, 3, 18);
    back.closeSubpath();
    p.drawPath(back);
    if (open) {
        QPainterPath arrow;
        arrow.moveTo(12, 17);
        arrow.lineTo(12, 10.5);
        // A second moveTo starts a separate subpath, so the arrow's shaft and head are drawn by
        // one call without a line joining them.
        arrow.moveTo(9.3, 13);
        arrow.lineTo(12, 10.3);
        arrow.lineTo(14.7, 13);
        p.drawPath(arrow);
    } else {
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
    }
}

// ---- one painter an icon ----------------------------------------------------------------------

void disc(QPainter& p, const QColor&) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, hence
    // the factor 16. This one runs from 100 to 160 degrees, a glint at the upper left.
    p.drawArc(QRectF(6, 6, 12, 12), 100 * 16, 60 * 16);
}

void dropDown(QPainter& p, const QColor& c) {
    QPainterPath tri;
    tri.moveTo(7, 10);
    tri.lineTo(17, 10);
    tri.lineTo(12, 15.5);
    tri.closeSubpath();
    // The pen is switched off because a stroke of 1.9 would enlarge the small triangle and round
    // its corners.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(tri);
}

void addVideo(QPainter& p, const QColor& c) {
    p.drawRoundedRect(QRectF(2.5, 5.5, 14, 13), 2, 2);
    p.drawLine(QPointF(6, 5.5), QPointF(6, 18.5));
    p.drawLine(QPointF(13, 5.5), QPointF(13, 18.5));
    // The filled disc is painted after the frame and so covers its lower right corner.
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(18, 16.5), 5.2, 5.2);
    p.setPen(QPen(QColor(255, 255, 255, 0), 0));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 13.8), QPointF(18, 19.2));
    p.drawLine(QPointF(15.3, 16.5), QPointF(20.7, 16.5));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void clear(QPainter& p, const QColor&) {
    p.drawLine(QPointF(4, 6), QPointF(14, 6));
    p.drawLine(QPointF(4, 11), QPointF(12, 11));
    p.drawLine(QPointF(4, 16), QPointF(10, 16));
    p.drawLine(QPointF(14.5, 12.5), QPointF(20.5, 18.5));
    p.drawLine(QPointF(20.5, 12.5), QPointF(14.5, 18.5));
}

void edit(QPainter& p, const QColor&) {
    // scissors
    p.drawEllipse(QPointF(6.5, 17.5), 2.8, 2.8);
    p.drawEllipse(QPointF(17.5, 17.5), 2.8, 2.8);
    p.drawLine(QPointF(8.5, 15.5), QPointF(17.5, 4));
    p.drawLine(QPointF(15.5, 15.5), QPointF(6.5, 4));
}

void info(QPainter& p, const QColor& c) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    // The dot is filled without a stroke; the pen would add 0.95 to its radius of 1.3 and make a
    // blot of it.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 7.8), 1.3, 1.3);
}

void minimise(QPainter& p, const QColor&) {
    p.drawLine(QPointF(6, 12.5), QPointF(18, 12.5));
}

void close(QPainter& p, const QColor&) {
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
}

// Adapter that gives folder the two-argument shape of IconPainter, so it can stand in the table.
void closedFolder(QPainter& p, const QColor&) {
    folder(p, false);
}

void openFolder(QPainter& p, const QColor&) {
    folder(p, true);
}

void menu(QPainter& p, const QColor&) {
    p.drawLine(QPointF(5, 7), QPointF(19, 7));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    p.drawLine(QPointF(5, 17), QPointF(19, 17));
}

void convert(QPainter& p, const QColor& c) {
    // The arc starts at 40 degrees and covers 280, which leaves a gap of 80 degrees on the right.
    p.drawArc(QRectF(3, 3, 18, 18), 40 * 16, 280 * 16);
    QPainterPath head;
    const qreal a = qDegreesToRadians(40.0);
    // The arrow tip is the arc's starting point. Sine is subtracted because y grows downwards
    // while the angle runs counter-clockwise; with radius 9 and 40 degrees this gives about (18.9,
    // 6.2). Changing the arc's start angle means changing a as well.
    const QPointF tip(12 + 9 * std::cos(a), 12 - 9 * std::sin(a));
    head.moveTo(tip + QPointF(-4.2, -0.6));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(0.4, -4.2));
    p.drawPath(head);
    QPainterPath tri;
    tri.moveTo(10, 8.3);
    tri.lineTo(16, 12);
    tri.lineTo(10, 15.7);
    tri.closeSubpath();
    // The brush is set after the arrowhead is drawn, since drawPath also fills open paths.
    p.setBrush(c);
    p.drawPath(tri);
}

void stop(QPainter& p, const QColor& c) {
    // The pen stays on, so the stroke adds 0.95 on each side and the square of 11 appears 12.9
    // wide, with soft corners.
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
}

void expandMore(QPainter& p, const QColor&) {
    p.drawPath(chevron(6, 9.5, 12, 15, 18, 9.5));
}

void expandLess(QPainter& p, const QColor&) {
    p.drawPath(chevron(6, 14.5, 12, 9, 18, 14.5));
}

void previous(QPainter& p, const QColor&) {
    p.drawPath(chevron(14.5, 6, 9, 12, 14.5, 18));
}

void next(QPainter& p, const QColor&) {
    p.drawPath(chevron(9.5, 6, 15, 12, 9.5, 18));
}

void play(QPainter& p, const QColor& c) {
    QPainterPath tri;
    tri.moveTo(7.5, 5);
    tri.lineTo(19, 12);
    tri.lineTo(7.5, 19);
    tri.closeSubpath();
    p.setBrush(c);
    p.drawPath(tri);
}

void pause(QPainter& p, const QColor& c) {
    // Without a stroke the bars stay 4 wide with a gap of 3. The pen would widen both and shrink
    // the gap to 1.1.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
    p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
}

// A loudspeaker, filled, with the pen left as it was.
void speaker(QPainter& p, const QColor& c) {
    QPainterPath spk;
    spk.moveTo(3.5, 9);
    spk.lineTo(7, 9);
    spk.lineTo(11.5, 5);
    spk.lineTo(11.5, 19);
    spk.lineTo(7, 15);
    spk.lineTo(3.5, 15);
    spk.closeSubpath();
    p.setBrush(c);
    p.drawPath(spk);
    // Puts back the empty brush, so whatever soundOn or soundOff draws next starts from the same
    // stroke settings drawIcon gave.
    p.setBrush(Qt::NoBrush);
}

void soundOn(QPainter& p, const QColor& c) {
    speaker(p, c);
    // Both arcs run from -50 to 50 degrees and so open towards the speaker. The first reaches x 17
    // and the second x 21, which spaces them as two waves.
    p.drawArc(QRectF(9, 8, 8, 8), -50 * 16, 100 * 16);
    p.drawArc(QRectF(8, 4.5, 13, 15), -50 * 16, 100 * 16);
}

void soundOff(QPainter& p, const QColor& c) {
    speaker(p, c);
    p.drawLine(QPointF(15, 9), QPointF(21, 15));
    p.drawLine(QPointF(21, 9), QPointF(15, 15));
}

void camera(QPainter& p, const QColor&) {
    p.drawRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
    p.drawLine(QPointF(8, 7), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(14.5, 4.5));
    p.drawLine(QPointF(14.5, 4.5), QPointF(16, 7));
    p.drawEllipse(QPointF(12, 13.5), 3.6, 3.6);
}

void check(QPainter& p, const QColor&) {
    p.drawPath(chevron(5, 12.5, 10, 17.5, 19, 7));
}

void plus(QPainter& p, const QColor&) {
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void minus(QPainter& p, const QColor&) {
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void trash(QPainter& p, const QColor&) {
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(14, 4));
    p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
    p.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
}

void crop(QPainter& p, const QColor&) {
    // Two right-angled strokes that cross at opposite corners, (7, 7) and (17, 17), form the crop
    // frame; each one's ends stick out past the square.
    p.drawPath(chevron(7, 3, 7, 17, 21, 17));
    p.drawPath(chevron(3, 7, 17, 7, 17, 21));
}

void effects(QPainter& p, const QColor& c) {
    QPainterPath star;
    star.moveTo(11, 3);
    // The control points lie close to the star's centre at (11, 11), which bends the sides inwards
    // and leaves four sharp tips.
    star.quadTo(12, 10, 19, 11);
    star.quadTo(12, 12, 11, 19);
    star.quadTo(10, 12, 3, 11);
    star.quadTo(10, 10, 11, 3);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPath(star);
    QPainterPath small;
    small.moveTo(18.5, 14);
    small.quadTo(19, 18, 22, 18.5);
    small.quadTo(19, 19, 18.5, 22);
    small.quadTo(18, 19, 15, 18.5);
    small.quadTo(18, 18, 18.5, 14);
    p.drawPath(small);
}

void film(QPainter& p, const QColor&) {
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
    p.drawLine(QPointF(8, 3.5), QPointF(8, 20.5));
    p.drawLine(QPointF(16, 3.5), QPointF(16, 20.5));
    p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
}

void power(QPainter& p, const QColor&) {
    // From 120 degrees over 300 the arc ends at 60, which leaves a gap at the top for the upright
    // line.
    p.drawArc(QRectF(4, 5, 16, 16), 120 * 16, 300 * 16);
    p.drawLine(QPointF(12, 3), QPointF(12, 11.5));
}

void help(QPainter& p, const QColor& c) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // A negative span runs clockwise: from nine o'clock over the top to the lower right, the hook
    // of the question mark. The stem and the dot follow below it.
    p.drawArc(QRectF(9, 6.5, 6, 6), 180 * 16, -240 * 16);
    p.drawLine(QPointF(12, 12.5), QPointF(12, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
}

void web(QPainter& p, const QColor&) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QRectF(8, 3, 8, 18));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void mail(QPainter& p, const QColor&) {
    p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
    p.drawPath(chevron(3.5, 7, 12, 13, 20.5, 7));
}

void refresh(QPainter& p, const QColor&) {
    // Covers 60 to 330 degrees, leaving a quarter open on the right; the arrowhead sits near the
    // arc's start at the upper right.
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 270 * 16);
    p.drawPath(chevron(14.5, 3, 16, 6.2, 12.6, 7.5));
}

void download(QPainter& p, const QColor&) {
    p.drawLine(QPointF(12, 4), QPointF(12, 15));
    p.drawPath(chevron(7.5, 10.5, 12, 15, 16.5, 10.5));
    p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
}

void markIn(QPainter& p, const QColor& c) {
    p.drawPath(chevron(11, 4, 7, 4, 7, 20));
    p.drawLine(QPointF(7, 20), QPointF(11, 20));
    // The fill is set after the bracket. With a brush active, drawPath would close the open
    // bracket and fill it.
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(12, 8), QPointF(18, 12), QPointF(12, 16)}));
}

// Mirror image of markIn about x 12: each x becomes 24 - x, so 7 turns into 17 and 18 into 6.
// Change the two together.
void markOut(QPainter& p, const QColor& c) {
    p.drawPath(chevron(13, 4, 17, 4, 17, 20));
    p.drawLine(QPointF(17, 20), QPointF(13, 20));
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(12, 8), QPointF(6, 12), QPointF(12, 16)}));
}

// One painter an icon, in the order of Icon; each draws on the 24-unit grid with the pen and brush
// drawIcon sets (a stroke in the colour, no fill) and may change them.
using IconPainter = void (*)(QPainter&, const QColor&);
// Holds the enum value next to the painter so that the order of the table can be verified; a bare
// list of function pointers could be shuffled unnoticed.
struct IconEntry {
    Icon icon;
    IconPainter paint;
};
// The position in this table is the lookup key. A new icon needs its enum value and its row at the
// same place, and the size check below counts up to MarkOut, so that value has to stay the last
// one. The null painter of None makes drawIcon draw nothing.
constexpr IconEntry kIcons[] = {
    {Icon::None, nullptr},
    {Icon::Disc, disc},
    {Icon::DropDown, dropDown},
    {Icon::AddVideo, addVideo},
    {Icon::Clear, clear},
    {Icon::Edit, edit},
    {Icon::Options, gear},
    {Icon::Info, info},
    {Icon::Minimise, minimise},
    {Icon::Close, close},
    {Icon::Folder, closedFolder},
    {Icon::OpenFolder, openFolder},
    {Icon::Menu, menu},
    {Icon::Convert, convert},
    {Icon::Stop, stop},
    {Icon::ExpandMore, expandMore},
    {Icon::ExpandLess, expandLess},
    {Icon::Play, play},
    {Icon::Pause, pause},
    {Icon::SoundOn, soundOn},
    {Icon::SoundOff, soundOff},
    {Icon::Camera, camera},
    {Icon::Check, check},
    {Icon::Plus, plus},
    {Icon::Minus, minus},
    {Icon::Trash, trash},
    {Icon::Previous, previous},
    {Icon::Next, next},
    {Icon::Crop, crop},
    {Icon::Effects, effects},
    {Icon::Film, film},
    {Icon::Power, power},
    {Icon::Help, help},
    {Icon::Web, web},
    {Icon::Mail, mail},
    {Icon::Refresh, refresh},
    {Icon::Download, download},
    {Icon::MarkIn, markIn},
    {Icon::MarkOut, markOut},
};

// Compares each row's enum value with its index. If the rows of Play and Pause were swapped, the
// first of them would differ from its index and the build would stop at the assertion below.
constexpr bool inIconOrder() {
    for (size_t i = 0; i < std::size(kIcons); ++i)
        if (static_cast<size_t>(kIcons[i].icon) != i) return false;
    return true;
}
static_assert(std::size(kIcons) == static_cast<size_t>(Icon::MarkOut) + 1 && inIconOrder(),
              "every icon has its painter, at its own place");

} // namespace

// Fits the icon into the box without distorting it: the shorter side sets the scale and the square
// is centred. A box of 40 by 20 at the origin gives a side of 20, an offset of (10, 0) and a scale
// of 20/24.
void drawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& c) {
    const auto at = static_cast<size_t>(icon);
    // The range test has to come before the table is read. A value beyond the table is ignored
    // just like None, with the painter left untouched.
    if (at >= std::size(kIcons) || !kIcons[at].paint) return;
    p.save();
    smooth(p);
    const qreal side = std::min(box.width(), box.height());
    // The translation comes before the scale, so the offset counts in the units of the box and not
    // of the grid.
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    // The width is in grid units and grows with the icon: 1.9 in a box of 24 becomes 3.8 in a box
    // of 48.
    QPen pen(c, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    kIcons[at].paint(p, c);
    p.restore();
}

// Wraps drawIcon for callers that need an image rather than a place on an open painter. Size is
// the logical side length; the pixel ratio goes to canvas.
QImage iconPicture(Icon icon, int size, const QColor& colour, qreal dpr) {
    QImage im = canvas(QSize(size, size), dpr);
    QPainter p(&im);
    drawIcon(p, icon, QRectF(0, 0, size, size), colour);
    return im;
}

// The detail:: prefix makes this the definition of the function declared in that namespace, not a
// new one beside it. The box is fitted as in drawIcon, on a grid of 48, and the painter's state is
// restored at the end.
void detail::drawLogo(QPainter& p, const QRectF& box) {
    p.save();
    smooth(p);
    const qreal side = std::min(box.width(), box.height());
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / 48.0, side / 48.0);
    QLinearGradient g(0, 0, 0, 48);
    g.setColorAt(0, QColor(0x3b, 0x93, 0xe0));
    g.setColorAt(1, QColor(0x17, 0x5e, 0xa8));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 11, 11);
    // Two pairs of wings around a slim body: a moth seen from above.
    QPainterPath upper;
    // Just the left wings are described. Each path begins and ends on x 24, the middle of the
    // body, and filling closes it along that line.
    upper.moveTo(24, 17);
    upper.cubicTo(18, 7, 7, 8, 8, 17);
    upper.cubicTo(9, 23, 17, 25, 24, 24);
    QPainterPath lower;
    lower.moveTo(24, 25);
    lower.cubicTo(17, 26, 11, 31, 14, 37);
    lower.cubicTo(17, 41, 22, 35, 24, 29);
    // Maps x to 48 - x and leaves y alone: 8 becomes 40, while 24 stays put, so the mirrored wings
    // meet the originals at the body without a gap.
    QTransform mirror(-1, 0, 0, 1, 48, 0);
    p.setBrush(QColor(255, 255, 255, 240));
    p.drawPath(upper);
    p.drawPath(mirror.map(upper));
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawPath(lower);
    p.drawPath(mirror.map(lower));
    p.setBrush(QColor(0x14, 0x4f, 0x8c));
    // Drawn after the wings so that it hides the seam at x 24; its width of 2.8 starts at 22.6 to
    // stay centred there.
    p.drawRoundedRect(QRectF(22.6, 14, 2.8, 22), 1.4, 1.4);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.4, Qt::SolidLine, Qt::RoundCap));
    // The antennae are open curves, and with the body's brush still set drawPath would fill the
    // area under them.
    p.setBrush(Qt::NoBrush);
    QPainterPath antennae;
    antennae.moveTo(23.3, 14.5);
    antennae.quadTo(21, 9, 18, 8);
    antennae.moveTo(24.7, 14.5);
    antennae.quadTo(27, 9, 30, 8);
    p.drawPath(antennae);
    p.restore();
}

// Takes no pixel ratio: size is the real pixel count of the square image.
QImage programIcon(int size) {
    QImage im(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first; the logo's rounded tile leaves
    // the corners uncovered, and they have to be transparent.
    im.fill(Qt::transparent);
    QPainter p(&im);
    drawLogo(p, QRectF(0, 0, size, size));
    return im;
}

} // namespace clipmoth::controls::look
