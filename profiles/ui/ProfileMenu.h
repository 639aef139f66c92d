#pragma once
// The chooser panel (PRO_MENU) with its owner-drawn canvas (Menu_Canvas): a tab per page, the
// pictures of the current page with their opening animation and hover growth, the caption of the
// hovered profile, and a thin scroll bar on pages longer than the frame. A view over
// ProfileChooser: every event goes to the chooser, every paint shows its state.
// Thread: the interface thread.
#include "profiles/Chooser.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace clipmoth::profiles::ui {

class MenuCanvas;

class ProfileMenu : public QWidget {
    Q_OBJECT
public:
    // The panel's place on the main window.
    static constexpr QPoint kPlace{7, 94};
    // The animation tick (the timer Ani).
    static constexpr int kTickMs = 15;

    ProfileMenu(ProfileChooser& chooser, QWidget* parent = nullptr);

    // Shows or hides the panel and runs the tick timer while it shows; the chooser's open and
    // close report here.
    void setOpen(bool open);
    // Closes the panel (as when a batch starts).
    void closeMenu() { m_chooser.close(); }

    MenuCanvas* canvas() const { return m_canvas; }
    QTimer* ani() const { return m_ani; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    ProfileChooser& m_chooser;
    MenuCanvas* m_canvas;
    QTimer* m_ani;
};

class MenuCanvas : public QWidget {
    Q_OBJECT
public:
    MenuCanvas(ProfileChooser& chooser, QWidget* parent);

    // One tick of the animation: the chooser moves its sprites and the canvas repaints.
    void tick();

signals:
    // After a key: the part of the canvas the keyboard is on (the current page's tab), for a
    // window cut to a small screen to bring into view. Canvas coordinates.
    void keyedTo(QRect part);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    // paintEvent's layers, back to front: the body, the frame and the tabs; the current page's
    // pictures, scrolled; the fades, the empty page's text and the scroll bar; the caption line.
    void paintFrameAndTabs(QPainter& p);
    void paintPictures(QPainter& p);
    void paintPageCues(QPainter& p);
    void paintCaption(QPainter& p);
    void emitKeyedTo();
    friend class CanvasPainter;
    // The picture of an icon at the canvas's pixel ratio, kept for the run.
    const QImage& picture(const TSprite& s);
    // The same picture laid on the panel's colour, for resampling in a 24-bit working bitmap.
    const QImage& flatPicture(const TSprite& s);
    void rehover();

    ProfileChooser& m_chooser;
    QHash<QString, QImage> m_pictures;
    QHash<QString, QImage> m_flat;
    qreal m_pictureRatio = 0;
    int m_wheelRest = 0; // eighths of a degree not yet turned into a notch
};

} // namespace clipmoth::profiles::ui

namespace clipmoth::profiles::ui {

class ProfileBar;

// The profile bar and the chooser panel, created as children of the main window. The owner
// places the bar; the panel sits at ProfileMenu::kPlace above the window's other controls.
struct ChooserWidgets {
    ProfileBar* bar = nullptr;
    ProfileMenu* menu = nullptr;
};
// Creates both and wires the chooser's open and close to the panel and its applied profile to
// the bar; callbacks the owner set before are kept and still called.
ChooserWidgets CreateChooserWidgets(ProfileChooser& chooser, QWidget* window);

} // namespace clipmoth::profiles::ui
