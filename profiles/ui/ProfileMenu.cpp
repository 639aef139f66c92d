/*
 * Shows the chooser panel and passes input on it to the ProfileChooser, which holds the pages,
 * scroll offset and hover state that the paints read. The chooser reports opening and closing
 * through its host callbacks; these call setOpen(), which shows the panel and runs the timer that
 * drives MenuCanvas::tick(). To paint pictures, the canvas hands the current page's Engine a
 * CanvasPainter, and the Engine calls back to draw sprites from the canvas's two picture caches.
 * CreateChooserWidgets() joins the parts and must run before the chooser can open the panel.
 */
#include "profiles/ui/ProfileMenu.h"

#include "common/Image.h"
#include "edit/FastBMP.h"
#include "profiles/art/ArtLook.h"
#include "profiles/art/ProfileArt.h"
#include "profiles/ui/ProfileBar.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace clipmoth::profiles::ui {

using namespace art;
using G = ChooserGeometry;

namespace {

// The panel's colours on the look's palette.
const QColor kTabNormal(0xffd3dae4);
const QColor kTabHovered(0xffe2e8ef);
const QColor kFrameLine(0xffb9c3cf);

// A QImage in 32-bit BGRA byte order as the effect engine's picture.
Image toImage(const QImage& q) {
    // The pixel size is fixed at 4 bytes, so q has to be a 32-bit format. The buffer is copied
    // whole, row padding included, which is why the stride goes along with it.
    Image im;
    im.width = q.width();
    im.height = q.height();
    im.bytesPerPixel = 4;
    im.stride = static_cast<int>(q.bytesPerLine());
    im.data.assign(q.constBits(), q.constBits() + q.sizeInBytes());
    return im;
}

} // namespace

// Draws the sprites of a page with a painter already shifted by the page's scroll offset.
class CanvasPainter : public SpriteCanvas {
public:
    CanvasPainter(MenuCanvas& canvas, QPainter& painter) : m_canvas(canvas), m_p(painter) {}

    void drawStretched(const TSprite& s, const SpriteRect& src, const SpriteRect& dest) override {
        const QImage& im = m_canvas.picture(s);
        if (im.isNull()) return;
        // The source rectangle of drawImage counts the image's own pixels, while src is in logical
        // units. At a ratio of 2, a src from 0 to 40 becomes 0 to 80; without the factor only a
        // quarter of the picture would be drawn.
        const qreal r = im.devicePixelRatio();
        m_p.drawImage(QRectF(dest.left, dest.top, dest.width(), dest.height()), im,
                      QRectF(src.left * r, src.top * r, src.width() * r, src.height() * r));
    }

    void drawResampled(const TSprite& s, const SpriteRect& dest) override {
        // The grown picture is resampled bilinearly in the working bitmap, at device pixels.
        const QImage& flat = m_canvas.flatPicture(s);
        if (flat.isNull()) return;
        const qreal r = flat.devicePixelRatio();
        const edit::TFastBMP source = edit::TFastBMP::CreateFromImage(toImage(flat));
        // The target is sized in device pixels and marked with the ratio below. A dest 60 wide at
        // a ratio of 1.5 is resampled to 90 pixels and drawn 60 logical units wide again, so Qt
        // needn't scale it a second time.
        edit::TFastBMP target =
            edit::TFastBMP::CreateBlank(qRound(dest.width() * r), qRound(dest.height() * r));
        source.ResizeBilinear(target);
        const Image out = target.toImage();
        // This constructor only wraps the bytes of out, three per pixel with blue first. The
        // copy() that follows gives grown pixels of its own, so it no longer depends on that
        // buffer.
        QImage grown(out.data.data(), out.width, out.height, out.stride, QImage::Format_BGR888);
        grown = grown.copy();
        grown.setDevicePixelRatio(r);
        m_p.drawImage(QPointF(dest.left, dest.top), grown);
    }

private:
    MenuCanvas& m_canvas;
    QPainter& m_p;
};

// ---- PRO_MENU -------------------------------------------------------------------------------------

