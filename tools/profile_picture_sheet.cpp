// Writes every profile picture and category icon onto one sheet, to look at them together:
//   profile_picture_sheet OUT.png [RATIO]
#include "profiles/Format.h"
#include "profiles/art/ProfileArt.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [RATIO]\n", argv[0]);
        return 2;
    }
    const qreal dpr = argc > 2 ? std::atof(argv[2]) : 2.0;
    using namespace clipmoth::profiles;
    const auto& names = KnownIconNames();
    const int columns = 12, cellW = 92, cellH = 117;
    // Rounds up so a part-filled last row gets its space: 25 names give 36 / 12 = 3 rows.
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    // The size is in real pixels, but once the ratio is set the painter works in unscaled units.
    // The extra 40 below the grid holds the row of category icons.
    QImage sheet(QSize(columns * cellW + 10, rows * cellH + 40) * dpr, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(QColor(0xffeef1f5));
    QPainter p(&sheet);
    for (size_t i = 0; i < names.size(); ++i) {
        // Remainder and division run before the multiplication: index 14 is column 2, row 1, so x
        // = 189 and y = 122.
        const int x = 5 + static_cast<int>(i) % columns * cellW,
                  y = 5 + static_cast<int>(i) / columns * cellH;
        p.drawImage(QPoint(x, y), art::ProfilePicture(names[i], dpr));
    }
    for (int c = 0; c < kCategoryCount; ++c)
        p.drawImage(QPoint(10 + c * 40, rows * cellH + 15), art::CategoryIcon(c, dpr));
    // The painter must let go of the image before it is saved.
    p.end();
    return sheet.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
