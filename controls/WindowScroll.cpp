/*
 * Fits a fixed-size window to its screen and scrolls its content by moving the window's direct
 * children. fit() takes the geometry from FitWindow, sizes the window and sets up the bars. The
 * bars' values drive everything: a change, by mouse or from scrollIntoView, reaches setOffset,
 * which shifts the children by the difference from the last offset. Keyboard focus enters through
 * the application's focusChanged signal. After setDesign, fit() must run again for the new size to
 * take effect.
 */
#include "controls/WindowScroll.h"

#include "controls/WindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

namespace clipmoth::controls {

WindowScroll::WindowScroll(QWidget* window, QSize design)
    : QObject(window), m_window(window), m_design(design) {
    m_vertical = new QScrollBar(Qt::Vertical, window);
    m_vertical->setObjectName(QStringLiteral("WindowScrollV"));
    m_vertical->setAccessibleName(tr("Scroll the window"));
    m_horizontal = new QScrollBar(Qt::Horizontal, window);
    m_horizontal->setObjectName(QStringLiteral("WindowScrollH"));
    m_horizontal->setAccessibleName(tr("Scroll the window sideways"));
    for (QScrollBar* bar : {m_vertical, m_horizontal}) {
        // Without focus of their own, the bars stay out of the tab order and a click on one leaves
        // the focus on the current control.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this,
                [this] { setOffset(QPoint(m_horizontal->value(), m_vertical->value())); });
    }
    // A focus that comes with the window's activation (from no control) leaves the view alone.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && now && now != m_window && m_window->isAncestorOf(now)) scrollIntoView(now);
    });
}

bool WindowScroll::scrolls() const {
    // isHidden reads each bar's own flag, so the answer holds before the window is shown, when
    // isVisible would still be false.
    return !m_vertical->isHidden() || !m_horizontal->isHidden();
}

QPoint WindowScroll::fit() {
    QScreen* s = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the designed size serves as the area, so the window keeps its full
    // size and needs no bars.
    const QRect area = s ? s->availableGeometry() : QRect(QPoint(0, 0), m_design);
    const WindowFit f = FitWindow(m_design, area, kThickness);
    m_window->setFixedSize(f.geometry.size());
    const int w = f.geometry.width(), h = f.geometry.height();
    m_vertical->setGeometry(w - kThickness, 0, kThickness, h - (f.horizontal ? kThickness : 0));
    m_horizontal->setGeometry(0, h - kThickness, w - (f.vertical ? kThickness : 0), kThickness);
    m_vertical->setRange(0, f.maxScrollY);
    m_vertical->setPageStep(h);
    m_vertical->setSingleStep(30);
    m_horizontal->setRange(0, f.maxScrollX);
    m_horizontal->setPageStep(w);
    m_horizontal->setSingleStep(30);
    m_vertical->setVisible(f.vertical);
    m_horizontal->setVisible(f.horizontal);
    raiseBars();
    // Values outside a new range were clamped by the bars; the content follows them.
    setOffset(QPoint(m_horizontal->value(), m_vertical->value()));
    return f.geometry.topLeft();
}

void WindowScroll::setOffset(QPoint offset) {
    const QPoint delta = offset - m_offset;
    // fit() calls this even when nothing moved; the early return spares the children a pointless
    // pass.
    if (delta.isNull()) return;
    m_offset = offset;
    for (QWidget* child : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The bars must stay at the edges, and a child that is a window of its own has screen
        // coordinates, so neither moves with the content.
        if (child == m_vertical || child == m_horizontal || child->isWindow()) continue;
        child->move(child->pos() - delta);
    }
}

void WindowScroll::raiseBars() {
    m_vertical->raise();
    m_horizontal->raise();
}

void WindowScroll::scrollIntoView(QWidget* control) {
    if (control) scrollIntoView(QRect(control->mapTo(m_window, QPoint(0, 0)), control->size()));
}

void WindowScroll::scrollIntoView(const QRect& r) {
    if (!scrolls()) return;
    const QRect shown(0, 0, m_window->width() - (m_vertical->isVisible() ? kThickness : 0),
                      m_window->height() - (m_horizontal->isVisible() ? kThickness : 0));
    int dx = 0, dy = 0;
    // With a visible right edge of 799, a control ending at 850 gives dx = 51. The left edge is
    // tested second and wins, so a control wider than the view shows its start.
    if (r.right() > shown.right()) dx = r.right() - shown.right();
    if (r.left() - dx < shown.left()) dx = r.left() - shown.left();
    if (r.bottom() > shown.bottom()) dy = r.bottom() - shown.bottom();
    if (r.top() - dy < shown.top()) dy = r.top() - shown.top();
    // The rectangle is already in scrolled coordinates, so the distance is added to the present
    // value; the bar clamps the sum to its range.
    m_horizontal->setValue(m_horizontal->value() + dx);
    m_vertical->setValue(m_vertical->value() + dy);
}

} // namespace clipmoth::controls
