#pragma once
// The edit dialog's drawn controls: the two picture panes, the crop selection over the "before"
// pane, the thumbnail strip and the timeline markers. Each paints from what it was given and
// reports the person's mouse work; the dialog forwards it to the session.
// Thread: the interface thread.
#include "edit/EditGeometry.h"
#include "sources/DVDItem.h"

#include <QImage>
#include <QWidget>

namespace clipmoth::edit::ui {

// A picture centred and scaled to fit on black, nearest-neighbour, with an optional bold lime
// line of text over it ("Seeking please wait...").
class PicturePane : public QWidget {
    Q_OBJECT
public:
    explicit PicturePane(QWidget* parent = nullptr);
    // Takes the picture at once (scaled to the pane at its pixel ratio); the source may go away
    // afterwards. A null picture leaves the pane black.
    void setPicture(const QImage& picture);
    // A text over the picture until the next setPicture.
    void setOverlay(const QString& text);
    const QString& overlay() const { return m_overlay; }
    const QImage& shown() const { return m_shown; }
    // Where a picture of that size is drawn (control pixels).
    QRect pictureRect(QSize pictureSize) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_shown; // scaled to the pane, device pixels
    QRect m_target;
    QString m_overlay;
};

// Fits a picture into a box of the given logical size at a pixel ratio, nearest-neighbour, as
// the panes draw it: returns the scaled picture and where it goes.
QImage FitPicture(const QImage& picture, QSize box, qreal dpr, QRect* target);

// The crop selection: a rubber band with eight handles over the "before" picture. It moves when
// dragged inside and resizes by its handles; it reports every change.
class SelectionLayer : public QWidget {
    Q_OBJECT
public:
    explicit SelectionLayer(QWidget* parent = nullptr);
    void setSelection(const RectF& r);
    const RectF& selection() const { return m_rect; }
    // The area the band stays in (the shown picture).
    void setBounds(const RectF& r) { m_bounds = r; }

signals:
    void changed(const clipmoth::edit::RectF& selection);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int handleAt(QPointF p) const; // 0..7 around from top-left, 8 inside, -1 outside
    RectF m_rect;
    RectF m_bounds;
    RectF m_pressRect;
    QPointF m_pressAt;
    int m_grip = -1;
};

// The thumbnail strip: one 74-pixel slot per item, the current one on a blue plate. It sits in a
// horizontally scrolling box; a left or middle press reports its x.
class ThumbnailStrip : public QWidget {
    Q_OBJECT
public:
    ThumbnailStrip(const sources::SourceList& list, QWidget* parent = nullptr);
    // Sizes the strip to the list (74 x items + 10) and repaints it.
    void update();

signals:
    void clickedAt(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const sources::SourceList& m_list;
};

// A timeline marker: a small flag that reports presses, moves and the release in global x.
class TimelineMarker : public QWidget {
    Q_OBJECT
public:
    TimelineMarker(bool start, QWidget* parent = nullptr);

signals:
    void pressedAt(int globalX);
    void movedTo(int globalX);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_start;
    bool m_down = false;
};

} // namespace clipmoth::edit::ui
