// The look of the standard widgets: palette, font and a style sheet over the Fusion style.
#include "controls/Look.h"

#include "controls/LookPaint.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace clipmoth::controls::look {

namespace {

// A filled triangle pointing up or down, centred in `box`, about 7 by 4 of the box's units
// whatever the screen's ratio: it stays an arrow where a thin chevron would blur to a dash.
void drawSpinArrow(QPainter& p, const QRectF& box, bool up, const QColor& colour) {
    // The width follows the box but stays between 5 and 9 units, so a narrow button still gets a
    // readable arrow and a wide one no oversized one. The box's height plays no part, so a very
    // flat box does not shrink the arrow.
    const qreal w = std::clamp(box.width() * 0.5, 5.0, 9.0);
    // The height is rounded to the nearest half unit, which keeps the tip and the base at steady
    // offsets from the centre. A box 14 wide gives w = 7, then 7 * 0.55 * 2 = 7.7, rounded to 8
    // and halved to h = 4.
    const qreal h = std::round(w * 0.55 * 2) / 2;
    const QPointF c = box.center();
    QPainterPath arrow;
    // The painter's y grows downwards, so the upward arrow has its base at c.y + h/2 and its tip
    // at c.y - h/2; the other branch mirrors this.
    if (up) {
        arrow.moveTo(c.x() - w / 2, c.y() + h / 2);
        arrow.lineTo(c.x() + w / 2, c.y() + h / 2);
        arrow.lineTo(c.x(), c.y() - h / 2);
    } else {
        arrow.moveTo(c.x() - w / 2, c.y() - h / 2);
        arrow.lineTo(c.x() + w / 2, c.y() - h / 2);
        arrow.lineTo(c.x(), c.y() + h / 2);
    }
    arrow.closeSubpath();
    // Pen, brush and render hints change below. The save and restore pair keeps them from leaking
    // into the caller's painter, which drawPrimitive passes in directly and drawSpinBox goes on
    // using for the second button and the hairline.
    p.save();
    detail::smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(arrow);
    p.restore();
}

// Fusion with the look's own arrows, check boxes and radio buttons, drawn like the pictures.
class LookStyle : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style created here; whatever the overrides
    // below do not handle is forwarded to it.
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Each case paints its element completely and returns, so Fusion adds nothing under or over
    // it; other elements go to the base style unchanged. Cases that set a pen or brush on the
    // painter themselves wrap that in save and restore.
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override {
        const bool enabled = opt->state & State_Enabled;
        const QColor muted = enabled ? qc(colour::kTextMuted) : QColor(0xb3, 0xbd, 0xc8);
        switch (pe) {
        case PE_IndicatorArrowDown:
        case PE_IndicatorArrowUp:
        case PE_IndicatorArrowLeft:
        case PE_IndicatorArrowRight: {
            const Icon icon = pe == PE_IndicatorArrowDown   ? Icon::ExpandMore
                              : pe == PE_IndicatorArrowUp   ? Icon::ExpandLess
                              : pe == PE_IndicatorArrowLeft ? Icon::Previous
                                                            : Icon::Next;
            // The arrow is a square that fits the shorter side of the rectangle, at most 14 units.
            // QRect::center() gives a whole middle pixel, and the 0.5 moves from its corner to its
            // centre: a rectangle 15 wide has centre 7, so a side of 14 spans 7 - 6.5 = 0.5 to
            // 14.5, which leaves equal margins.
            const qreal side = std::min<qreal>(14, std::min(opt->rect.width(), opt->rect.height()));
            const QRectF box(QPointF(opt->rect.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5),
                             QSizeF(side, side));
            drawIcon(*p, icon, box, muted);
            return;
        }
        case PE_IndicatorCheckBox:
        case PE_IndicatorItemViewItemCheck: {
            p->save();
            detail::smooth(*p);
            // One unit less than the rectangle leaves room for the outline, half of which lies
            // outside the box. In a 15 by 15 rectangle the box spans 0.5 to 14.5, and the 1-unit
            // pen of a checked box covers exactly 0 to 15.
            const qreal side = std::min(opt->rect.width(), opt->rect.height()) - 1;
            const QRectF box(QPointF(opt->rect.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5),
                             QSizeF(side, side));
            // On and enabled are judged separately: a disabled box that is checked keeps its
            // filled shape and its tick, but in grey instead of the accent.
            const bool on = opt->state & State_On;
            if (on) {
                p->setPen(QPen(enabled ? qc(colour::kAccentDark) : QColor(0xc4, 0xcd, 0xd7), 1));
                p->setBrush(enabled ? qc(colour::kAccent) : QColor(0xc4, 0xcd, 0xd7));
            } else {
                // The accent outline under the mouse needs the enabled state too, so a disabled
                // box does not look as if it would react to a click.
                p->setPen(QPen((opt->state & State_MouseOver) && enabled ? qc(colour::kAccent)
                                                                         : QColor(0xa7, 0xb3, 0xc0),
                               1.2));
                p->setBrush(enabled ? QColor(255, 255, 255) : QColor(0xf3, 0xf5, 0xf8));
            }
            p->drawRoundedRect(box, 3.5, 3.5);
            // The tick goes on after the filled plate, inset by 1.5 on each side so that it stays
            // clear of the outline. It is white for enabled and disabled boxes alike, since both
            // fills are coloured.
            if (on) drawIcon(*p, Icon::Check, box.adjusted(1.5, 1.5, -1.5, -1.5), QColor(255, 255, 255));
            p->restore();
            return;
        }
        case PE_IndicatorRadioButton: {
            p->save();
            detail::smooth(*p);
            const qreal side = std::min(opt->rect.width(), opt->rect.height()) - 1;
            const QRectF box(QPointF(opt->rect.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5),
                             QSizeF(side, side));
            const bool on = opt->state & State_On;
            // The selected ring is thicker than the empty one, 1.6 against 1.2, and takes the
            // accent just when the button is enabled as well.
            p->setPen(QPen(on && enabled ? qc(colour::kAccent) : QColor(0xa7, 0xb3, 0xc0), on ? 1.6 : 1.2));
            p->setBrush(enabled ? QColor(255, 255, 255) : QColor(0xf3, 0xf5, 0xf8));
            // The extra half unit inwards makes room for the thicker pen. With a 15-unit rectangle
            // the ellipse spans 1 to 14, and half of the 1.6 pen brings the ink to 0.2 and 14.8,
            // still inside the rectangle.
            p->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            if (on) {
                p->setPen(Qt::NoPen);
                p->setBrush(enabled ? qc(colour::kAccent) : QColor(0xc4, 0xcd, 0xd7));
                // The radius is a share of the side, so the dot grows with the ring: a side of 14
                // gives 3.36, a dot a little under half the ring's width.
                p->drawEllipse(box.center(), side * 0.24, side * 0.24);
            }
            p->restore();
            return;
        }
        case PE_IndicatorSpinUp:
        case PE_IndicatorSpinDown:
        case PE_IndicatorSpinPlus:
        case PE_IndicatorSpinMinus:
            // The plus and minus variants are drawn as arrows as well: plus counts as up, minus as
            // down. This case serves spin indicators requested as primitives; drawSpinBox below
            // calls drawSpinArrow itself.
            drawSpinArrow(*p, QRectF(opt->rect), pe == PE_IndicatorSpinUp || pe == PE_IndicatorSpinPlus,
                          enabled ? qc(colour::kText) : QColor(0xb3, 0xbd, 0xc8));
            return;
        case PE_IndicatorMenuCheckMark:
            // On a selected row the tick takes the same dark accent that the style sheet gives the
            // text of a selected menu item, so the two match.
            drawIcon(*p, Icon::Check, QRectF(opt->rect).adjusted(1, 1, -1, -1),
                     (opt->state & State_Selected) ? qc(colour::kAccentDark) : qc(colour::kText));
            return;
        default:
            QProxyStyle::drawPrimitive(pe, opt, p, w);
        }
    }

