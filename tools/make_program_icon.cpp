// Writes the program's icon (the look's drawing) as PNG files of the given sizes:
// make_program_icon OUT_FOLDER  ->  OUT_FOLDER/clipmoth.png (256) and clipmoth-48.png.
#include "controls/Look.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    namespace look = clipmoth::controls::look;
    const bool ok = look::programIcon(256).save(out.filePath(QStringLiteral("clipmoth.png"))) &&
                    look::programIcon(48).save(out.filePath(QStringLiteral("clipmoth-48.png")));
    return ok ? 0 : 1;
}
