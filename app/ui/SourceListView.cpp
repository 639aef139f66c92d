/*
 * Paints the list of source videos, turns mouse, wheel and key input into calls on m_controller,
 * and describes the rows to screen readers. Handlers pass the returned ListReaction to react(),
 * which brings the scroll bar in line, repaints and emits the signals. The controller's scroll
 * position is shared by painting, rowRect() and the bar: the bar writes it through valueChanged,
 * and syncScrollBox() copies it back. The list is held by reference, so code that adds or removes
 * items has to call refresh() afterwards. paintEvent() rebuilds m_cutTexts, which event() reads
 * for the tooltips.
 */
#include "app/ui/SourceListView.h"

#include "app/ui/MainLayout.h"
#include "common/TextFormat.h"
#include "controls/Look.h"
#include "sources/FileImport.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <QWindow>

#include <cmath>

namespace clipmoth::app::ui {

namespace look = controls::look;
using namespace listgeo;

namespace {

// A row text that fits once narrowed to this share of its width is drawn squeezed rather than
// cut; narrower would no longer read as the same type.
constexpr qreal kNarrowestDraw = 0.88;

MouseButton buttonOf(Qt::MouseButton b) {
    return b == Qt::RightButton    ? MouseButton::Right
           : b == Qt::MiddleButton ? MouseButton::Middle
                                   : MouseButton::Left;
}

// A row text whose top is at y.
void drawAt(QPainter& p, int x, int y, const QString& s) {
    // QPainter takes the baseline here, so the ascent is added to turn the top edge into it.
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), s);
}

// An empty image gives a null QImage, which paintThumbnail() takes as "no thumbnail". Four bytes
// per pixel are read as ARGB32, other sizes as three bytes with blue first.
QImage toQImage(const Image& im) {
    if (im.empty()) return {};
    const auto format = im.bytesPerPixel == 4 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    // This QImage constructor only borrows the pixel buffer; copy() gives the result its own
    // pixels, so it may outlive im.
    return QImage(im.data.data(), im.width, im.height, im.stride, format).copy();
}

// "Format:" of the destination column: the extension in upper case without its point.
QString outputFormatText(const std::string& ext) {
    // ".mp4" becomes "MP4". An empty extension has no point either and leaves here, which matters
    // because substr(1) throws on an empty string.
    if (ext.find('.') == std::string::npos) return QStringLiteral("Unknow");
    return QString::fromStdString(ToUpper(ext.substr(1)));
}

// One row of the list as a screen reader sees it: a list item whose name says what the row
// shows, checkable, selected while current; its toggle action marks or unmarks it.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(SourceListView* view, int row) : m_view(view), m_row(row) {}

    // The QPointer turns null when the view is destroyed, and the row number may run past the end
    // once items are deleted. A screen reader can still hold the interface in both cases, so the
    // methods that read the item test this first.
    bool isValid() const override { return m_view && m_row < m_view->list().count(); }
    // A row is no QObject of its own; it is reached through its parent's child() and the id in
    // m_rowIds.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        const sources::SourceList& list = m_view->list();
        return QString::fromStdString(RowAccessibleName(list.at(m_row), m_row, list.dvdMode()));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // Only the part of the row inside the view is reported, in screen coordinates; a row
        // scrolled out gives an empty rectangle.
        const QRect r = m_view->rowRect(m_row).intersected(m_view->rect());
        return r.isEmpty() ? QRect() : QRect(m_view->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const sources::SourceList& list = m_view->list();
        s.checkable = true;
        s.checked = list.at(m_row).checked;
        s.selectable = true;
        s.focusable = true;
        s.selected = list.currentIndex() == m_row;
        // The keyboard focus belongs to the whole view, so the current row reports it on the
        // view's behalf.
        s.focused = s.selected && m_view->hasFocus();
        s.invisible = !m_view->rowRect(m_row).intersects(m_view->rect());
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // Qt finds the action methods below only through this cast; without it the row would offer
        // no toggle.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Space")}; }
    void doAction(const QString& name) override {
        if (!isValid() || name != toggleAction()) return;
        // The toggle works on the current row, so this row is made current first. Going through
        // the view's toggleCurrent() rather than changing the item here lets react() move the
        // scroll bar to the new position and emit the signals.
        m_view->controller().scrollIntoView(m_row);
        const_cast<sources::SourceList&>(m_view->list()).setCurrentIndex(m_row);
        m_view->toggleCurrent();
    }

private:
    QPointer<SourceListView> m_view;
    int m_row;
};

