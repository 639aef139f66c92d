#pragma once
// A picture control that also says when the mouse enters and leaves it (the main window's profile
// bar and the edit dialog's crop and effect selectors are built on it). The picture is drawn at
// its own device pixel ratio from the control's top-left corner, or scaled to the control when
// stretch is on.
// Thread: the interface thread.
#include <QImage>
#include <QWidget>

namespace clipmoth::controls {

class TZebImage : public QWidget {
    Q_OBJECT
public:
    explicit TZebImage(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    void setStretch(bool on);
    bool stretch() const { return m_stretch; }

    QSize sizeHint() const override;

signals:
    void mouseEntered();
    void mouseLeft();
    void pressed(Qt::MouseButton button, QPoint pos);
    void released(Qt::MouseButton button, QPoint pos);
    void clicked();
    void mouseMoved(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    bool m_stretch = false;
    bool m_down = false;
};

using ImageControl = TZebImage;

} // namespace clipmoth::controls
