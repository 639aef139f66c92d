#pragma once
// The colours and the font the profile pictures and the chooser share with the main window's look.
#include "controls/Look.h"

namespace clipmoth::profiles::art {

namespace colour = controls::look::colour;
using controls::look::qc;

inline QFont artFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    return controls::look::uiFont(pixelSize, weight);
}

} // namespace clipmoth::profiles::art