// The list itself: one child per row.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(SourceListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    int childCount() const override { return view()->list().count(); }
    QAccessibleInterface* child(int index) const override { return view()->rowInterface(index); }
    // Compares pointers, which works because rowInterface() hands out the same object for a row
    // until it is dropped. The search also creates the interfaces of the rows it passes.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (view()->rowInterface(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = view()->mapFromGlobal(QPoint(x, y));
        if (!view()->rect().contains(at)) return nullptr;
        for (int i = 0; i < childCount(); ++i)
            if (view()->rowRect(i).contains(at)) return view()->rowInterface(i);
        return nullptr;
    }

private:
    SourceListView* view() const { return static_cast<SourceListView*>(widget()); }
};

// Qt asks with the class name of the object and then with those of its base classes, so a match on
// SourceListView makes the cast valid for derived views too. A null result leaves the object to
// other factories.
QAccessibleInterface* listAccessibleFactory(const QString& className, QObject* object) {
    if (object && object->isWidgetType() &&
        className == QLatin1String(SourceListView::staticMetaObject.className()))
        return new ListAccessible(static_cast<SourceListView*>(object));
    return nullptr;
}

} // namespace

// Creates a row's interface on first request and returns the same one afterwards. Asking for row 4
// first grows m_rowIds to five entries, of which rows 0 to 3 stay 0, meaning not yet made. The Qt
// registry owns the registered object, so it must be released by id in dropRowInterfaces() and not
// deleted directly. A row outside the list, such as -1 for no current item, gives null.
QAccessibleInterface* SourceListView::rowInterface(int row) const {
    if (row < 0 || row >= m_list.count()) return nullptr;
    if (static_cast<int>(m_rowIds.size()) <= row) m_rowIds.resize(static_cast<size_t>(row) + 1, 0);
    QAccessible::Id& id = m_rowIds[static_cast<size_t>(row)];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(
            new RowAccessible(const_cast<SourceListView*>(this), row));
    return QAccessible::accessibleInterface(id);
}

// Removes the interfaces of row from and those after it, last first. When one of five rows is
// deleted, refresh() passes 4 and only the interface of row 4 goes; the others stay and read
// whatever item now stands at their number.
void SourceListView::dropRowInterfaces(int from) {
    while (static_cast<int>(m_rowIds.size()) > std::max(from, 0)) {
        if (m_rowIds.back() != 0) QAccessible::deleteAccessibleInterface(m_rowIds.back());
        m_rowIds.pop_back();
    }
}

QRect SourceListView::rowRect(int row) const {
    // Scrolled down by exactly one row height, row 0 starts at -kRowHeight and row 1 at 0.
    return QRect(0, row * kRowHeight - m_controller.scroll(), width(), kRowHeight);
}

QString SourceListView::cutTextAt(QPoint at) const {
    for (const auto& [r, text] : m_cutTexts)
        if (r.contains(at)) return text;
    return {};
}

