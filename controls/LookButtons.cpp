// The look's button strips: four frames (normal, hover, pressed, disabled) per button.
#include "controls/LookPaint.h"

#include <QFontMetrics>
#include <QHash>

namespace clipmoth::controls::look {

using namespace detail;

namespace {

// The values are the frame positions in a strip. buttonStrip casts its loop index straight to this
// type, so the order and the numbers 0 to 3 must stay as they are.
enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// Icon and caption side by side, centred in box; icon only or caption only when the other is
// missing.
void drawContent(QPainter& p, const QRectF& box, Icon icon, qreal iconSize, const QString& caption,
                 const QFont& font, const QColor& iconColour, const QColor& textColour) {
    // Measured with the font that is later drawn, so the centring holds only if the caller passes
    // the final font. With a 26 unit icon the gap is round(9.1) = 9, so icon, gap and caption take
    // 35 units plus the text width. A missing icon or caption contributes neither width nor gap.
    const QFontMetricsF fm(font);
    const qreal textW = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const qreal gap = (icon != Icon::None && !caption.isEmpty()) ? std::round(iconSize * 0.35) : 0;
    const qreal iconW = icon == Icon::None ? 0 : iconSize;
    const qreal total = iconW + gap + textW;
    // Rounded to a whole logical unit so that the icon does not start at a fraction that depends
    // on the width of the caption.
    qreal x = std::round(box.center().x() - total / 2);
    if (icon != Icon::None) {
        drawIcon(p, icon, QRectF(x, box.center().y() - iconSize / 2, iconSize, iconSize), iconColour);
        x += iconW + gap;
    }
    if (!caption.isEmpty()) {
        p.save();
        p.setFont(font);
        p.setPen(textColour);
        // The box is 2 units wider than the measured advance to leave slack at the right end. Left
        // alignment keeps that slack from moving the text, and the full box height centres it on
        // the same line as the icon.
        p.drawText(QRectF(x, box.top(), textW + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
        p.restore();
    }
}

// Normal and disabled frames get no plate, so the tool band shows through behind the icon and
// caption.
void toolbarFrame(QPainter& p, QSizeF s, const QString& caption, Icon icon, State st) {
    const QRectF plate(2, 3, s.width() - 4, s.height() - 6);
    if (st == Hover || st == Pressed) {
        p.setPen(QPen(QColor(255, 255, 255, st == Hover ? 38 : 20), 1));
        p.setBrush(st == Hover ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 70));
        // The half unit inset centres the 1 unit border on whole pixels at ratio 1; on the plate's
        // own edge it would straddle two rows and blur.
        p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
    QColor fg = qc(colour::kTextOnDark);
    QColor iconColour = st == Normal ? qc(colour::kTextOnDark) : QColor(255, 255, 255);
    if (st == Disabled) {
        fg = alpha(fg, 0.32);
        iconColour = alpha(iconColour, 0.32);
    }
    const QRectF content = plate.translated(0, st == Pressed ? 1 : 0);
    // A button without a caption fits its icon to the width: 37 wide gives min(24, 25) = 24, and
    // only widths under 36 shrink it. With a caption the icon is 26 whatever the width, so the
    // button must be wide enough for both.
    const qreal iconSize = caption.isEmpty() ? std::min<qreal>(24, s.width() - 12) : 26;
    drawContent(p, content, icon, iconSize, caption, uiFont(15, QFont::DemiBold), iconColour, fg);
}

// close changes only the plate colour under the mouse; the icon colours are the same for both
// caption styles. The icon is a fixed 14 unit square around the centre, so a 49 x 20 button has it
// at x 17.5, y 3.
void captionFrame(QPainter& p, QSizeF s, Icon icon, State st, bool close) {
    const QRectF r(0, 0, s.width(), s.height());
    if (st == Hover || st == Pressed) {
        p.setPen(Qt::NoPen);
        if (close)
            p.setBrush(st == Hover ? qc(colour::kDanger) : qc(colour::kDanger).darker(125));
        else
            p.setBrush(st == Hover ? QColor(255, 255, 255, 30) : QColor(255, 255, 255, 16));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
    QColor fg = (st == Hover || st == Pressed) ? QColor(255, 255, 255) : qc(colour::kTextOnDarkMuted);
    if (st == Disabled) fg = alpha(fg, 0.35);
    drawIcon(p, icon, QRectF(r.center().x() - 7, r.center().y() - 7, 14, 14), fg);
}

// Serves the three plate styles: Flat has its own light colours, while Accent and Danger differ
// only in the base colour from which the rest is derived.
void plateFrame(QPainter& p, QSizeF s, const QString& caption, Icon icon, State st, ButtonStyle style) {
    // The bottom edge is pulled in by 1.5 rather than 0.5 to leave room for the shadow. At height
    // 25 the plate ends at 23.5 and its shadow, one unit lower, at 24.5, still inside the frame.
    const QRectF plate = QRectF(0, 0, s.width(), s.height()).adjusted(0.5, 0.5, -0.5, -1.5);
    const qreal radius = std::min<qreal>(6, s.height() / 4);
    QColor fill, line, fg;
    if (style == ButtonStyle::Flat) {
        fill = st == Hover     ? QColor(0xf4, 0xf8, 0xfd)
               : st == Pressed ? qc(colour::kAccentSoft)
                               : qc(colour::kCard);
        line = (st == Hover || st == Pressed) ? qc(colour::kAccent) : QColor(0xc3, 0xcd, 0xd8);
        fg = (st == Hover || st == Pressed) ? qc(colour::kAccentDark) : qc(colour::kText);
        if (st == Disabled) {
            fill = QColor(0xf3, 0xf5, 0xf8);
            line = QColor(0xdc, 0xe2, 0xe9);
            fg = QColor(0xa9, 0xb4, 0xc0);
        }
    } else {
        const QColor base = qc(style == ButtonStyle::Danger ? colour::kDanger : colour::kAccent);
        fill = st == Hover ? base.lighter(112) : st == Pressed ? base.darker(118) : base;
        // The border follows the fill, so it has to be computed after the state has chosen the
        // fill. The disabled case below replaces both with one colour, which hides the border.
        line = fill.darker(115);
        fg = QColor(255, 255, 255);
        if (st == Disabled) {
            fill = QColor(0xc4, 0xcd, 0xd7);
            line = fill;
            fg = QColor(255, 255, 255, 220);
        }
    }
    p.setPen(Qt::NoPen);
    // Alpha 0 makes the shadow vanish for pressed and disabled frames, so the plate looks flat
    // there.
    p.setBrush(QColor(20, 35, 55, st == Pressed || st == Disabled ? 0 : 22));
    p.drawRoundedRect(plate.translated(0, 1), radius, radius);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(plate, radius, radius);
    // At height 25 the icon is min(18, 17) = 17. The caption font drops from 12 to 11 pixels on
    // buttons lower than 24.
    const qreal iconSize = std::min<qreal>(18, s.height() - 8);
    drawContent(p, plate.translated(0, st == Pressed ? 0.5 : 0), icon, iconSize, caption,
                uiFont(caption.size() > 0 && s.height() < 24 ? 11 : 12, QFont::DemiBold), fg, fg);
}

void roundFrame(QPainter& p, QSizeF s, const QString& caption, Icon icon, State st, bool danger) {
    // The 10 units taken off leave a margin of 5 on each side for the halo and the shadow. A 104 x
    // 104 button has a disc of 94: the halo radius is 47 + 4 = 51 around a centre at 52, so it
    // ends one unit inside the frame. A larger halo would be cut by the clip in buttonStrip.
    const qreal d = std::min(s.width(), s.height()) - 10;
    const QPointF c(s.width() / 2, s.height() / 2);
    const QColor base = qc(danger ? colour::kDanger : colour::kAccent);
    QColor top = st == Hover ? base.lighter(122) : st == Pressed ? base.darker(110) : base.lighter(110);
    QColor bottom = st == Hover ? base.lighter(104) : st == Pressed ? base.darker(128) : base.darker(112);
    if (st == Disabled) {
        top = QColor(0xcc, 0xd4, 0xdd);
        bottom = QColor(0xb7, 0xc1, 0xcc);
    }
    // Halo under the mouse, then a soft drop shadow and the disc.
    p.setPen(Qt::NoPen);
    if (st == Hover) {
        p.setBrush(alpha(base, 0.16));
        p.drawEllipse(c, d / 2 + 4, d / 2 + 4);
    }
    if (st != Disabled) {
        p.setBrush(QColor(15, 30, 50, st == Pressed ? 30 : 50));
        // Drawn before the disc, which then covers all but the lower rim. Pressing halves the
        // offset and also shrinks the disc by one unit, so the button seems to sink.
        p.drawEllipse(c + QPointF(0, st == Pressed ? 1 : 2), d / 2, d / 2);
    }
    // The gradient runs over the unpressed disc, from y 5 to y 99 on a 104 unit button, so the
    // shades stay put when the pressed disc is drawn smaller.
    QLinearGradient g(0, c.y() - d / 2, 0, c.y() + d / 2);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(bottom.darker(112), 1));
    const qreal rr = d / 2 - (st == Pressed ? 1 : 0);
    p.drawEllipse(c, rr, rr);
    // A thin inner highlight gives the disc some depth without a gloss.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, st == Disabled ? 60 : 70), 1));
    p.drawEllipse(c, rr - 2, rr - 2);
    const QColor fg(255, 255, 255, st == Disabled ? 230 : 255);
    // The icon sits above the middle and the caption below it, both as fractions of the disc. With
    // d = 94 the icon is 34 units, from about y 23.7 to 57.7, and the caption box runs from about
    // 65.2 to 84 with a 13 pixel font. Changing one fraction can make the two overlap.
    const qreal iconSize = std::round(d * 0.36);
    const qreal shift = st == Pressed ? 1 : 0;
    drawIcon(p, icon,
             QRectF(c.x() - iconSize / 2, c.y() - iconSize / 2 - d * 0.12 + shift, iconSize, iconSize), fg);
    drawText(p, QRectF(c.x() - d / 2, c.y() + d * 0.14 + shift, d, d * 0.2), Qt::AlignCenter, caption,
             std::max(11, static_cast<int>(d * 0.14)), QFont::Bold, fg);
}

void barFrame(QPainter& p, QSizeF s, const QString& caption, Icon icon, State st) {
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    QColor fill = st == Hover     ? QColor(0xdc, 0xe5, 0xf0)
                  : st == Pressed ? QColor(0xcf, 0xda, 0xe7)
                                  : QColor(0xe4, 0xe9, 0xef);
    QColor fg = st == Hover || st == Pressed ? qc(colour::kAccentDark) : qc(colour::kTextMuted);
    if (st == Disabled) {
        fill = QColor(0xec, 0xef, 0xf3);
        fg = QColor(0xb3, 0xbd, 0xc8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The radius of half the frame height turns the ends into half circles.
    p.drawRoundedRect(r, s.height() / 2, s.height() / 2);
    // Sizes follow the height: a bar 15 high gets a 14 unit icon and an 11 pixel font. The floor
    // of 9 takes over below a height of 13.
    drawContent(p, r, icon, s.height() - 1, caption, uiFont(std::max(9, static_cast<int>(s.height()) - 4)),
                fg, fg);
}

void linkFrame(QPainter& p, QSizeF s, const QString& caption, Icon icon, State st) {
    QFont f = uiFont(12);
    // The underline belongs to the font, so drawContent draws it with the caption and an icon
    // beside it is not underlined.
    f.setUnderline(st == Hover || st == Pressed);
    QColor fg = st == Pressed ? qc(colour::kAccentDark) : qc(colour::kAccent);
    if (st == Disabled) fg = QColor(0xa9, 0xb4, 0xc0);
    drawContent(p, QRectF(0, 0, s.width(), s.height()), icon, 14, caption, f, fg, fg);
}

// What buttonStrip needs for one button apart from the pixel ratio; size is one frame in logical
// units, not the whole strip.
struct NamedButton {
    QSize size;
    QString caption;
    Icon icon;
    ButtonStyle style;
};

// Built on the first call and kept until the program ends, so the returned reference and iterators
// into it stay valid. The two ZebButton5 entries have the same size, so exchanging their strips
// leaves the button's size unchanged.
const QHash<QString, NamedButton>& mainButtons() {
    static const QHash<QString, NamedButton> table{
        {QStringLiteral("yyysys_max"), {{49, 20}, {}, Icon::Close, ButtonStyle::CaptionClose}},
        {QStringLiteral("sys_max"), {{49, 20}, {}, Icon::Close, ButtonStyle::CaptionClose}},
        {QStringLiteral("ZebButton6"), {{32, 20}, {}, Icon::Minimise, ButtonStyle::Caption}},
        {QStringLiteral("DVD_Button"),
         {{127, 62}, QStringLiteral("Load DVD"), Icon::Disc, ButtonStyle::Toolbar}},
        {QStringLiteral("select_Button"), {{37, 62}, {}, Icon::DropDown, ButtonStyle::Toolbar}},
        {QStringLiteral("ADD_video"),
         {{158, 62}, QStringLiteral("Add Video"), Icon::AddVideo, ButtonStyle::Toolbar}},
        {QStringLiteral("Clear_button"),
         {{143, 62}, QStringLiteral("Clear List"), Icon::Clear, ButtonStyle::Toolbar}},
        {QStringLiteral("Edit_button"),
         {{109, 62}, QStringLiteral("Edit"), Icon::Edit, ButtonStyle::Toolbar}},
        {QStringLiteral("Option_button"),
         {{141, 62}, QStringLiteral("Options"), Icon::Options, ButtonStyle::Toolbar}},
        {QStringLiteral("ZebButton4"), {{38, 62}, {}, Icon::Info, ButtonStyle::Toolbar}},
        {QStringLiteral("ZebButton1"), {{30, 25}, {}, Icon::Folder, ButtonStyle::Flat}},
        {QStringLiteral("ZebButton2"), {{30, 25}, {}, Icon::OpenFolder, ButtonStyle::Flat}},
        {QStringLiteral("ZebButton3"), {{73, 25}, QStringLiteral("Finish"), Icon::Power, ButtonStyle::Flat}},
        {QStringLiteral("RUN_Button"),
         {{104, 104}, QStringLiteral("Convert"), Icon::Convert, ButtonStyle::Round}},
        {QStringLiteral("cancel_Button"),
         {{104, 104}, QStringLiteral("Cancel"), Icon::Stop, ButtonStyle::RoundDanger}},
        {QStringLiteral("ZebButton5"),
         {{860, 15}, QStringLiteral("More settings"), Icon::ExpandMore, ButtonStyle::Bar}},
        {QStringLiteral("ZebButton5.collapse"),
         {{860, 15}, QStringLiteral("Fewer settings"), Icon::ExpandLess, ButtonStyle::Bar}},
    };
    return table;
}

} // namespace

QImage buttonStrip(QSize size, const QString& caption, Icon icon, ButtonStyle style, qreal dpr) {
    if (size.isEmpty()) return {};
    // Room for four frames in a row: a 127 x 62 button gives a strip of 508 x 62 logical units,
    // with frames starting at 0, 127, 254 and 381.
    QImage strip = canvas(QSize(size.width() * 4, size.height()), dpr);
    QPainter p(&strip);
    smooth(p);
    for (int k = 0; k < 4; ++k) {
        // Each frame is drawn in its own coordinates from 0, 0. Without the matching restore the
        // translations would add up, putting the third frame at 127 + 254 = 381 instead of 254,
        // and pens or fonts would leak into the next frame.
        p.save();
        p.translate(k * size.width(), 0);
        // Set after the translation, so the rectangle is in frame coordinates. It keeps shadows,
        // halos and long captions from spilling into the neighbouring frame, where they would show
        // up in another state.
        p.setClipRect(QRect(QPoint(0, 0), size));
        const auto st = static_cast<State>(k);
        const QSizeF s(size);
        switch (style) {
        case ButtonStyle::Toolbar:
            toolbarFrame(p, s, caption, icon, st);
            break;
        case ButtonStyle::Caption:
        case ButtonStyle::CaptionClose:
            captionFrame(p, s, icon, st, style == ButtonStyle::CaptionClose);
            break;
        case ButtonStyle::Flat:
        case ButtonStyle::Accent:
        case ButtonStyle::Danger:
            plateFrame(p, s, caption, icon, st, style);
            break;
        case ButtonStyle::Round:
        case ButtonStyle::RoundDanger:
            roundFrame(p, s, caption, icon, st, style == ButtonStyle::RoundDanger);
            break;
        case ButtonStyle::Bar:
            barFrame(p, s, caption, icon, st);
            break;
        case ButtonStyle::Link:
            linkFrame(p, s, caption, icon, st);
            break;
        }
        p.restore();
    }
    return strip;
}

// Draws the strip afresh on each call, so callers should keep the result rather than ask for it at
// every repaint. Names must match exactly, including case.
QImage mainButtonStrip(const QString& objectName, qreal dpr) {
    const auto it = mainButtons().constFind(objectName);
    if (it == mainButtons().constEnd()) return {};
    return buttonStrip(it->size, it->caption, it->icon, it->style, dpr);
}

QSize mainButtonSize(const QString& objectName) {
    const auto it = mainButtons().constFind(objectName);
    // Looks up the size without drawing. The explicit 0 x 0 matters because a default QSize is -1
    // x -1.
    return it == mainButtons().constEnd() ? QSize(0, 0) : it->size;
}

} // namespace clipmoth::controls::look
