// Draws the frames of the wait window's animated bar as PNG files (frame00.png, frame01.png, ...)
// at twice the bar's size, on the wait window's card colour, for the build to assemble into
// "Load.gif" with the ffmpeg program. The frames depend only on the look, so the file is the same
// on every build: make_loadgif FOLDER
#include "controls/Look.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

using namespace clipmoth::controls;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_loadgif FOLDER\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "make_loadgif: cannot create %s\n", argv[1]);
        return 1;
    }
    constexpr int kFrames = 30;
    constexpr qreal kRatio = 2;
    for (int i = 0; i < kFrames; ++i) {
        QImage frame((QSizeF(look::kWaitBar.size()) * kRatio).toSize(), QImage::Format_RGB32);
        frame.fill(look::qc(look::colour::kCard));
        frame.setDevicePixelRatio(kRatio);
        {
            QPainter p(&frame);
            p.drawImage(0, 0, look::loadBarFrame(i, kFrames, kRatio));
        }
        const QString path = QStringLiteral("%1/frame%2.png").arg(dir).arg(i, 2, 10, QLatin1Char('0'));
        if (!frame.save(path)) {
            std::fprintf(stderr, "make_loadgif: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
