/*
 * Supplies the look of the standard controls as one Qt style sheet coloured from the shared
 * palette. Style sheets take the combo box arrow as an image file, so WriteArrowPicture() has to
 * run first, and the path it returns goes into ControlStyleSheet().
 */
#include "app/ui/Style.h"

#include "controls/Look.h"

namespace clipmoth::app::ui {

namespace look = controls::look;

QString WriteArrowPicture(const QString& folder, qreal dpr) {
    const QString path = folder + QStringLiteral("/arrow.png");
    // Drawn for 12 logical pixels, the size the down-arrow rule gives it; dpr adds detail on dense
    // screens.
    look::iconPicture(look::Icon::DropDown, 12, look::qc(look::colour::kTextMuted), dpr).save(path);
    return path;
}

QString ControlStyleSheet(const QString& arrowPicture) {
    // name() gives the "#rrggbb" form that style sheets read.
    auto c = [](QRgb rgb) { return look::qc(rgb).name(); };
    // The first arg() call fills %1 to %9 with the nine colours in order, and %10 is left for the
    // second. The path goes in last so that a folder name containing "%1" is not itself replaced.
    return QStringLiteral(R"(
QComboBox {
    background: %1; color: %2; border: 1px solid %3; border-radius: 4px;
    padding: 2px 16px 2px 4px; font-size: 12px;
}
QComboBox:hover { border-color: %4; }
QComboBox:focus { border-color: %4; }
QComboBox:disabled { background: %5; color: %6; }
QComboBox::drop-down { border: none; width: 16px; }
QComboBox::down-arrow { image: url(%10); width: 12px; height: 12px; }
QComboBox QAbstractItemView {
    background: %1; color: %2; border: 1px solid %3; selection-background-color: %7; selection-color: %2;
    outline: none;
}
QLabel { color: %6; font-size: 12px; }
QCheckBox { color: %6; font-size: 12px; }
QCheckBox:disabled { color: %3; }
QLineEdit {
    background: %5; color: %2; border: 1px solid %3; border-radius: 4px; padding: 1px 6px; font-size: 12px;
}
QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }
QScrollBar::handle:vertical { background: %3; border-radius: 4px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: %6; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; font-size: 12px; }
QMenu::item { padding: 5px 22px 5px 14px; border-radius: 3px; }
QMenu::item:selected { background: %7; }
QMenu::item:disabled { color: %3; }
QMenu::separator { height: 1px; background: %3; margin: 4px 6px; }
QToolTip { background: %8; color: %9; border: none; padding: 4px 6px; font-size: 12px; }
)")
        .arg(c(look::colour::kCard), c(look::colour::kText), c(look::colour::kCardLine),
             c(look::colour::kAccent), c(look::colour::kSurface), c(look::colour::kTextMuted),
             c(look::colour::kAccentSoft), c(look::colour::kHeader), c(look::colour::kTextOnDark))
        .arg(arrowPicture);
}

} // namespace clipmoth::app::ui
