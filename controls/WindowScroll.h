#pragma once
// Scroll bars for a window of a fixed designed size that its screen cannot show whole (a small
// screen, a large scale factor): the window is cut to the screen's available area (see
// WindowFit.h), its direct children sit at their designed places less the scrolled offset, and
// the keyboard brings each control it reaches into view.
// Thread: the interface thread. The bars are children of the window.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScrollBar;
class QWidget;

namespace clipmoth::controls {

class WindowScroll : public QObject {
    Q_OBJECT
public:
    static constexpr int kThickness = 12;

    // design: the window's designed size in logical pixels.
    WindowScroll(QWidget* window, QSize design);

    // A window whose designed size changes (folded and unfolded) says so before it fits again.
    void setDesign(QSize design) { m_design = design; }
    // Sizes the window to fit its screen's available area, shows the bars it needs and returns
    // the top-left corner that centres it in that area.
    QPoint fit();
    void scrollIntoView(QWidget* control);
    // A part of the window, in the window's coordinates.
    void scrollIntoView(const QRect& part);
    QPoint offset() const { return m_offset; }
    bool scrolls() const;
    // Puts the bars back over the window's other children (after one of them was raised).
    void raiseBars();

private:
    void setOffset(QPoint offset);

    QWidget* m_window;
    QSize m_design;
    QScrollBar* m_vertical;
    QScrollBar* m_horizontal;
    QPoint m_offset;
};

} // namespace clipmoth::controls
