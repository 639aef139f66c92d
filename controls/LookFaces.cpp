// The look's window faces and the pictures of the source list and the small windows.
#include "controls/LookPaint.h"

namespace clipmoth::controls::look {

using namespace detail;

namespace {

// Paints the program's windows, list parts and small pictures with QPainter and hands each back as
// a finished QImage. Each public function asks canvas for an image of a logical size and pixel
// ratio, opens a painter on it and draws from back to front, so later calls cover earlier ones.
// Coordinates are logical units throughout; the drawing code does no scaling by dpr of its own.
// The helpers in the unnamed namespace supply the shared window body, title, captions and groove.
// Many positions are plain numbers, so they have to move together with layout constants such as
// kPreviewCard and kWaitBar.
constexpr int kTitleBand = 25; // height of the title band of every borderless window

// Window body with the rounded outline, a dark title band of the given height and a hairline frame.
void drawWindowBase(QPainter& p, QSize size, int bandHeight) {
    const QRectF r(0, 0, size.width(), size.height());
    p.save();
    smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(colour::kSurface));
    p.drawRoundedRect(r, 4.5, 4.5);
    QLinearGradient band(0, 0, 0, bandHeight);
    band.setColorAt(0, qc(colour::kHeader).lighter(112));
    band.setColorAt(1, qc(colour::kHeader));
    // The band is a plain rectangle, so without this clip its square top corners would stick out
    // past the 4.5 radius of the body.
    p.setClipPath(roundedPath(r, 4.5));
    p.fillRect(QRectF(0, 0, size.width(), bandHeight), band);
    // The clip is lifted before the frame is stroked, so that no part of the outline is cut along
    // the same curve.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(10, 20, 32, 90), 1));
    // A pen of width 1 is centred on its path. The inset of 0.5 puts the stroke between 0 and 1 at
    // the left and top edges, inside the image; without it half the line would fall outside.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    p.restore();
}

// Lays out logo, title and optional tagline from left to right. The logo keeps 4 units free above
// and below, so its side is the band height less 8: a band of 25 gives a logo of 17 and a title
// starting at 9 + 17 + 8 = 34.
void drawTitle(QPainter& p, const QString& title, int bandHeight, bool withTagline) {
    const qreal logo = bandHeight - 8;
    drawLogo(p, QRectF(9, 4, logo, logo));
    const QFont f = uiFont(13, QFont::DemiBold);
    const qreal x = 9 + logo + 8;
    drawText(p, QRectF(x, 0, 300, bandHeight), Qt::AlignVCenter | Qt::AlignLeft, title, 13, QFont::DemiBold,
             qc(colour::kTextOnDark));
    if (withTagline) {
        // The tagline starts 10 units after the measured end of the title. The size and weight in
        // f must stay equal to those passed to drawText above, or the gap no longer fits the
        // painted text.
        const qreal w = QFontMetricsF(f).horizontalAdvance(title);
        drawText(p, QRectF(x + w + 10, 0, 300, bandHeight), Qt::AlignVCenter | Qt::AlignLeft,
                 QStringLiteral("Video Converter for Phones"), 12, QFont::Normal,
                 qc(colour::kTextOnDarkMuted));
    }
}

// Captions are right-aligned, so labels of different length end at the same x, next to the field
// they belong to.
void drawLabel(QPainter& p, const QRect& r, const QString& text) {
    drawText(p, r, Qt::AlignVCenter | Qt::AlignRight, text, 12, QFont::DemiBold, qc(colour::kTextMuted));
}

void drawGroove(QPainter& p, const QRectF& r) {
    p.save();
    smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xdf, 0xe5, 0xec));
    // A radius of half the height turns both ends into half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.restore();
}

} // namespace