    // A combo box's shown choice, when wider than its field, is cut in the middle so both ends
    // stay readable ("2 Chan...Stereo"); the windows put the whole text in the tooltip.
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override {
        // The cast yields null when the option is not a combo box's, so the test below must check
        // the pointer before it reads a field.
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        // An editable combo box shows its text in a line edit, so there is no label to shorten
        // here, and an empty text needs no cutting.
        if (ce == CE_ComboBoxLabel && combo && !combo->editable && !combo->currentText.isEmpty()) {
            // The option is const and belongs to the caller, so the shortened text goes into a
            // copy. The base style then draws the label from that copy with its own layout and
            // colours.
            QStyleOptionComboBox cut = *combo;
            const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, w);
            // The room is the edit field less a margin of 4 and, with an icon, less the icon and a
            // gap of 4. A field 100 wide with a 16-wide icon leaves 100 - 4 - 16 - 4 = 76. A text
            // that fits comes back from elidedText unchanged.
            int room = field.width() - 4;
            if (!combo->currentIcon.isNull()) room -= combo->iconSize.width() + 4;
            cut.currentText = combo->fontMetrics.elidedText(combo->currentText, Qt::ElideMiddle, room);
            QProxyStyle::drawControl(ce, &cut, p, w);
            return;
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

    // Combo boxes: a white plate with a hairline border (accent under the mouse or with the focus)
    // and the look's chevron; the text is drawn by the base style.
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        // Both tests are needed: cc says which control is to be drawn, and the cast proves that
        // the option carries the spin box fields that drawSpinBox reads.
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt); cc == CC_SpinBox && spin) {
            drawSpinBox(spin, p, w);
            return;
        }
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
        // Editable combo boxes keep Fusion's frame and arrow, as do the other complex controls;
        // the plate below is for the plain drop-down list.
        if (cc != CC_ComboBox || !combo || combo->editable) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        const bool enabled = opt->state & State_Enabled;
        // State_On is set while the list is open, so the border stays lit after the mouse has
        // moved from the box into the list. Spin boxes have no list and leave this flag out.
        const bool lit = enabled && (opt->state & (State_MouseOver | State_HasFocus | State_On));
        p->save();
        detail::smooth(*p);
        // The half-unit inset puts the centre line of the 1-unit pen in the middle of the
        // outermost pixels. Without it the border would straddle pixel edges, blur, and lose its
        // outer half to clipping.
        const QRectF r = QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(!enabled ? QColor(0xdc, 0xe2, 0xe9)
                       : lit    ? qc(colour::kAccent)
                                : QColor(0xc3, 0xcd, 0xd8),
                       1));
        p->setBrush(enabled ? qc(colour::kCard) : QColor(0xf3, 0xf5, 0xf8));
        p->drawRoundedRect(r, 4, 4);
        // The place of the arrow comes from the style's own geometry, which this class does not
        // override, so the chevron sits where the base style expects the arrow part to be.
        const QRect arrow = subControlRect(CC_ComboBox, opt, SC_ComboBoxArrow, w);
        const qreal side = std::min<qreal>(14, arrow.height());
        drawIcon(
            *p, Icon::ExpandMore,
            QRectF(QPointF(arrow.center()) - QPointF(side / 2 - 0.5, side / 2 - 0.5), QSizeF(side, side)),
            enabled ? qc(colour::kTextMuted) : QColor(0xb3, 0xbd, 0xc8));
        p->restore();
    }