void SourceListView::announceCurrent() {
    // Without a screen reader, or while another widget has the focus, no interface is created and
    // no event is sent.
    if (!QAccessible::isActive() || !hasFocus()) return;
    if (QAccessibleInterface* row = rowInterface(m_list.currentIndex())) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

SourceListView::SourceListView(sources::SourceList& list, QWidget* parent)
    : QWidget(parent), m_list(list), m_controller(list) {
    // The static initialiser runs once, however many views are created, so the factory is
    // installed before the first view can be queried.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(listAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("PaintBox1"));
    setAccessibleName(tr("Source list"));
    setAccessibleDescription(tr("The videos to convert; Space marks or unmarks the current one"));
    setGeometry(layout::kListView);
    // Moves are needed without a pressed button too, for the hand cursor in mouseMoveEvent().
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that each paint covers the whole widget; paintEvent() keeps this by filling
    // rect() before anything else, even for an empty list.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The bar is a sibling of the view, not its child, so its geometry is in the parent's
    // coordinates.
    m_scroll = new QScrollBar(Qt::Vertical, parent);
    m_scroll->setObjectName(QStringLiteral("ScrollBox1"));
    m_scroll->setAccessibleName(tr("Scroll the source list"));
    m_scroll->setGeometry(layout::kListScroll);
    m_scroll->setSingleStep(kWheelStep / 3);
    m_scroll->setPageStep(kScrollViewport);
    m_scroll->setTracking(true);
    // Clicking the bar leaves the focus where it is, so the arrow keys go on moving the current
    // row.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->hide();
    // The scroll rule: every position the bar takes is painted at once.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_controller.setScroll(v);
        update();
    });

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu_list"));
    m_menu->setAccessibleName(tr("Source list menu"));
    const struct {
        const char* name;
        const char* caption;
    } entries[] = {{"Edit2", "Edit"},
                   {"Delete1", "Delete"},
                   {"SelectAll1", "Select All"},
                   {"ClearAllSelect1", "Deselect All"},
                   {"Clear1", "Clear"}};
    for (const auto& e : entries) {
        QAction* a = m_menu->addAction(tr(e.caption));
        // action() looks the entries up by these object names. The connects below rely on them, so
        // a name changed here must change there as well.
        a->setObjectName(QString::fromLatin1(e.name));
        a->setEnabled(false);
    }
    connect(action("Edit2"), &QAction::triggered, this, &SourceListView::editRequested);
    connect(action("Delete1"), &QAction::triggered, this, &SourceListView::deleteRequested);
    connect(action("Clear1"), &QAction::triggered, this, &SourceListView::clearRequested);
    // Marking all rows bypasses the controller, so there is no ListReaction, and the repaint and
    // the signal are issued by hand.
    connect(action("SelectAll1"), &QAction::triggered, this, [this] {
        m_list.markAll(true);
        update();
        emit markToggled();
    });
    connect(action("ClearAllSelect1"), &QAction::triggered, this, [this] {
        m_list.markAll(false);
        update();
        emit markToggled();
    });
}

QAction* SourceListView::action(const char* objectName) const {
    return m_menu->findChild<QAction*>(QString::fromLatin1(objectName));
}

void SourceListView::setMenuEnabled(bool on) {
    for (QAction* a : m_menu->actions())
        a->setEnabled(on);
}

// Matches the bar to the controller. The range is set before the value because QScrollBar clamps a
// value to its current range. If the list shrank, the controller's position is pulled back to the
// new maximum. setValue() comes back through valueChanged into setScroll() with the same position,
// and that slot does not call this method, so there is no loop.
void SourceListView::syncScrollBox() {
    const ListScroll s = m_controller.scrollBox();
    m_scroll->setVisible(s.visible && !m_list.empty());
    m_scroll->setRange(0, s.maximum);
    if (m_controller.scroll() > s.maximum) m_controller.setScroll(s.maximum);
    if (m_scroll->value() != m_controller.scroll()) m_scroll->setValue(m_controller.scroll());
}

void SourceListView::refresh() {
    syncScrollBox();
    dropRowInterfaces(m_list.count());
    update();
}

void SourceListView::takeFocus() {
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
}

