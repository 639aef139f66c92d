#pragma once
// The source list: PaintBox1 paints at most seven rows of the list, ScrollBox1 scrolls it, and
// PopupMenu_list offers edit, delete, select all, deselect all and clear. Hit testing, the scroll
// rules and what a click does live in SourceListController; this widget forwards and paints.
// Thread: the interface thread.
#include "app/core/ListGeometry.h"
#include "sources/DVDItem.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QWidget>

#include <utility>
#include <vector>

namespace clipmoth::app::ui {

class SourceListView : public QWidget {
    Q_OBJECT
public:
    // Creates PaintBox1, ScrollBox1 and the list menu as children of parent at their places.
    SourceListView(sources::SourceList& list, QWidget* parent);

    SourceListController& controller() { return m_controller; }
    QScrollBar* scrollBox() const { return m_scroll; }
    QMenu* menu() const { return m_menu; }
    QAction* action(const char* objectName) const;

    // While a conversion runs the list only displays.
    void setConverting(bool on) { m_controller.setConverting(on); }

    // Enables or disables the menu's five entries (all off while the list is empty).
    void setMenuEnabled(bool on);

    // Repaints after the list changed: the scroll box follows the item count.
    void refresh();
    // One wheel turn over the window (the wheel rule).
    void wheelTurn(int delta);
    // Keyboard: move the current item, toggle its mark.
    void stepCurrent(int rows);
    void toggleCurrent();
    // The list takes the keyboard focus when it is visible and enabled.
    void takeFocus();

    const sources::SourceList& list() const { return m_list; }
    // Screen readers see the list with one child per row; a row's interface lives until the
    // list has fewer rows. Row i's rectangle in the view's coordinates (may lie outside it).
    QAccessibleInterface* rowInterface(int row) const;
    QRect rowRect(int row) const;
    // The whole text of a text cut in the last paint under a point of the view, else empty.
    QString cutTextAt(QPoint at) const;

signals:
    void currentChosen();   // a row became the current item
    void markToggled();     // a mark changed: RUN_Button is enabled
    void editRequested();   // Edit2
    void deleteRequested(); // Delete1
    void clearRequested();  // Clear1

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void react(const ListReaction& r, QPoint globalPos = {});
    void syncScrollBox();
    // A row at y, and its parts; y is the row's top in the view.
    void paintRow(QPainter& p, const sources::TDVDItem& item, int position, int y, bool current);
    void paintDetails(QPainter& p, const sources::TDVDItem& item, int y, const QColor& text);
    bool paintThumbnail(QPainter& p, const sources::TDVDItem& item, int y);           // false: none
    bool paintMarks(QPainter& p, const sources::TDVDItem& item, int y, bool current); // false: none
    void paintProgress(QPainter& p, const sources::TDVDItem& item, int y, const QColor& text,
                       bool onThumbnail);
    // A text wider than its place is cut in the middle (both ends of a name tell it apart) and
    // kept whole for the tooltip.
    void drawCut(QPainter& p, const QRect& r, const QString& s);

    void announceCurrent();
    void dropRowInterfaces(int from);

    sources::SourceList& m_list;
    SourceListController m_controller;
    mutable std::vector<QAccessible::Id> m_rowIds;     // by row, 0 until asked for
    std::vector<std::pair<QRect, QString>> m_cutTexts; // texts elided in the last paint
    QScrollBar* m_scroll;
    QMenu* m_menu;
};

} // namespace clipmoth::app::ui
