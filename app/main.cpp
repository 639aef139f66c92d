// clipmoth: the desktop program. One copy runs per user; a second start hands its files to the
// running copy, which comes to the front, and ends with exit code 0.
#include "app/App.h"
#include "app/core/SingleInstance.h"
#include "app/core/TerminationSignals.h"
#include "controls/Look.h"
#include "options/Upgrade.h"
#include "platform/ProgramFolder.h"

#include <QApplication>

int main(int argc, char** argv) {
    // An update whose updater was stopped half-way is finished or undone before anything runs.
    clipmoth::options::FinishUpgradeAtStart(clipmoth::platform::ProgramFolder(), argv);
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

    clipmoth::controls::look::applyToApplication(qapp);
    clipmoth::app::AppOptions options;
    options.programFolder = clipmoth::platform::ProgramFolder();
    options.userPlaces = true;
    clipmoth::app::App app(options);
    if (!app.start()) return 1;
    guard.listen();
    QObject::connect(&guard, &clipmoth::app::SingleInstance::raiseRequested, &qapp,
                     [&app](const QStringList& handed) { app.handOver(handed); });
    // Asked to end from outside: the event loop ends, and the program closes as through its
    // window, stopping running jobs and removing their unfinished files.
    clipmoth::app::TerminationSignals termination;
    bool terminated = false;
    QObject::connect(&termination, &clipmoth::app::TerminationSignals::received, &qapp, [&terminated] {
        terminated = true;
        QCoreApplication::exit(0);
    });
    app.show(files); // the splash runs its own loop: a request during it ends the program too
    if (terminated) return 0;
    return QApplication::exec();
}