ProfileMenu::ProfileMenu(ProfileChooser& chooser, QWidget* parent)
    : QWidget(parent), m_chooser(chooser), m_canvas(new MenuCanvas(chooser, this)), m_ani(new QTimer(this)) {
    setObjectName(QStringLiteral("PRO_MENU"));
    setAccessibleName(QStringLiteral("Output profiles"));
    setFixedSize(G::kPanelWidth, G::kPanelHeight);
    // Without tracking, Qt reports moves only while a button is held, and the chooser wouldn't
    // hear of a pointer passing over the frame.
    setMouseTracking(true);
    move(kPlace);
    m_canvas->setGeometry(G::kCanvasLeft, G::kCanvasTop, G::kCanvasWidth, G::kCanvasHeight);
    m_ani->setObjectName(QStringLiteral("Ani"));
    m_ani->setInterval(kTickMs);
    // The timer is only wired here; setOpen() starts and stops it.
    connect(m_ani, &QTimer::timeout, m_canvas, &MenuCanvas::tick);
    // A child that isn't hidden explicitly would appear together with its window.
    hide();
}

// Called from the chooser's panelOpenChanged and never calls the chooser back, so the two can't
// loop. The panel is shown and raised over its siblings before the canvas takes the focus, which
// sends the arrow keys there. A second call with true merely restarts the timer.
void ProfileMenu::setOpen(bool open) {
    if (open) {
        show();
        raise();
        m_canvas->setFocus(Qt::PopupFocusReason);
        m_canvas->update();
        m_ani->start();
    } else {
        m_ani->stop();
        hide();
    }
}

void ProfileMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kFrameLine, 1));
    p.setBrush(qc(colour::kSurface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

// The canvas handles moves over itself, so this one runs only for the margin around it.
void ProfileMenu::mouseMoveEvent(QMouseEvent*) {
    m_chooser.frameMouseMove();
}

// Leaving the panel altogether passes through its frame as well.
void ProfileMenu::leaveEvent(QEvent*) {
    m_chooser.frameMouseMove();
}

// ---- Menu_Canvas ----------------------------------------------------------------------------------

MenuCanvas::MenuCanvas(ProfileChooser& chooser, QWidget* parent) : QWidget(parent), m_chooser(chooser) {
    setObjectName(QStringLiteral("Menu_Canvas"));
    setAccessibleName(QStringLiteral("Profile pictures"));
    setAccessibleDescription(
        QStringLiteral("Arrow keys choose a picture, Enter applies it, Ctrl+Tab changes the page"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt doesn't erase the background of an opaque widget. Each paint must therefore cover the
    // whole canvas, which the fillRect at the start of paintFrameAndTabs() does; without it old
    // pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Pictures are kept by icon and label.
static QString PictureKey(const TSprite& s) {
    // The newline keeps the two parts apart: icon "ab" with label "c" and icon "a" with label "bc"
    // would otherwise share one key.
    return QString::fromStdString(s.icon()) + QLatin1Char('\n') + QString::fromLocal8Bit(s.label);
}

// Makes a picture on first use and then serves it from the hash; a null result is kept as well, so
// it isn't tried again. A new pixel ratio, as after a move to another screen, empties both caches.
// The reference points into the hash and holds only until the next insert or clear, so don't keep
// it.
const QImage& MenuCanvas::picture(const TSprite& s) {
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_pictureRatio) {
        m_pictures.clear();
        m_flat.clear();
        m_pictureRatio = ratio;
    }
    const QString key = PictureKey(s);
    auto it = m_pictures.find(key);
    if (it == m_pictures.end())
        it = m_pictures.insert(key, ProfilePicture(s.icon(), ratio, QString::fromLocal8Bit(s.label)));
    return *it;
}

const QImage& MenuCanvas::flatPicture(const TSprite& s) {
    // This call comes before the lookup in m_flat because it may clear that cache when the pixel
    // ratio has changed.
    const QImage& im = picture(s);
    const QString key = PictureKey(s);
    auto it = m_flat.find(key);
    if (it == m_flat.end()) {
        QImage flat;
        if (!im.isNull()) {
            // The size is in pixels, and the ratio is set before painting so that the picture
            // lands pixel for pixel: 96 pixels at a ratio of 2 are drawn as 48 units and fill all
            // 96 again.
            flat = QImage(im.size(), QImage::Format_RGB32);
            flat.setDevicePixelRatio(im.devicePixelRatio());
            flat.fill(qc(colour::kSurface));
            // The painter ends with this block, before flat is shared with the hash.
            QPainter p(&flat);
            p.drawImage(QPointF(0, 0), im);
        }
        // A null picture leaves a null entry here, which drawResampled() tests for.
        it = m_flat.insert(key, flat);
    }
    return *it;
}

void MenuCanvas::tick() {
    // The timer fires every kTickMs, but the canvas repaints only when the chooser reports a
    // change.
    if (m_chooser.tick()) update();
}

void MenuCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintFrameAndTabs(p);
    paintPictures(p);
    paintPageCues(p);
    paintCaption(p);
}

void MenuCanvas::paintFrameAndTabs(QPainter& p) {
    // The body, and the frame around the pages down to the caption line.
    p.fillRect(rect(), qc(colour::kSurface));
    p.setPen(QPen(kFrameLine, 1));
    p.setBrush(qc(colour::kSurface));
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, G::kFrameBottom - 0.5), 5, 5);

    // The tabs.
    for (int i = 0; i < ProfileChooser::kPageCount; ++i) {
        const TMYPages& pg = m_chooser.page(i);
        const QRectF tab(pg.X + 0.5, pg.Y + 0.5, pg.Width - 1, pg.Height - 1);
        p.setPen(QPen(kFrameLine, 1));
        p.setBrush(pg.Selected ? qc(colour::kSurface) : pg.Hovered ? kTabHovered : kTabNormal);
        p.drawRoundedRect(tab, 5, 5);
        if (pg.Selected) {
            // The selected tab opens into the page: no line under it, an accent line over it.
            p.setPen(Qt::NoPen);
            p.setBrush(qc(colour::kSurface));
            // Starts 6 above the tab's bottom, enough to cover the lower corners with their radius
            // of 5, and ends 1 below it to cover the line. The inset of 1 on either side keeps the
            // side lines.
            p.drawRect(QRectF(pg.X + 1, pg.Y + pg.Height - 6, pg.Width - 2, 7));
            p.setBrush(qc(colour::kAccent));
            p.drawRoundedRect(QRectF(pg.X + 6, pg.Y + 1.5, pg.Width - 12, 2.5), 1.2, 1.2);
        }
        p.setFont(artFont(12, pg.Selected ? QFont::Bold : QFont::Normal));
        p.setPen(pg.Selected  ? qc(colour::kAccentDark)
                 : pg.Hovered ? qc(colour::kText)
                              : qc(colour::kTextMuted));
        p.drawText(QRect(pg.X, pg.Y + 8, pg.Width, pg.Height - 8), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(pg.Caption.c_str()));
    }
    // A line under the tabs, broken where the selected tab opens into the page.
    const TMYPages& sel = m_chooser.current();
    p.setPen(QPen(kFrameLine, 1));
    p.drawLine(QPointF(0, G::kTabHeight - 0.5), QPointF(sel.X + 0.5, G::kTabHeight - 0.5));
    p.drawLine(QPointF(sel.X + sel.Width - 0.5, G::kTabHeight - 0.5), QPointF(width(), G::kTabHeight - 0.5));
}

void MenuCanvas::paintPictures(QPainter& p) {
    // The pictures of the current page, scrolled, inside the frame.
    p.save();
    // The clip is set before the shift, so it stays fixed to the canvas while the pictures move
    // beneath it. With the two swapped it would scroll along with them.
    p.setClipRect(QRect(1, G::kViewTop, width() - 2, G::kViewBottom - G::kViewTop));
    // With an offset of 40, a sprite placed at y 100 appears at 60.
    p.translate(0, -m_chooser.scrollOffset());
    CanvasPainter sprites(*this, p);
    m_chooser.current().Engine.Draw(sprites);
    p.restore();
}

void MenuCanvas::paintPageCues(QPainter& p) {
    // On a long page, the pictures fade out at an edge where more of them lie beyond it.
    auto fade = [&](int y, int towards) {
        // y is the edge, and towards is 1 to fade downwards or -1 to fade upwards. From y 100 the
        // colour runs out at 114 or at 86, and the min() below gives the band its top, 100 or 86.
        // The band ends at kBarHitLeft, which leaves the scroll bar uncovered.
        QLinearGradient g(0, y, 0, y + 14 * towards);
        g.setColorAt(0, qc(colour::kSurface));
        QColor clear = qc(colour::kSurface);
        clear.setAlpha(0);
        g.setColorAt(1, clear);
        const QRectF band(1, std::min(y, y + 14 * towards), G::kBarHitLeft - 1, 14);
        p.fillRect(band, g);
    };
    if (m_chooser.scrollOffset() > 0) fade(G::kViewTop, 1);
    if (m_chooser.scrollOffset() < m_chooser.maxScroll()) fade(G::kViewBottom - 1, -1);

    if (m_chooser.current().Engine.count() == 0) {
        p.setFont(artFont(13));
        p.setPen(qc(colour::kTextMuted));
        p.drawText(QRect(0, G::kViewTop, width(), G::kViewBottom - G::kViewTop), Qt::AlignCenter,
                   m_chooser.currentPage() == 0
                       ? QStringLiteral("The profiles you choose will be listed here.")
                       : QStringLiteral("No profiles on this page."));
    }

    // The thin scroll bar of a long page.
    const SpriteRect thumb = m_chooser.scrollThumb();
    // A thumb without width means there is no scroll bar to draw.
    if (thumb.width() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(kTabNormal);
        p.drawRoundedRect(QRectF(G::kBarLeft, G::kBarTop, G::kBarWidth, G::kBarBottom - G::kBarTop), 3, 3);
        p.setBrush(qc(colour::kAccent));
        p.drawRoundedRect(QRectF(thumb.left, thumb.top, thumb.width(), thumb.height()), 3, 3);
    }
}

void MenuCanvas::paintCaption(QPainter& p) {
    // The hovered profile's caption under the frame: its name, then size and codecs.
    const std::string caption = m_chooser.hoverCaption();
    const QRect line(G::kCaptionX, G::kFrameBottom + 1, width() - 2 * G::kCaptionX,
                     height() - G::kFrameBottom - 1);
    if (!caption.empty()) {
        const QString text = QString::fromLocal8Bit(caption);
        // Splits at the first " - ". "MP4 - 320x240" gives the name "MP4" in bold and the rest " -
        // 320x240" in muted text, separator included. A caption without the separator is drawn
        // whole as the name.
        const int split = text.indexOf(QStringLiteral(" - "));
        const QString name = split < 0 ? text : text.left(split);
        p.setFont(artFont(12, QFont::Bold));
        p.setPen(qc(colour::kText));
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
        if (split >= 0) {
            // Measured while the bold font is still set, because the name was drawn with it. After
            // the switch below, the rest would start at the wrong place.
            const int x = p.fontMetrics().horizontalAdvance(name);
            p.setFont(artFont(12));
            p.setPen(qc(colour::kTextMuted));
            p.drawText(line.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text.mid(split));
        }
    } else if (m_chooser.maxScroll() > 0) {
        p.setFont(artFont(11));
        p.setPen(qc(colour::kTextMuted));
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Scroll for more profiles"));
    }
}

// Scrolling moves the pictures under a resting pointer and Qt sends no move for that, so the
// pointer's present place is reported as if it had just moved. The result isn't needed, since
// wheelEvent() repaints anyway.
void MenuCanvas::rehover() {
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (rect().contains(at)) m_chooser.canvasMouseMove(at.x(), at.y());
}

void MenuCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (m_chooser.canvasMouseMove(at.x(), at.y())) update();
    setAccessibleDescription(QString::fromLocal8Bit(m_chooser.hoverCaption()));
}

void MenuCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (m_chooser.canvasMouseDown(at.x(), at.y(), ToChooserButton(e->button()))) update();
}

void MenuCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (m_chooser.canvasMouseUp()) update();
}

void MenuCanvas::wheelEvent(QWheelEvent* e) {
    // Fine wheels and touchpads send parts of a notch, which add up here. Three steps of 50 make
    // 150: one notch goes to the chooser and 30 stays for the next event. Division rounds towards
    // zero, so -150 gives -1 and leaves -30.
    m_wheelRest += e->angleDelta().y();
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    if (notches != 0 && m_chooser.wheel(notches)) {
        rehover();
        update();
    }
    // Accepted even if nothing scrolled, so that the turn doesn't go on to the parent widget.
    e->accept();
}

bool MenuCanvas::event(QEvent* e) {
    // Ctrl+Tab and Ctrl+Shift+Tab change the page rather than the focus.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            (k->modifiers() & Qt::ControlModifier)) {
            // Shift+Tab usually arrives as Key_Backtab, but may come as Key_Tab with Shift held;
            // both mean back. Tab without Ctrl isn't caught here, so QWidget still moves the focus
            // with it.
            const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
            m_chooser.key(back ? ChooserKey::PreviousTab : ChooserKey::NextTab);
            update();
            emitKeyedTo();
            return true;
        }
    }
    return QWidget::event(e);
}

