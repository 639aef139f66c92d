#pragma once
// The one application object of the profiles test program (text needs the font database,
// widgets need a QApplication). Created on first use and left to the process's end: destroying
// it during static destruction would run after the platform is gone.
#include <QApplication>

namespace clipmoth::profiles::test_support {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "test_profiles";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace clipmoth::profiles::test_support
