// Today's targets among the profile pictures: handsets of now showing what the profile makes, the
// voice note's speech bubble, and a handset sending a clip of at most a size.
#include "profiles/art/ArtParts.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace clipmoth::profiles::art {

namespace {

const Now kNow[] = {
    {"PHONE", NowKind::Landscape, 0xff2b3440, "H.264", "Phone 1080p"},
    {"PHONEHEVC", NowKind::Landscape, 0xff3d4654, "HEVC", "Phone HEVC"},
    {"VERTICAL", NowKind::Portrait, 0xff2b3440, "9:16", "Vertical video"},
    {"VOICE", NowKind::Voice, 0xff1f9e7a, "", "Voice note"},
    {"SEND16", NowKind::Send, 0xff2b3440, "16 MB", "Send 16 MB"},
    {"SEND25", NowKind::Send, 0xff2b3440, "25 MB", "Send 25 MB"},
    {"SEND100", NowKind::Send, 0xff2b3440, "100 MB", "Send 100 MB"},
};

// A landscape scene as a phone camera takes it: sky, sun, two hills.
void scene(QPainter& p, const QRectF& s) {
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
QRectF nowHandset(QPainter& p, const QRectF& r, const QColor& body) {
    Body(p, r, 7, body);
    const QRectF screen = r.adjusted(2.2, 2.2, -2.2, -2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff0b0f14));
    p.drawRoundedRect(screen, 5.5, 5.5);
    return screen;
}

void cameraHole(QPainter& p, const QPointF& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff05070a));
    p.drawEllipse(c, 1.5, 1.5);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(c + QPointF(-0.4, -0.4), 0.5, 0.5);
}

void chip(QPainter& p, const QRectF& r, const QString& text, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    FittedText(p, r.adjusted(2, 0, -2, 0), text, 10, QFont::Bold, Qt::white);
}

// A progress bar under a playing picture.
void playBar(QPainter& p, qreal left, qreal right, qreal y) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(left, y, right - left, 1.6), 0.8, 0.8);
    p.setBrush(qc(colour::kAccent));
    p.drawRoundedRect(QRectF(left, y, (right - left) * 0.4, 1.6), 0.8, 0.8);
    p.drawEllipse(QPointF(left + (right - left) * 0.4, y + 0.8), 1.8, 1.8);
}
// A wide clip playing edge to edge on a handset held sideways in r; returns its screen.
QRectF sidewaysPlaying(QPainter& p, const QRectF& r, const QColor& body) {
    const QRectF screen = nowHandset(p, r, body);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(screen, 5.5, 5.5);
    p.setClipPath(clip);
    scene(p, screen);
    p.restore();
    cameraHole(p, QPointF(screen.left() + 3.5, screen.center().y()));
    playBar(p, screen.left() + 8, screen.right() - 6, screen.bottom() - 5);
    return screen;
}

// Held sideways, playing a wide clip edge to edge, the codec in a chip.
void drawLandscape(QPainter& p, const Now& n) {
    const QRectF screen = sidewaysPlaying(p, QRectF(5, 20, 72, 40), QColor(n.body));
    chip(p, QRectF(screen.right() - 29, screen.top() + 3, 26, 11), QString::fromLatin1(n.chip),
         QColor(0, 0, 0, 150));
}

// As held sideways, the limit in a wider chip, and a paper plane on its way from the corner.
void drawSend(QPainter& p, const Now& n) {
    const QRectF r(5, 20, 72, 40);
    const QRectF screen = sidewaysPlaying(p, r, QColor(n.body));
    chip(p, QRectF(screen.right() - 33, screen.top() + 3, 30, 11), QString::fromLatin1(n.chip),
         QColor(0, 0, 0, 150));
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
}

// Upright, a wide clip in the middle over its own blurred picture.
void drawPortrait(QPainter& p, const Now& n) {
    const QRectF r(23, 5, 36, 74);
    const QRectF screen = nowHandset(p, r, QColor(n.body));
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
    scene(p, wide);
    p.restore();
    cameraHole(p, QPointF(screen.center().x(), screen.top() + 3.5));
    playBar(p, screen.left() + 4, screen.right() - 4, screen.bottom() - 6);
    chip(p, QRectF(screen.center().x() - 12, screen.top() + 8, 24, 10), QString::fromLatin1(n.chip),
         QColor(0, 0, 0, 140));
}

// A speech bubble holding a microphone and the wave of a short message.
void drawVoice(QPainter& p, const Now& n) {
    const QColor body(n.body);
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
}

} // namespace

const Now* FindNow(const std::string& icon) {
    for (const Now& n : kNow)
        if (icon == n.icon) return &n;
    return nullptr;
}

void DrawNow(QPainter& p, const Now& n) {
    switch (n.kind) {
    case NowKind::Landscape:
        drawLandscape(p, n);
        break;
    case NowKind::Send:
        drawSend(p, n);
        break;
    case NowKind::Portrait:
        drawPortrait(p, n);
        break;
    case NowKind::Voice:
        drawVoice(p, n);
        break;
    }
}

} // namespace clipmoth::profiles::art
