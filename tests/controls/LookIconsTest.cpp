// The look's icons: every icon draws its own picture, centred in the box it is given, and None
// (or a value past the list) draws nothing.
#include "controls/Look.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace clipmoth::controls::look {
namespace {

void app() {
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

QByteArray digest(const QImage& im) {
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(im.constBits()), im.sizeInBytes()),
        QCryptographicHash::Sha1);
}

// The bounding box of the pixels that are not fully transparent.
QRect drawnBox(const QImage& im) {
    QRect r;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (qAlpha(im.pixel(x, y)) > 0) r |= QRect(x, y, 1, 1);
    return r;
}

TEST(LookIcons, EveryIconHasItsOwnPictureCentredInItsBox) {
    app();
    std::map<QByteArray, int> seen;
    for (int i = static_cast<int>(Icon::None) + 1; i <= static_cast<int>(Icon::MarkOut); ++i) {
        SCOPED_TRACE(i);
        const QImage im = iconPicture(static_cast<Icon>(i), 24, Qt::black, 2);
        ASSERT_EQ(im.size(), QSize(48, 48));
        const QRect drawn = drawnBox(im);
        ASSERT_FALSE(drawn.isEmpty());
        // Drawn across at least a third of the grid one way (the bar of Minimise is flat).
        EXPECT_GE(std::max(drawn.width(), drawn.height()), 16);
        const auto [it, fresh] = seen.emplace(digest(im), i);
        EXPECT_TRUE(fresh) << "same picture as icon " << it->second;

        // In a wide box the icon takes the box's height, centred across it.
        QImage wide(96, 48, QImage::Format_ARGB32_Premultiplied);
        wide.fill(Qt::transparent);
        {
            QPainter p(&wide);
            drawIcon(p, static_cast<Icon>(i), QRectF(0, 0, 96, 48), Qt::black);
        }
        EXPECT_EQ(drawnBox(wide), drawn.translated(24, 0));
    }
}

TEST(LookIcons, NoneAndValuesPastTheListDrawNothing) {
    app();
    for (int i : {static_cast<int>(Icon::None), static_cast<int>(Icon::MarkOut) + 1}) {
        const QImage im = iconPicture(static_cast<Icon>(i), 24, Qt::black, 1);
        EXPECT_TRUE(drawnBox(im).isEmpty()) << i;
    }
}

} // namespace
} // namespace clipmoth::controls::look
