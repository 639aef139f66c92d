#pragma once
// The profile bar (profile_bar): the current profile's category icon and name on one of the
// bar's background looks. Pressing it opens the chooser panel. A view over ProfileChooser.
// Thread: the interface thread.
#include "profiles/Chooser.h"

#include <QWidget>

namespace clipmoth::profiles::ui {

class ProfileBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{622, 21};

    ProfileBar(ProfileChooser& chooser, QWidget* parent = nullptr);

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    ProfileChooser& m_chooser;
};

MouseButton ToChooserButton(Qt::MouseButton b);

} // namespace clipmoth::profiles::ui