private:
    // Spin boxes: the combo boxes' plate, and on its right two step buttons behind a hairline,
    // each with a filled arrow (muted where the value cannot step further); the pressed one is
    // shaded. The number is the inner line edit's.
    void drawSpinBox(const QStyleOptionSpinBox* opt, QPainter* p, const QWidget* w) const {
        const bool enabled = opt->state & State_Enabled;
        const bool lit = enabled && (opt->state & (State_MouseOver | State_HasFocus));
        const QColor line = !enabled ? QColor(0xdc, 0xe2, 0xe9) : QColor(0xc3, 0xcd, 0xd8);
        p->save();
        detail::smooth(*p);
        // A spin box set to have no frame gets no plate or border, but its buttons and their
        // hairline are still drawn below.
        if (opt->frame) {
            p->setPen(QPen(lit ? qc(colour::kAccent) : line, 1));
            p->setBrush(enabled ? qc(colour::kCard) : QColor(0xf3, 0xf5, 0xf8));
            p->drawRoundedRect(QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        if (opt->buttonSymbols != QAbstractSpinBox::NoButtons) {
            const QRectF up = subControlRect(CC_SpinBox, opt, SC_SpinBoxUp, w);
            const QRectF down = subControlRect(CC_SpinBox, opt, SC_SpinBoxDown, w);
            // The union of both button rectangles gives the hairline one unbroken run beside the
            // pair, instead of one piece for each button.
            const QRectF both = up.united(down);
            // Each tuple ties a button's rectangle to its sub-control and its step flag, so both
            // buttons go through the same code and differ in these three values alone.
            for (const auto& [r, sub, step] :
                 {std::tuple{up, SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled},
                  std::tuple{down, SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled}}) {
                // At the top of its range a spin box that does not wrap reports no StepUpEnabled:
                // the upper arrow turns grey and its button takes no shade, while the lower one
                // stays live.
                const bool can = enabled && (opt->stepEnabled & step);
                // The active sub-control says which button is meant, and State_Sunken says that it
                // is held down. Both are required, so hovering over a button does not shade it.
                // The shade is painted before the arrow, which would otherwise be covered.
                if (can && (opt->activeSubControls & sub) && (opt->state & State_Sunken))
                    p->fillRect(r.adjusted(1, 1, -1, -1), qc(colour::kAccentSoft));
                drawSpinArrow(*p, r, sub == SC_SpinBoxUp, can ? qc(colour::kText) : QColor(0xb3, 0xbd, 0xc8));
            }
            // The hairline keeps the neutral line colour even when the outer border is lit. The
            // pressed shade starts one unit further in, so it does not touch this column.
            p->setPen(QPen(line, 1));
            p->drawLine(QPointF(both.left() + 0.5, both.top() + 3),
                        QPointF(both.left() + 0.5, both.bottom() - 2));
        }
        p->restore();
    }
};

} // namespace

