// uninstaller: removes Clipmoth as its install step left it, from the list in Uninstall.txt beside
// this program.
#include "controls/Look.h"
#include "platform/ProgramFolder.h"
#include "uninstaller/Uninstall.h"
#include "uninstaller/ui/UninstallWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv) {
    using namespace clipmoth::uninstaller;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    clipmoth::controls::look::installFontSubstitutions();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(clipmoth::controls::look::programIcon(64))));

    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The file name test comes first, so under another name the question is skipped and removal
    // goes ahead. No is the default button, and an answer other than Yes ends the program with
    // code 0 before the manifest is read.
    if (AsksFirst(name.toStdString()) &&
        QMessageBox::question(nullptr, QString::fromLatin1(kTipCaption), QString::fromLatin1(kMsgQuestion),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return 0;

    const std::string folder = clipmoth::platform::ProgramFolder();
    // Loading comes before the window exists, so a missing file or wrong header ends with code 1
    // and nothing removed.
    auto manifest = LoadManifest(folder);
    if (!manifest) {
        QMessageBox::critical(nullptr, QString::fromLatin1(kAppTitle), QString::fromLatin1(kMsgError));
        return 1;
    }
    Removal removal(folder, manifest.value());
    // The window keeps a reference to `removal`, which must therefore be declared first so that it
    // is destroyed last. The callback may capture `window` inside its own initializer because it
    // runs only later, from the removal's timers.
    UninstallWindow window(removal, folder, [&window] {
        QMessageBox::information(&window, QString::fromLatin1(kTipCaption), QString::fromLatin1(kMsgDone));
        window.close();
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Half the screen minus half the window, offset by the screen's origin: on a screen 1920
        // wide at x 0, the 496 wide window lands at 960 - 248 = 712.
        window.move(area.x() + area.width() / 2 - window.width() / 2,
                    area.y() + area.height() / 2 - window.height() / 2);
    }
    window.show();
    QTimer::singleShot(1000, &window, &UninstallWindow::startRemoval);
    return app.exec();
}