void MenuCanvas::keyPressEvent(QKeyEvent* e) {
    // Has no starting value: a case must either set it or return before the call to key() below.
    ChooserKey k;
    switch (e->key()) {
    case Qt::Key_Left:
        k = ChooserKey::Left;
        break;
    case Qt::Key_Right:
        k = ChooserKey::Right;
        break;
    case Qt::Key_Up:
        k = ChooserKey::Up;
        break;
    case Qt::Key_Down:
        k = ChooserKey::Down;
        break;
    case Qt::Key_Home:
        k = ChooserKey::Home;
        break;
    case Qt::Key_End:
        k = ChooserKey::End;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        k = ChooserKey::Enter;
        break;
    case Qt::Key_Escape:
        k = ChooserKey::Escape;
        break;
    case Qt::Key_PageDown:
        // Plain PageDown and PageUp go to the base class; they change the page only together with
        // Ctrl.
        if (!(e->modifiers() & Qt::ControlModifier)) return QWidget::keyPressEvent(e);
        k = ChooserKey::NextTab;
        break;
    case Qt::Key_PageUp:
        if (!(e->modifiers() & Qt::ControlModifier)) return QWidget::keyPressEvent(e);
        k = ChooserKey::PreviousTab;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    m_chooser.key(k);
    // Read after key(), so that a screen reader gets the caption of the picture the key moved to.
    setAccessibleDescription(QString::fromLocal8Bit(m_chooser.hoverCaption()));
    update();
    emitKeyedTo();
}

void MenuCanvas::emitKeyedTo() {
    const int page = m_chooser.currentPage();
    // The width is the distance to the next tab's left edge. On the last page this asks for
    // TabLeft(kPageCount), which must therefore give the right end of the tabs.
    emit keyedTo(QRect(G::TabLeft(page), 0, G::TabLeft(page + 1) - G::TabLeft(page), G::kTabHeight));
}

} // namespace clipmoth::profiles::ui

namespace clipmoth::profiles::ui {

ChooserWidgets CreateChooserWidgets(ProfileChooser& chooser, QWidget* window) {
    ChooserWidgets w;
    // The window owns both widgets as their Qt parent; the returned struct holds plain pointers.
    // The menu is created second and so is stacked above the bar.
    w.bar = new ProfileBar(chooser, window);
    w.menu = new ProfileMenu(chooser, window);
    ProfileChooser::Host& host = chooser.host();
    // The capture copies the owner's callback before the assignment replaces it, and the copy runs
    // after the widgets have been updated. An owner who assigns panelOpenChanged later cuts the
    // panel off, so callbacks should be set first or chained in the same way. The lambda holds
    // plain pointers, so the chooser mustn't call it once the window has deleted the widgets.
    host.panelOpenChanged = [menu = w.menu, bar = w.bar, before = host.panelOpenChanged](bool open) {
        menu->setOpen(open);
        bar->update();
        if (before) before(open);
    };
    host.profileApplied = [bar = w.bar, before = host.profileApplied](int p) {
        bar->update();
        if (before) before(p);
    };
    return w;
}

} // namespace clipmoth::profiles::ui
