// A copy of the program's single-instance guard for the two-process test: the first copy prints
// "primary" and then each request it receives; a later copy hands its files over and exits 0.
// Usage: single_instance_peer RUNTIME_FOLDER [FILE...]
#include "app/core/SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return 2;
    clipmoth::app::SingleInstance guard(args.takeFirst());
    if (!guard.claim()) {
        std::printf("secondary %s\n", guard.handOver(args) ? "handed" : "alone");
        return 0;
    }
    if (!guard.listen()) return 3;
    QObject::connect(&guard, &clipmoth::app::SingleInstance::raiseRequested, &app,
                     [&](const QStringList& files) {
                         std::printf("raise %s\n", qPrintable(files.join(QLatin1Char('|'))));
                         std::fflush(stdout);
                         if (files.contains(QStringLiteral("/quit"))) app.quit();
                     });
    std::printf("primary\n");
    std::fflush(stdout);
    return app.exec();
}