// The common end of the wheel, key and mouse button handlers. The scroll bar is brought in line
// first, so slots of the signals find it matching the controller. The menu comes last, after the
// current row was announced and its signals sent, so its entries act on the row already chosen.
// globalPos matters only for openMenu; mouseReleaseEvent() is the caller that supplies it.
void SourceListView::react(const ListReaction& r, QPoint globalPos) {
    syncScrollBox();
    if (r.repaint) update();
    if (r.currentChanged) {
        announceCurrent();
        emit currentChosen();
    }
    if (r.markToggled) emit markToggled();
    if (r.openMenu) m_menu->popup(globalPos);
}

void SourceListView::wheelTurn(int delta) {
    react(m_controller.wheel(delta));
}
void SourceListView::stepCurrent(int rows) {
    react(m_controller.step(rows));
}
void SourceListView::toggleCurrent() {
    react(m_controller.toggleCurrent());
}

void SourceListView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    setCursor(m_controller.move(p.x(), p.y()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SourceListView::mousePressEvent(QMouseEvent* e) {
    takeFocus();
    const QPoint p = e->position().toPoint();
    react(m_controller.press(p.x(), p.y(), buttonOf(e->button())));
}

void SourceListView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    react(m_controller.release(p.x(), p.y(), buttonOf(e->button())), e->globalPosition().toPoint());
}

void SourceListView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    react(m_controller.doubleClick(p.x(), p.y()));
}

void SourceListView::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
        stepCurrent(-1);
        break;
    case Qt::Key_Down:
        stepCurrent(1);
        break;
    case Qt::Key_PageUp:
        stepCurrent(-2);
        break;
    case Qt::Key_PageDown:
        stepCurrent(2);
        break;
    case Qt::Key_Home:
        // Steps by the whole row count, enough to reach the end from anywhere: from row 3 of 5,
        // Home asks for row -2, so this relies on the controller to stop at the first row. End
        // does the same downwards.
        stepCurrent(-m_list.count());
        break;
    case Qt::Key_End:
        stepCurrent(m_list.count());
        break;
    case Qt::Key_Space:
        toggleCurrent();
        break;
    case Qt::Key_Menu:
        if (!m_controller.converting() && m_list.current()) {
            // Opened by key there is no pointer position, so the menu appears at the middle of the
            // current row.
            const int y = m_list.currentIndex() * kRowHeight - m_controller.scroll() + kRowHeight / 2;
            m_menu->popup(mapToGlobal(QPoint(width() / 2, y)));
        }
        break;
    default:
        QWidget::keyPressEvent(e);
        // Returns before accept(), so that keys the list doesn't use can travel on to the parent.
        return;
    }
    e->accept();
}

bool SourceListView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // A text cut in its row shows whole under the pointer.
        const QString whole = cutTextAt(static_cast<QHelpEvent*>(e)->pos());
        if (whole.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), whole, this);
        return true;
    }
    return QWidget::event(e);
}

