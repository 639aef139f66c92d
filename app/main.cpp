// clipmoth: the desktop program. One copy runs per user; a second start hands its files to the
// running copy, which comes to the front, and ends with exit code 0.
#include "app/App.h"
#include "app/core/SingleInstance.h"
#include "controls/Look.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Clipmoth"));
    QApplication::setApplicationDisplayName(QStringLiteral("Clipmoth"));
    QApplication::setDesktopFileName(QStringLiteral("clipmoth"));
    const QStringList files = clipmoth::app::CommandLineFiles(QApplication::arguments().mid(1));

    clipmoth::app::SingleInstance guard;
    if (!guard.claim()) {
        guard.handOver(files);
        return 0;
    }

    clipmoth::controls::look::installFontSubstitutions();
    clipmoth::app::AppOptions options;
    options.programFolder = clipmoth::platform::ProgramFolder();
    clipmoth::app::App app(options);
    if (!app.start()) return 1;
    guard.listen();
    QObject::connect(&guard, &clipmoth::app::SingleInstance::raiseRequested, &qapp,
                     [&app](const QStringList& handed) { app.handOver(handed); });
    app.show(files);
    return QApplication::exec();
}
