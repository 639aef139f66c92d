#pragma once
// The style of the standard controls the windows mix with our drawn pictures (lists, check
// boxes, edit boxes, scroll bars, menus), in the look's palette.
#include <QString>

namespace clipmoth::app::ui {

// arrowPicture: a file holding the lists' drop-down arrow.
QString ControlStyleSheet(const QString& arrowPicture);

// Writes the drop-down arrow at the pixel ratio into the folder; returns its path.
QString WriteArrowPicture(const QString& folder, qreal dpr);

} // namespace clipmoth::app::ui