// Both states of the window share every coordinate down to the output card; the expanded one has a
// different canvas size and adds the parameter card at the end. A change to the upper part
// therefore shows in both.
QImage mainFace(bool expanded, qreal dpr) {
    const QSize size = expanded ? kMainExpanded : kMainCollapsed;
    QImage im = canvas(size, dpr);
    QPainter p(&im);
    smooth(p);
    // The base is given the whole dark head of 95, not just the title band. The tool gradient then
    // covers y 25 to 95, which leaves the title row showing the top quarter or so of the header
    // gradient.
    drawWindowBase(p, size, 95);
    // Title row and tool band share the dark head; a hairline parts them.
    QLinearGradient tools(0, kTitleBand, 0, 95);
    tools.setColorAt(0, qc(colour::kToolbar).lighter(106));
    tools.setColorAt(1, qc(colour::kToolbar));
    p.save();
    p.setClipPath(roundedPath(QRectF(0, 0, size.width(), size.height()), 4.5));
    p.fillRect(QRectF(0, kTitleBand, size.width(), 95 - kTitleBand), tools);
    p.fillRect(QRectF(0, kTitleBand, size.width(), 1), qc(colour::kToolbarLine));
    // The head ends at 95, so y 94 is its last row; this darkens the edge towards the cards.
    p.fillRect(QRectF(0, 94, size.width(), 1), QColor(0, 0, 0, 60));
    p.restore();
    drawTitle(p, QStringLiteral("Clipmoth"), kTitleBand, true);
    // Separator between the disc pair and the rest of the tools.
    p.fillRect(QRectF(172.5, 42, 1, 40), QColor(255, 255, 255, 22));
    p.fillRect(QRectF(827.5, 42, 1, 40), QColor(255, 255, 255, 22));

    drawCard(p, kPreviewCard);
    drawCard(p, kListCard);
    // The preview's black panel sits in the card; beneath it the player's controls.
    p.fillRect(QRectF(12, 101, 292, 168), QColor(0xd0, 0xd7, 0xdf));
    // The black panel is one unit smaller on each side than the grey rectangle before it, and the
    // uncovered rim serves as its border.
    p.fillRect(QRectF(13, 102, 290, 166), qc(colour::kPreview));
    p.fillRect(QRectF(kListCard.left() + 1, 376, kListCard.width() - 2, 1), QColor(0xe6, 0xea, 0xef));

    drawCard(p, kOutputCard);
    // Both label boxes run from x 12 to 92, so the two captions share a right edge.
    drawLabel(p, QRect(12, 404, 80, 21), QStringLiteral("Output Format:"));
    drawLabel(p, QRect(12, 440, 80, 21), QStringLiteral("Output Folder:"));
    drawGroove(p, QRectF(53, 464, 676, 6));

    // Everything in this branch belongs to the larger canvas. The captions take their left edge
    // from kVideoBand and kAudioBand, but their y values are fixed here and do not follow those
    // constants.
    if (expanded) {
        drawCard(p, kParameterCard);
        drawText(p, QRectF(kVideoBand.left(), 522, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("VIDEO"), 11, QFont::Bold, qc(colour::kAccentDark));
        drawText(p, QRectF(kAudioBand.left(), 596, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("AUDIO"), 11, QFont::Bold, qc(colour::kAccentDark));
        p.fillRect(QRectF(kParameterCard.left() + 12, 596.5 - 4, kParameterCard.width() - 24, 1),
                   QColor(0xe6, 0xea, 0xef));
    }
    return im;
}

// Draws just the body, logo and title; the area below the title band stays plain surface.
QImage dialogFace(QSize size, const QString& title, qreal dpr) {
    QImage im = canvas(size, dpr);
    QPainter p(&im);
    smooth(p);
    drawWindowBase(p, size, kTitleBand);
    drawTitle(p, title, kTitleBand, false);
    return im;
}

// A row is stacked in three layers: the body from y 0 to 96, the status band from 96 to 117 and a
// one-unit dividing line at 117. The rectangles use whole units and carry no curves, so smoothing
// is not switched on.
QImage listRow(bool current, qreal dpr) {
    QImage im = canvas(kListRow, dpr);
    QPainter p(&im);
    const QColor bg = current ? qc(colour::kAccentSoft) : qc(colour::kCard);
    p.fillRect(QRect(0, 0, kListRow.width(), 96), bg);
    // The current row gets a three-unit accent stripe on top of its tinted background.
    if (current) p.fillRect(QRect(0, 0, 3, 96), qc(colour::kAccent));
    // Column rule between source and destination.
    p.fillRect(QRect(316, 40, 1, 48), current ? QColor(0xc6, 0xd8, 0xec) : QColor(0xe3, 0xe8, 0xee));
    // The status band: dark so the white status text and the bar read well.
    QLinearGradient band(0, 96, 0, 117);
    // The gradient's start and end are in the row's coordinates, hence 96 to 117. Given as 0 to 21
    // it would already have reached its end colour above the band, and the band would come out
    // flat.
    band.setColorAt(0, QColor(0x33, 0x43, 0x55));
    band.setColorAt(1, QColor(0x2a, 0x38, 0x48));
    p.fillRect(QRect(0, 96, kListRow.width(), 21), band);
    p.fillRect(QRect(2, 98, 522, 14), QColor(255, 255, 255, 18));
    p.fillRect(QRect(0, 117, kListRow.width(), 1), qc(colour::kSurface));
    return im;
}

// The current flag affects just the unchecked box, where it colours the outline; a checked box
// looks the same in either case.
QImage checkBox(bool checked, bool current, qreal dpr) {
    QImage im = canvas(kCheckBox, dpr);
    QPainter p(&im);
    smooth(p);
    // Half-unit coordinates let the one-unit outline of the checked state cover whole units:
    // around the left edge at 7.5 it runs from 7 to 8.
    const QRectF box(7.5, 7.5, 21, 21);
    if (checked) {
        p.setPen(QPen(qc(colour::kAccentDark), 1));
        p.setBrush(qc(colour::kAccent));
        p.drawRoundedRect(box, 5, 5);
        // The inset of 2 leaves a box of 17 for the tick, so drawIcon scales its 24-unit grid by
        // 17/24, about 0.71.
        drawIcon(p, Icon::Check, box.adjusted(2, 2, -2, -2), QColor(255, 255, 255));
    } else {
        p.setPen(QPen(current ? qc(colour::kAccent) : QColor(0xa7, 0xb3, 0xc0), 1.5));
        p.setBrush(QColor(255, 255, 255));
        p.drawRoundedRect(box, 5, 5);
    }
    return im;
}

QImage progressBar(bool finished, qreal dpr) {
    // Square ends and a vertical-only gradient: the bar is stretched to the item's progress.
    QImage im = canvas(kProgressBar, dpr);
    QPainter p(&im);
    const QColor base = qc(finished ? colour::kSuccess : colour::kAccent);
    QLinearGradient g(0, 0, 0, kProgressBar.height());
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(0.5, base);
    g.setColorAt(1, base.darker(112));
    p.fillRect(QRect(QPoint(0, 0), kProgressBar), g);
    // A translucent white line over the top row gives the bar its highlight, whichever base colour
    // was picked.
    p.fillRect(QRectF(0, 0, kProgressBar.width(), 1), QColor(255, 255, 255, 60));
    return im;
}

// The index packs two choices. Its parity picks the colours and its half picks the icon: 0 is
// Effects in current colours, 1 is Effects in the pale ones, 2 is Crop current and 3 is Crop pale.
QImage listMark(int index, qreal dpr) {
    QImage im = canvas(kListMark, dpr);
    // An index out of range gives back the canvas with nothing drawn on it, still of the usual
    // size, so callers get no null image for it.
    if (index < 0 || index > 3) return im;
    QPainter p(&im);
    smooth(p);
    const bool current = index % 2 == 0;
    const Icon icon = index < 2 ? Icon::Effects : Icon::Crop;
    const QRectF badge(1.5, 3.5, 21, 21);
    p.setPen(Qt::NoPen);
    p.setBrush(current ? qc(colour::kAccent) : qc(colour::kAccentSoft));
    p.drawRoundedRect(badge, 5, 5);
    // The inset of 3.5 on each side of the 21-unit badge leaves a box of 14 for the icon.
    drawIcon(p, icon, badge.adjusted(3.5, 3.5, -3.5, -3.5),
             current ? QColor(255, 255, 255) : qc(colour::kAccent));
    return im;
}

QImage emptyList(qreal dpr) {
    QImage im = canvas(kEmptyList, dpr);
    QPainter p(&im);
    smooth(p);
    const QRectF r(0, 0, kEmptyList.width(), kEmptyList.height());
    drawCard(p, r);
    // A dashed drop zone with the invitation in the middle.
    p.setPen(QPen(QColor(0xb9, 0xc8, 0xd8), 1.5, Qt::DashLine));
    p.setBrush(QColor(0xf7, 0xf9, 0xfc));
    p.drawRoundedRect(r.adjusted(14, 14, -14, -14), 10, 10);
    // Centre of the round badge. The icon box below is 48 wide and offset by 24, so it shares this
    // centre and fits the circle of diameter 76.
    const QPointF c(r.center().x(), 104);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(colour::kAccentSoft));
    p.drawEllipse(c, 38, 38);
    drawIcon(p, Icon::AddVideo, QRectF(c.x() - 24, c.y() - 24, 48, 48), qc(colour::kAccent));
    drawText(p, QRectF(0, 154, r.width(), 28), Qt::AlignCenter, QStringLiteral("Add videos to get started"),
             20, QFont::DemiBold, qc(colour::kText));
    drawText(p, QRectF(0, 184, r.width(), 20), Qt::AlignCenter,
             QStringLiteral("Click Add Video or Load DVD above, or drop video files here."), 13,
             QFont::Normal, qc(colour::kTextMuted));
    // Three steps along the bottom.
    const QString steps[3] = {QStringLiteral("Add your videos"), QStringLiteral("Pick a phone or format"),
                              QStringLiteral("Press Convert")};
    const qreal stepW = 200;
    // Three columns of 200 are centred by starting one and a half columns left of the middle. The
    // dots then lie at left + 22, left + 222 and left + 422.
    const qreal left = c.x() - stepW * 1.5;
    for (int i = 0; i < 3; ++i) {
        const QPointF dot(left + i * stepW + 22, 236);
        p.setPen(Qt::NoPen);
        p.setBrush(qc(colour::kAccent));
        p.drawEllipse(dot, 10, 10);
        drawText(p, QRectF(dot.x() - 10, dot.y() - 10, 20, 20), Qt::AlignCenter, QString::number(i + 1), 11,
                 QFont::Bold, QColor(255, 255, 255));
        // The text starts 16 right of its dot's centre and is 160 wide. For the first step it ends
        // at left + 198, short of the next dot, whose edge is at left + 212; a longer caption
        // needs a wider stepW.
        drawText(p, QRectF(dot.x() + 16, dot.y() - 10, stepW - 40, 20), Qt::AlignVCenter | Qt::AlignLeft,
                 steps[i], 12, QFont::Normal, qc(colour::kTextMuted));
    }
    return im;
}

QImage splash(qreal dpr) {
    QImage im = canvas(kSplash, dpr);
    QPainter p(&im);
    smooth(p);
    const QRectF r(0, 0, kSplash.width(), kSplash.height());
    QLinearGradient g(0, 0, r.width(), r.height());
    g.setColorAt(0, qc(colour::kToolbar).lighter(115));
    g.setColorAt(1, qc(colour::kHeader));
    p.fillRect(r, g);
    // A faint large wing shape to the right for depth.
    p.setPen(Qt::NoPen);
    // Alpha values of 10 and 7 out of 255 barely lighten the gradient, and where the two ellipses
    // overlap the effect adds up. Whatever reaches past the canvas is cut off by the painter.
    p.setBrush(QColor(255, 255, 255, 10));
    p.drawEllipse(QPointF(400, 20), 150, 110);
    p.setBrush(QColor(255, 255, 255, 7));
    p.drawEllipse(QPointF(380, 150), 110, 80);
    drawLogo(p, QRectF(32, 40, 72, 72));
    drawText(p, QRectF(124, 38, 280, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Clipmoth"), 36,
             QFont::Bold, QColor(255, 255, 255));
    drawText(p, QRectF(126, 82, 280, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Video Converter for Phones"), 15, QFont::Normal, qc(colour::kTextOnDarkMuted));
    p.fillRect(QRectF(126, 114, 40, 3), qc(colour::kAccent).lighter(120));
    // The box ends 14 units before the right edge, so the right-aligned text keeps that margin at
    // any splash width.
    drawText(p, QRectF(0, 132, r.width() - 14, 18), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Starting\u2026"), 11, QFont::Normal, qc(colour::kTextOnDarkMuted));
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    return im;
}

QImage waitFace(qreal dpr) {
    QImage im = canvas(kWait, dpr);
    QPainter p(&im);
    smooth(p);
    const QRectF r(0, 0, kWait.width(), kWait.height());
    p.setPen(Qt::NoPen);
    p.setBrush(qc(colour::kCard));
    p.drawRoundedRect(r, 4.5, 4.5);
    drawLogo(p, QRectF(14, 14, 26, 26));
    drawText(p, QRectF(50, 12, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Please wait\u2026"), 14, QFont::DemiBold, qc(colour::kText));
    drawText(p, QRectF(50, 29, 280, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Clipmoth is working on your videos."), 12, QFont::Normal,
             qc(colour::kTextMuted));
    // The groove is one unit larger than kWaitBar on each side. The frames from loadBarFrame have
    // exactly the size of kWaitBar, so one laid there leaves a thin rim of groove visible.
    drawGroove(p, QRectF(kWaitBar).adjusted(-1, -1, 1, 1));
    // The frame is drawn last and needs an empty brush; a filled rectangle here would cover the
    // logo, the text and the groove.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x8a, 0x98, 0xa8), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    return im;
}

QImage aboutFace(const QString& version, qreal dpr) {
    QImage im = canvas(kAbout, dpr);
    QPainter p(&im);
    smooth(p);
    drawWindowBase(p, kAbout, kTitleBand);
    // The title is written directly instead of through drawTitle, because this window carries the
    // large logo further down and none in the band.
    drawText(p, QRectF(12, 0, 200, kTitleBand), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("About"), 13,
             QFont::DemiBold, qc(colour::kTextOnDark));
    // Leaves a margin of 10 at the left, right and bottom: the card starts at 34 and its height is
    // the window's less 44.
    drawCard(p, QRectF(10, 34, kAbout.width() - 20, kAbout.height() - 44));
    drawLogo(p, QRectF(30, 54, 72, 72));
    drawText(p, QRectF(122, 52, 280, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Clipmoth"), 28,
             QFont::Bold, qc(colour::kText));
    drawText(p, QRectF(123, 88, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Video Converter for Phones"), 13, QFont::Normal, qc(colour::kTextMuted));
    drawText(p, QRectF(123, 108, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Version ") + version, 12, QFont::DemiBold, qc(colour::kAccentDark));
    p.fillRect(QRectF(30, 148, kAbout.width() - 60, 1), QColor(0xe6, 0xea, 0xef));
    // The caption's right edge is 30 + x - 38, that is 8 units left of the link. For a link at x
    // 120 the box is 82 wide and ends at 112. The product line below follows the same rule.
    drawText(p, QRectF(30, kAboutHomeLink.y(), kAboutHomeLink.x() - 38, 18),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("HomePage:"), 12, QFont::DemiBold,
             qc(colour::kTextMuted));
    drawText(p, QRectF(30, kAboutProductLink.y(), kAboutProductLink.x() - 38, 18),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Product Info:"), 12, QFont::DemiBold,
             qc(colour::kTextMuted));
    drawText(p, QRectF(30, 232, kAbout.width() - 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Converts videos and DVDs for phones, the web and HD players."), 11,
             QFont::Normal, qc(colour::kTextMuted));
    return im;
}

// Paints one step of the endless wait animation as a complete bar, groove included, so a frame can
// replace the one before it without any erasing.
QImage loadBarFrame(int frame, int frames, qreal dpr) {
    const QSize size = kWaitBar.size();
    QImage im = canvas(size, dpr);
    QPainter p(&im);
    smooth(p);
    const QRectF r(0, 0, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xdf, 0xe5, 0xec));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // A soft segment that runs across and wraps round: frame `frames` equals frame 0.
    const qreal seg = 110;
    // The path is one segment longer than the bar, so the segment starts fully hidden at the left
    // and would be fully gone at the right when the cycle begins again; the jump back is not seen.
    const qreal span = r.width() + seg;
    // With a bar of 290 the span is 400, so frame 5 of 20 puts the segment at -110 + 100 = -10.
    // The cast matters: the remainder is smaller than frames, and integer division would give 0
    // each time. A frame count of zero or less leaves the segment hidden and shows the bare
    // groove.
    const qreal x = -seg + span * (frames > 0 ? static_cast<qreal>(frame % frames) / frames : 0);
    QLinearGradient g(x, 0, x + seg, 0);
    const QColor a = qc(colour::kAccent);
    g.setColorAt(0, alpha(a, 0));
    g.setColorAt(0.5, a);
    g.setColorAt(1, alpha(a, 0));
    // Keeps the moving segment inside the round ends of the groove, since the fill itself is a
    // rectangle.
    p.setClipPath(roundedPath(r, r.height() / 2));
    p.fillRect(QRectF(x, 0, seg, r.height()), g);
    return im;
}

} // namespace clipmoth::controls::look