// Builds the colours for painting that asks the palette instead of the style sheet. setColor
// without a group sets the role for the active, inactive and disabled groups together, so the
// disabled exceptions must come last or they would be overwritten.
QPalette palette() {
    QPalette pal;
    const QColor text = qc(colour::kText);
    // The same value as @disabledText in styleSheet(); the disabled base and button colour below
    // likewise equals @disabledBase. They are written out in both places, so a change to one needs
    // the same change in the other.
    const QColor disabledText(0xa9, 0xb4, 0xc0);
    pal.setColor(QPalette::Window, qc(colour::kSurface));
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, qc(colour::kCard));
    pal.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf7, 0xfa));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, qc(colour::kTextMuted));
    pal.setColor(QPalette::Button, qc(colour::kCard));
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::BrightText, QColor(255, 255, 255));
    pal.setColor(QPalette::Highlight, qc(colour::kAccent));
    pal.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    pal.setColor(QPalette::Link, qc(colour::kAccent));
    pal.setColor(QPalette::LinkVisited, qc(colour::kAccentDark));
    pal.setColor(QPalette::ToolTipBase, qc(colour::kHeader));
    pal.setColor(QPalette::ToolTipText, qc(colour::kTextOnDark));
    // Light to Shadow run from white to the darkest tone, the order in which a style expects its
    // bevel and outline shades.
    pal.setColor(QPalette::Light, QColor(255, 255, 255));
    pal.setColor(QPalette::Midlight, QColor(0xe4, 0xe9, 0xef));
    pal.setColor(QPalette::Mid, QColor(0xc3, 0xcd, 0xd8));
    pal.setColor(QPalette::Dark, QColor(0x8a, 0x98, 0xa8));
    pal.setColor(QPalette::Shadow, QColor(0x40, 0x4c, 0x5a));
    // Just the three text roles are greyed here; the remaining roles without a disabled entry keep
    // their normal colour when a widget is disabled.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf3, 0xf5, 0xf8));
    pal.setColor(QPalette::Disabled, QPalette::Button, QColor(0xf3, 0xf5, 0xf8));
    pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xc4, 0xcd, 0xd7));
    return pal;
}

