#pragma once
// The window fit rule, shared with the windows of the controls library.
#include "controls/WindowFit.h"

namespace clipmoth::app {

using controls::FitWindow;
using controls::WindowFit;

} // namespace clipmoth::app