void SourceListView::paintEvent(QPaintEvent*) {
    // Cleared before the early return below, so an emptied list keeps no tooltips. The rows in
    // view are all painted whatever region was asked for, so drawCut() refills the table
    // completely.
    m_cutTexts.clear();
    QPainter p(this);
    p.fillRect(rect(), look::qc(look::colour::kCard));
    const int n = m_list.count();
    if (n <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const PaintedRows rows = RowsToPaint(n, m_controller.scroll());
    for (int k = 0; k < rows.count; ++k) {
        const int i = rows.first + k;
        paintRow(p, m_list.at(i), i, rows.firstY + k * kRowHeight, i == m_list.currentIndex());
    }
    // Drawn after the rows, whose background pictures would otherwise cover it. The half-pixel
    // offset puts the one pixel wide pen exactly on the pixel grid.
    if (hasFocus() && m_list.current()) {
        const int y = m_list.currentIndex() * kRowHeight - m_controller.scroll();
        p.setPen(QPen(look::qc(look::colour::kAccent), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, y + 1.5, width() - 3, kRowHeight - 5));
    }
}

void SourceListView::paintRow(QPainter& p, const sources::TDVDItem& it, int position, int y, bool current) {
    const qreal dpr = devicePixelRatioF();
    // The background picture goes first, since everything else in the row lies on it.
    // paintThumbnail() and paintMarks() run before the parts that need their results: the name's
    // width and the look of the percent badge.
    p.drawImage(QPoint(0, y), look::listRow(current, dpr));
    const QColor text = current ? look::qc(look::colour::kText) : QColor(80, 80, 80);
    p.drawImage(QPoint(16, y + 38), look::checkBox(it.checked, current, dpr));
    paintDetails(p, it, y, text);
    const bool thumbShown = paintThumbnail(p, it, y);
    const bool marked = paintMarks(p, it, y, current);

    // Item number and output name.
    p.setFont(look::uiFont(13, QFont::DemiBold));
    p.setPen(look::qc(look::colour::kAccentDark));
    drawAt(p, 15, y + 19, (m_list.dvdMode() ? tr("Title ") : tr("Item ")) + QString::number(position + 1));
    p.setFont(look::uiFont(11));
    p.setPen(text);
    // QRect includes both corner points, so the name gets 430 pixels (79 to 508), or 372 (79 to
    // 450) when marks are drawn, which start at x 461.
    drawCut(p, QRect(QPoint(79, y + 10), QPoint(marked ? 450 : 508, y + 30)),
            tr("Output File Name:") + QString::fromStdString(it.output.outputBaseName + it.output.outputExt));

    paintProgress(p, it, y, text, thumbShown);
}

// Draws s in r with the painter's current font, so set the font before calling. In a place 100
// wide, a text of 110 is squeezed to 0.91 of its width, as 110 * 0.88 = 96.8 fits; one of 120
// would need 105.6 and is elided. Only elided texts enter m_cutTexts, since a squeezed one is
// readable whole.
void SourceListView::drawCut(QPainter& p, const QRect& r, const QString& s) {
    const qreal wide = QFontMetricsF(p.font()).horizontalAdvance(s);
    if (wide > r.width() && wide * kNarrowestDraw <= r.width()) {
        // A little narrower, drawn squeezed (the row fonts have no condensed face):
        // "Resolution:1920x1080" fits whole that way.
        p.save();
        // Moving the origin to the corner of r first makes the scaling shrink the text towards its
        // left edge instead of shifting it.
        p.translate(r.topLeft());
        p.scale(r.width() / wide, 1.0);
        p.drawText(QRectF(0, 0, wide, r.height()), Qt::AlignLeft | Qt::AlignTop, s);
        p.restore();
        return;
    }
    const QString shown = p.fontMetrics().elidedText(s, Qt::ElideMiddle, r.width());
    if (shown != s) m_cutTexts.emplace_back(r, s);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, shown);
}

void SourceListView::paintDetails(QPainter& p, const sources::TDVDItem& it, int y, const QColor& text) {
    // Column heads.
    p.setPen(text);
    p.setFont(look::uiFont(11, QFont::Bold));
    drawCut(p, QRect(QPoint(86, y + 36), QPoint(258, y + 52)), tr("Source File"));
    drawCut(p, QRect(QPoint(328, y + 36), QPoint(500, y + 52)), tr("Destination File"));

    // Source and destination details, each cut at the next column.
    p.setFont(look::uiFont(10));
    auto field = [&](int x, int ty, int right, const QString& label, const QString& value) {
        // Stopping 4 before the next column leaves a gap: the field from 86 to 160 covers pixels
        // 86 to 156.
        drawCut(p, QRect(QPoint(x, ty), QPoint(right - 4, ty + 16)), label + value);
    };
    auto size = [](int w, int h) { return QString::number(w) + QLatin1Char('x') + QString::number(h); };
    field(86, y + 58, 160, tr("Size:"), QString::fromStdString(it.texts.sourceSizeText));
    field(160, y + 58, 262, tr("Duration:"), QString::fromStdString(it.texts.durationText));
    field(86, y + 75, 160, tr("Format:"), QString::fromStdString(it.source.sourceKind));
    field(160, y + 75, 262, tr("Resolution:"),
          size(it.titleBlock.pictureWidth(), it.titleBlock.pictureHeight()));
    field(328, y + 58, 402, tr("Size:"), QString::fromStdString(it.texts.outputSizeText));
    field(402, y + 58, 530, tr("Duration:"),
          QString::fromStdString(TimeText(it.trim.trimEnd - it.trim.trimStart)));
    field(328, y + 75, 402, tr("Format:"), outputFormatText(it.output.outputExt));
    // A width of -1 stands for "same as the source", so the source's size is shown instead of the
    // number.
    const bool asSource = it.output.outputWidth == -1;
    field(402, y + 75, 530, tr("Resolution:"),
          asSource ? size(it.source.sourceWidth, it.source.sourceHeight)
                   : size(it.output.outputWidth, it.output.outputHeight));
}

