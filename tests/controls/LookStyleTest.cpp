// The look's spin boxes at the screen ratios people use: each step button shows an arrow that
// points its way, muted where the value cannot step further.
#include "controls/Look.h"

#include <QApplication>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <gtest/gtest.h>

namespace clipmoth::controls {
namespace {

class ProbeSpin : public QSpinBox {
public:
    using QSpinBox::initStyleOption;
};

// The dark pixels of one step button, row by row: how wide each row's dark run is.
struct Arrow {
    std::vector<int> widths; // of the rows that have dark pixels, top to bottom
    int pixels = 0;
    int lightPixels = 0; // drawn but pale (a muted arrow)
};

Arrow arrowIn(const QImage& im, const QRect& r) {
    Arrow a;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int left = -1, right = -1;
        for (int x = r.left(); x <= r.right(); ++x) {
            const int v = qGray(im.pixel(x, y));
            if (v < 110) {
                if (left < 0) left = x;
                right = x;
                ++a.pixels;
            } else if (v < 215) {
                ++a.lightPixels;
            }
        }
        if (left >= 0) a.widths.push_back(right - left + 1);
    }
    return a;
}

class LookSpinBox : public ::testing::TestWithParam<qreal> {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_controls";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        look::applyToApplication(*qApp);
    }
    static void TearDownTestSuite() {
        qApp->setStyleSheet(QString());
        qApp->setStyle(QStringLiteral("Fusion"));
    }

    // The box drawn at the ratio, and its two buttons' places in device pixels.
    static QImage render(ProbeSpin& box, qreal dpr, QRect& up, QRect& down) {
        box.resize(90, 24);
        box.ensurePolished();
        QStyleOptionSpinBox opt;
        box.initStyleOption(&opt);
        auto device = [dpr](const QRect& r) {
            return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toRect();
        };
        up = device(box.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, &box));
        down = device(box.style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxDown, &box));
        QImage im((QSizeF(box.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        im.setDevicePixelRatio(dpr);
        im.fill(Qt::white);
        box.render(&im);
        return im;
    }
};

TEST_P(LookSpinBox, StepButtonsShowArrowsThatPointTheirWay) {
    const qreal dpr = GetParam();
    ProbeSpin box;
    box.setRange(-255, 255);
    box.setValue(10);
    QRect upRect, downRect;
    const QImage im = render(box, dpr, upRect, downRect);
    ASSERT_FALSE(upRect.isEmpty());
    ASSERT_FALSE(downRect.isEmpty());
    const Arrow up = arrowIn(im, upRect);
    const Arrow down = arrowIn(im, downRect);
    // A shape a few pixels across, not a line or a dot.
    const int least = static_cast<int>(6 * dpr * dpr);
    EXPECT_GE(up.pixels, least) << "up at " << dpr;
    EXPECT_GE(down.pixels, least) << "down at " << dpr;
    ASSERT_GE(up.widths.size(), 2u);
    ASSERT_GE(down.widths.size(), 2u);
    // Up narrows to its top; down narrows to its bottom.
    EXPECT_LT(up.widths.front(), up.widths.back()) << "up at " << dpr;
    EXPECT_GT(down.widths.front(), down.widths.back()) << "down at " << dpr;

    // At the bottom of the range the down arrow is muted and the up arrow stays.
    box.setValue(-255);
    const QImage atMin = render(box, dpr, upRect, downRect);
    EXPECT_EQ(arrowIn(atMin, downRect).pixels, 0) << "down at " << dpr;
    EXPECT_GE(arrowIn(atMin, downRect).lightPixels, least / 2) << "down at " << dpr;
    EXPECT_GE(arrowIn(atMin, upRect).pixels, least) << "up at " << dpr;
}

INSTANTIATE_TEST_SUITE_P(Ratios, LookSpinBox, ::testing::Values(1.0, 1.25, 1.5, 2.0));

} // namespace
} // namespace clipmoth::controls