// Returns the sheet with each @name replaced by a colour. It holds no rules for check boxes, radio
// buttons or the bodies of combo and spin boxes, which leaves their painting to LookStyle; a
// border or background given to QComboBox here would take that drawing over. A new @name needs a
// row in the table below, or it stays in the sheet as plain text and its rule cannot be parsed.
QString styleSheet() {
    // Colours come from the palette constants so the sheet and the pictures never drift apart.
    QString css = QStringLiteral(R"(
QLineEdit {
    background: @card; color: @text; border: 1px solid @line; border-radius: 4px;
    padding: 1px 6px; min-height: 19px; selection-background-color: @accent;
}
QLineEdit:hover { border-color: @accent; }
QLineEdit:focus { border-color: @accent; }
QLineEdit:disabled {
    background: @disabledBase; color: @disabledText; border-color: @disabledLine;
}
QAbstractSpinBox QLineEdit {
    background: transparent; border: none; padding: 0 0 0 4px; min-height: 0; margin: 0;
}
QAbstractSpinBox QLineEdit:disabled { background: transparent; color: @disabledText; }
QComboBox QAbstractItemView {
    background: @card; border: 1px solid @line; outline: none; padding: 2px;
    selection-background-color: @accentSoft; selection-color: @accentDark;
}
QPushButton {
    background: @card; color: @text; border: 1px solid @line; border-radius: 4px;
    padding: 4px 14px; min-height: 18px; min-width: 64px;
}
QPushButton:hover { border-color: @accent; background: #f4f8fd; color: @accentDark; }
QPushButton:pressed { background: @accentSoft; }
QPushButton:default { background: @accent; color: white; border-color: @accentDark; }
QPushButton:default:hover { background: #3584cc; }
QPushButton:disabled { background: @disabledBase; color: @disabledText; border-color: @disabledLine; }
QProgressBar {
    background: #dfe5ec; border: none; border-radius: 3px; text-align: center; color: @text;
}
QProgressBar::chunk { background: @accent; border-radius: 3px; }
QScrollBar:vertical { background: @surface; width: 17px; margin: 0; border: none; }
QScrollBar::handle:vertical {
    background: #c3cdd8; border-radius: 4px; min-height: 28px; margin: 2px 4px;
}
QScrollBar::handle:vertical:hover { background: #a7b3c0; }
QScrollBar::handle:vertical:pressed { background: @accent; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QScrollBar:horizontal { background: @surface; height: 17px; margin: 0; border: none; }
QScrollBar::handle:horizontal { background: #c3cdd8; border-radius: 4px; min-width: 28px; margin: 4px 2px; }
QScrollBar::handle:horizontal:hover { background: #a7b3c0; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }
QSlider::groove:horizontal { height: 4px; background: #dfe5ec; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent; border-radius: 2px; }
QSlider::handle:horizontal {
    background: white; border: 2px solid @accent; width: 10px; height: 10px; margin: -5px 0; border-radius: 7px;
}
QSlider::handle:horizontal:disabled { border-color: @disabledLine; }
QSlider::sub-page:horizontal:disabled { background: @disabledLine; }
QMenu {
    background: @card; color: @text; border: 1px solid @line; padding: 4px 0;
}
QMenu::item { padding: 5px 24px 5px 14px; }
QMenu::item:selected { background: @accentSoft; color: @accentDark; }
QMenu::item:disabled { color: @disabledText; }
QMenu::separator { height: 1px; background: @cardLine; margin: 4px 8px; }
QMenu::indicator { width: 14px; height: 14px; left: 4px; }
QToolTip { background: @header; color: @textOnDark; border: 1px solid @header; padding: 4px 6px; }
QGroupBox { border: 1px solid @cardLine; border-radius: 6px; margin-top: 14px; padding-top: 6px; background: @card; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: @accentDark; font-weight: bold; }
)");
    // The values are 0xAARRGGBB, but fromRgb ignores the alpha and name() writes #rrggbb, so
    // 0xffc3cdd8 becomes #c3cdd8 and a translucent colour would come out opaque. Were @card
    // replaced first, @cardLine would turn into a colour followed by "Line", which is no valid
    // value.
    const struct {
        const char* name;
        QRgb rgb;
    } colours[] = {
        {"@cardLine", colour::kCardLine},
        {"@card", colour::kCard},
        {"@textOnDark", colour::kTextOnDark},
        {"@text", colour::kText},
        {"@line", 0xffc3cdd8},
        {"@accentSoft", colour::kAccentSoft},
        {"@accentDark", colour::kAccentDark},
        {"@accent", colour::kAccent},
        {"@surface", colour::kSurface},
        {"@header", colour::kHeader},
        {"@disabledBase", 0xfff3f5f8},
        {"@disabledText", 0xffa9b4c0},
        {"@disabledLine", 0xffdce2e9},
    };
    // Longer names first where one is the prefix of another (@cardLine before @card, ...).
    for (const auto& c : colours)
        css.replace(QLatin1String(c.name), QColor::fromRgb(c.rgb).name());
    return css;
}

// The palette follows the style so that it replaces whatever colours the style change brings in.
// The sheet goes on top of both: its rules win where they exist, and the rest is drawn by
// LookStyle with this palette and font.
void applyToApplication(QApplication& app) {
    installFontSubstitutions();
    app.setStyle(new LookStyle); // the application owns the style
    app.setPalette(palette());
    app.setFont(uiFont(12));
    app.setStyleSheet(styleSheet());
}

} // namespace clipmoth::controls::look