bool SourceListView::paintThumbnail(QPainter& p, const sources::TDVDItem& it, int y) {
    // The source's thumbnail between the two columns.
    const QImage thumb = toQImage(it.texts.thumbnail);
    if (thumb.isNull()) return false;
    const QRect thumbRect(266, y + 38, sources::kFileThumbWidth, sources::kFileThumbHeight);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(thumbRect), 3, 3);
    // The clip must not outlast the thumbnail, or the marks, name and progress drawn later would
    // be cut to it.
    p.save();
    p.setClipPath(clip);
    p.drawImage(thumbRect, thumb);
    p.restore();
    return true;
}

bool SourceListView::paintMarks(QPainter& p, const sources::TDVDItem& it, int y, bool current) {
    // Effect and crop marks.
    const qreal dpr = devicePixelRatioF();
    int markX = 461;
    bool marked = false;
    if (it.effects.anyEffect()) {
        p.drawImage(QPoint(markX, y + 2), look::listMark(current ? 0 : 1, dpr));
        // The crop mark moves right only when an effect mark has taken the first place; alone it
        // stands at 461.
        markX = 490;
        marked = true;
    }
    if (it.crop.cropActive) {
        p.drawImage(QPoint(markX, y + 2), look::listMark(current ? 2 : 3, dpr));
        marked = true;
    }
    return marked;
}

void SourceListView::paintProgress(QPainter& p, const sources::TDVDItem& it, int y, const QColor& text,
                                   bool onThumbnail) {
    // Progress bar, percent (on the thumbnail when there is one) and status.
    const int percent = it.job.progressPercent;
    // The edge just past the bar: 50 percent gives 261 + 2 = 263, so the bar covers x 2 to 262;
    // 100 percent ends at 523. At 0 the result is 2 and no bar is drawn.
    const int right = static_cast<int>(std::lround(percent * 5.22)) + 2;
    if (right > 2)
        p.drawImage(QRect(QPoint(2, y + 98), QPoint(right - 1, y + 111)),
                    look::progressBar(percent >= 100, devicePixelRatioF()));
    if (percent > 0) {
        p.setFont(look::uiFont(12, QFont::Bold));
        const QString pct = QString::number(percent) + QLatin1Char('%');
        const QRect badge(270, y + 52, 42, 20);
        p.setPen(Qt::NoPen);
        // Without a thumbnail the badge has alpha 0 and stays invisible, and the percent takes the
        // row's text colour.
        p.setBrush(QColor(0, 0, 0, onThumbnail ? 150 : 0));
        p.drawRoundedRect(badge, 4, 4);
        p.setPen(onThumbnail ? QColor(Qt::white) : text);
        p.drawText(badge, Qt::AlignCenter, pct);
    }
    // Drawn after the bar, because the text lies over it.
    if (!it.job.statusText.empty()) {
        p.setFont(look::uiFont(11));
        p.setPen(Qt::white);
        drawAt(p, 220, y + 97, QString::fromStdString(it.job.statusText));
    }
}

} // namespace clipmoth::app::ui
