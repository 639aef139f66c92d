// Renders every picture of the look into PNG files, at a chosen device pixel ratio, and a few
// compositions (the main window's face with its buttons and list rows) so the look can be
// checked by eye: look_showcase OUTPUT_FOLDER [RATIO]
#include "controls/Look.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <cstdio>

using namespace clipmoth::controls;

namespace {

// Set in main before the first save(), which adds the slash itself.
QString g_dir;

// A failed write is reported on stderr and the run goes on, so one bad name does not cost the
// other pictures.
void save(const QImage& im, const QString& name) {
    const QString path = g_dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!im.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Frame k of a strip.
QImage frameOf(const QImage& strip, int k) {
    // A strip holds four frames of equal width side by side, so k runs from 0 to 3. The sizes here
    // are device pixels: a button 90 wide at ratio 2 has a strip of 720, a frame width of 180, and
    // its frame 1 starts at x 180.
    const int w = strip.width() / 4;
    QImage f = strip.copy(k * w, 0, w, strip.height());
    // Keeps the frame at its logical size when it is drawn.
    f.setDevicePixelRatio(strip.devicePixelRatio());
    return f;
}

// A row as the source list paints it, with sample texts.
void paintRow(QPainter& p, int y, int number, bool current, bool checked, int percent, bool marks,
              qreal dpr) {
    // All positions are relative to y, the top of the row, so the caller stacks rows by changing y
    // alone. The background goes first, as the rest is painted over it.
    p.drawImage(0, y, look::listRow(current, dpr));
    p.drawImage(16, y + 38, look::checkBox(checked, current, dpr));
    const QColor text = current ? QColor(0, 0, 0) : QColor(80, 80, 80);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(text);
    p.drawText(QRect(86, y + 36, 172, 16), Qt::AlignLeft, QStringLiteral("Source File"));
    p.drawText(QRect(328, y + 36, 172, 16), Qt::AlignLeft, QStringLiteral("Destination File"));
    f.setBold(false);
    p.setFont(f);
    // Uses whatever font and pen the painter has at the time of the call, here the regular 8 point
    // font set just above. The details stand in two columns per file, at 86 and 160 for the source
    // and 328 and 402 for the destination.
    auto line = [&](int x, int yy, const QString& s) {
        p.drawText(QRect(x, y + yy, 200, 16), Qt::AlignLeft, s);
    };
    line(86, 58, QStringLiteral("Size:412.3 MB"));
    line(160, 58, QStringLiteral("Duration:00:12:48"));
    line(86, 75, QStringLiteral("Format:h264"));
    line(160, 75, QStringLiteral("Resolution:1920x1080"));
    line(328, 58, QStringLiteral("Size:96.1 MB"));
    line(402, 58, QStringLiteral("Duration:00:12:48"));
    line(328, 75, QStringLiteral("Format:MP4"));
    line(402, 75, QStringLiteral("Resolution:640x360"));
    // The two marks stand 29 pixels apart. The current row uses pictures 0 and 2, the others 1 and
    // 3.
    int markX = 461;
    if (marks) {
        p.drawImage(markX, y + 2, look::listMark(current ? 0 : 1, dpr));
        markX = 490;
        p.drawImage(markX, y + 2, look::listMark(current ? 2 : 3, dpr));
    }
    // The larger size is for the item number alone and is set back to 8 right after it.
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(QColor(20, 95, 153));
    // Text drawn at a point sits on its baseline, unlike the text in rectangles above, so 12 is
    // added to get from the top of the line down to it.
    p.drawText(QPoint(15, y + 19 + 12), QStringLiteral("Item %1").arg(number));
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(text);
    // With marks the name must end before them: 79 + 371 = 450, left of the first mark at 461.
    // Without marks it may run on to 508.
    p.drawText(QRect(79, y + 10, marks ? 371 : 429, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Output File Name:Holiday in Lisbon 2024.mp4"));
    // An item that has not started gets neither bar nor percentage.
    if (percent > 0) {
        // The full bar is 522 wide, so 64 percent gives 334.08, rounded to 334. The bar picture is
        // stretched to that width.
        const int w = qRound(percent * 5.22);
        p.drawImage(QRect(2, y + 98, w, 14), look::progressBar(percent >= 100, dpr));
        p.drawText(QPoint(278, y + 55 + 12), QStringLiteral("%1%").arg(percent));
    }
    // Painted after the bar, since it lies on top of it. 0 reads as ready, 100 or more as
    // completed, and anything between as converting.
    p.setPen(Qt::white);
    p.drawText(QPoint(220, y + 97 + 12), percent >= 100 ? QStringLiteral("Completed")
                                         : percent > 0  ? QStringLiteral("Converting...")
                                                        : QStringLiteral("Ready"));
}

// Composes a still picture of the main window: the face, one frame of each button, the two boxes
// and then either three sample rows or the empty-list picture. Coordinates are logical pixels, and
// the image's device pixel ratio does the scaling.
QImage mainWindow(bool expanded, bool withItems, qreal dpr) {
    QImage im = look::mainFace(expanded, dpr);
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    struct Place {
        const char* name;
        int x, y, frame;
    };
    // The last number picks the frame of the button's strip. Clear_button, Edit_button and
    // RUN_Button switch to frame 3 when the list has no items, and the button at the bottom left
    // changes its strip with the expanded state.
    const Place places[] = {
        {"yyysys_max", 816, 1, 0},
        {"ZebButton6", 780, 1, 0},
        {"DVD_Button", 9, 31, 0},
        {"select_Button", 136, 31, 0},
        {"ADD_video", 173, 31, 1},
        {"Clear_button", 331, 31, withItems ? 0 : 3},
        {"Edit_button", 474, 31, withItems ? 0 : 3},
        {"Option_button", 583, 31, 0},
        {"ZebButton4", 829, 31, 0},
        {"ZebButton1", 540, 439, 0},
        {"ZebButton2", 573, 439, 0},
        {"ZebButton3", 649, 439, 0},
        {"RUN_Button", 739, 384, withItems ? 0 : 3},
        {expanded ? "ZebButton5.collapse" : "ZebButton5", 8, 492, 0},
    };
    for (const Place& pl : places)
        p.drawImage(pl.x, pl.y, frameOf(look::mainButtonStrip(QString::fromLatin1(pl.name), dpr), pl.frame));
    // The profile bar and the output folder box stand in as the window draws them.
    p.setPen(QColor(0xc3, 0xcd, 0xd8));
    // The half pixel offsets put the one pixel outline on whole pixels at ratio 1, so it stays
    // sharp.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(97.5, 404.5, 621, 20), 4, 4);
    p.drawRoundedRect(QRectF(96.5, 441.5, 438, 20), 4, 4);
    p.setFont(look::uiFont(12));
    p.setPen(QColor(0x1d, 0x27, 0x33));
    p.drawText(QRect(106, 404, 600, 21), Qt::AlignVCenter, QStringLiteral("MP4 - Lumia 920 (1280x768)"));
    p.drawText(QRect(104, 441, 420, 21), Qt::AlignVCenter, QStringLiteral("/home/ana/Videos/Clipmoth"));
    if (withItems) {
        // The clip is set before the translation, so it is in window coordinates while the rows
        // below count from the list's corner. Rows are 118 high; the third starts at 236 and is
        // cut after 40, at the list height of 276.
        p.setClipRect(315, 100, 549, 276);
        p.translate(315, 100);
        paintRow(p, 0, 1, true, true, 64, true, dpr);
        paintRow(p, 118, 2, false, true, 100, false, dpr);
        paintRow(p, 236, 3, false, false, 0, false, dpr);
        // Both the shift and the clip are undone, so later drawing would again use the whole
        // window.
        p.resetTransform();
        p.setClipping(false);
    } else {
        p.drawImage(8, 95, look::emptyList(dpr));
    }
    return im;
}

// A widget that paints a picture under its children, to see standard widgets on the faces.
class Canvas : public QWidget {
public:
    // The widget takes the picture's logical size: 800 device pixels at ratio 2 make it 400 wide.
    // Children can then be placed with the same coordinates as in the picture.
    explicit Canvas(QImage picture) : m_picture(std::move(picture)) {
        setFixedSize((QSizeF(m_picture.size()) / m_picture.devicePixelRatio()).toSize());
    }

protected:
    // Qt paints the children after their parent, so the picture lies beneath them.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

// The expanded window with real combo boxes in the parameter panel and the standard widgets the
// windows use.
QImage expandedWithWidgets(qreal dpr) {
    // The canvas is the parent of the widgets made below and deletes them when the function
    // returns.
    Canvas c(mainWindow(true, true, dpr));
    // Puts a label above a box with a single entry, which is therefore the text shown. The box
    // starts 17 below the label's top.
    auto combo = [&](int x, int y, int w, const QString& label, const QString& value, bool enabled = true) {
        auto* l = new QLabel(label, &c);
        l->setGeometry(x, y, w, 16);
        l->setStyleSheet(QStringLiteral("color: #5d6b7a; font-size: 11px;"));
        auto* cb = new QComboBox(&c);
        cb->addItem(value);
        cb->setGeometry(x, y + 17, w, 23);
        cb->setEnabled(enabled);
    };
    // Columns are 126 + 12 = 138 apart: they start at 16, 154, 292 and so on, and the sixth at
    // 706.
    const int w = 126, gap = 12;
    const char* video[][2] = {{"Resolution:", "1280*720"}, {"Encoder:", "libx264"},
                              {"Bit Rate:", "2000 kbps"},  {"Frame Rate:", "Smart Fit"},
                              {"Aspect Ratio:", "Auto"},   {"Norm:", "Auto"}};
    for (int i = 0; i < 6; ++i)
        combo(16 + i * (w + gap), 540, w, QString::fromLatin1(video[i][0]), QString::fromLatin1(video[i][1]));
    const char* audio[][2] = {{"Channels:", "2 Channels Stereo"},
                              {"Encoder:", "aac"},
                              {"Bit Rate:", "128 kbps"},
                              {"Sample Rate:", "44100 Hz"},
                              {"Volume:", "Keep original"}};
    // The last box, the volume, is disabled, to show that look as well.
    for (int i = 0; i < 5; ++i)
        combo(16 + i * (w + gap), 614, w, QString::fromLatin1(audio[i][0]), QString::fromLatin1(audio[i][1]),
              i != 4);
    // Takes the sixth column, at 706, which the five audio boxes leave free, and y 631, level with
    // those boxes at 614 + 17.
    auto* merge = new QCheckBox(QStringLiteral("Merge into one file"), &c);
    merge->setGeometry(16 + 5 * (w + gap), 631, 150, 22);
    merge->setChecked(true);
    auto* bar = new QProgressBar(&c);
    bar->setGeometry(53, 464, 676, 6);
    bar->setTextVisible(false);
    // Without a range of its own the bar runs from 0 to 100, so this is 40 percent.
    bar->setValue(40);
    auto* status = new QLabel(QStringLiteral("Converting 2 of 3 \u2014 about 1 minute left"), &c);
    status->setGeometry(52, 472, 400, 14);
    status->setStyleSheet(QStringLiteral("color: #5d6b7a; font-size: 11px;"));
    auto* scroll = new QScrollBar(Qt::Vertical, &c);
    scroll->setGeometry(847, 101, 17, 275);
    // Three rows of 118 are 354 high and 276 of them are visible, which leaves 78 to scroll. The
    // page step is the visible height, so the handle gets its proper length.
    scroll->setRange(0, 78);
    scroll->setPageStep(276);
    auto* position = new QSlider(Qt::Horizontal, &c);
    position->setGeometry(14, 276, 288, 16);
    position->setValue(35);
    // The image has the size in device pixels and carries the ratio, so render() fills it at full
    // sharpness. It starts transparent because a new QImage holds undefined pixels.
    QImage im(c.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    im.setDevicePixelRatio(dpr);
    im.fill(Qt::transparent);
    c.render(&im);
    return im;
}

// Shows the standard dialog widgets in their enabled and disabled looks on a dialog face, with a
// context menu laid over them.
QImage menuAndDialogWidgets(qreal dpr) {
    Canvas c(look::dialogFace({420, 220}, QStringLiteral("Option"), dpr));
    auto* edit = new QLineEdit(QStringLiteral("/home/ana/Videos"), &c);
    edit->setGeometry(20, 44, 260, 24);
    auto* off = new QLineEdit(QStringLiteral("disabled"), &c);
    off->setGeometry(20, 76, 260, 24);
    off->setEnabled(false);
    auto* check = new QCheckBox(QStringLiteral("Play a sound when done"), &c);
    check->setGeometry(20, 110, 260, 22);
    check->setChecked(true);
    // Spin boxes as the edit dialog has them: enabled, focused look, disabled.
    auto* crop = new QSpinBox(&c);
    // The range goes before the value: a spin box starts with 0 to 99 and would cut 100 down to
    // 99, and the -40 below up to 0.
    crop->setRange(0, 100000);
    crop->setValue(100);
    crop->setGeometry(20, 140, 90, 24);
    auto* value = new QSpinBox(&c);
    value->setRange(-255, 255);
    value->setValue(-40);
    value->setGeometry(120, 140, 70, 24);
    auto* spinOff = new QSpinBox(&c);
    spinOff->setValue(7);
    spinOff->setGeometry(200, 140, 70, 24);
    spinOff->setEnabled(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), &c);
    ok->setDefault(true);
    ok->setGeometry(230, 176, 84, 28);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &c);
    cancel->setGeometry(322, 176, 84, 28);
    // A menu is a window of its own even with a parent, so rendering the canvas does not draw it.
    // It is rendered separately at the end and painted on top.
    auto* menu = new QMenu(&c);
    menu->addAction(QStringLiteral("Edit"));
    menu->addAction(QStringLiteral("Delete"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"));
    menu->addAction(QStringLiteral("Deselect All"))->setEnabled(false);
    menu->addAction(QStringLiteral("Clear"));
    // Index 1 is "Delete", which shows the highlighted look. Separators count as actions too, so
    // entries after one are shifted by it.
    menu->setActiveAction(menu->actions().at(1));
    // The menu is not shown on screen, so its style and size are brought up to date by hand; the
    // image for it below is made from that size.
    menu->ensurePolished();
    menu->adjustSize();
    QImage im(c.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    im.setDevicePixelRatio(dpr);
    im.fill(Qt::transparent);
    c.render(&im);
    QPainter p(&im);
    QImage m(menu->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    m.setDevicePixelRatio(dpr);
    m.fill(Qt::transparent);
    menu->render(&m);
    p.drawImage(300, 30, m);
    return im;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Applied before the first picture, so that the standard widgets take on the look too.
    look::applyToApplication(app);
    // Counted after QApplication has removed the options it handles itself.
    if (argc < 2) {
        std::fprintf(stderr, "usage: look_showcase OUTPUT_FOLDER [RATIO]\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders as well, and an existing folder is fine.
    QDir().mkpath(g_dir);
    const qreal dpr = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;

    save(mainWindow(false, false, dpr), QStringLiteral("main-empty"));
    save(mainWindow(false, true, dpr), QStringLiteral("main-items"));
    save(mainWindow(true, true, dpr), QStringLiteral("main-expanded"));
    save(expandedWithWidgets(dpr), QStringLiteral("main-widgets"));
    save(menuAndDialogWidgets(dpr), QStringLiteral("dialog-widgets"));
    save(look::mainFace(false, dpr), QStringLiteral("face-collapsed"));
    save(look::mainFace(true, dpr), QStringLiteral("face-expanded"));
    // These strips are saved whole, all four frames in one picture. The list includes
    // cancel_Button, which the window compositions do not place, and both forms of ZebButton5.
    for (const char* name :
         {"yyysys_max", "ZebButton6", "DVD_Button", "select_Button", "ADD_video", "Clear_button",
          "Edit_button", "Option_button", "ZebButton4", "ZebButton1", "ZebButton2", "ZebButton3",
          "RUN_Button", "cancel_Button", "ZebButton5", "ZebButton5.collapse"})
        save(look::mainButtonStrip(QString::fromLatin1(name), dpr),
             QStringLiteral("strip-") + QLatin1String(name));
    save(look::buttonStrip({90, 28}, QStringLiteral("OK"), look::Icon::None, look::ButtonStyle::Accent, dpr),
         QStringLiteral("strip-accent"));
    save(
        look::buttonStrip({90, 28}, QStringLiteral("Cancel"), look::Icon::None, look::ButtonStyle::Flat, dpr),
        QStringLiteral("strip-flat"));
    save(look::listRow(true, dpr), QStringLiteral("list_2"));
    save(look::listRow(false, dpr), QStringLiteral("list_1"));
    // In these names "yes" stands for the second argument, the current row, and the last word for
    // the first, whether the box is checked.
    save(look::checkBox(true, true, dpr), QStringLiteral("check_yes_true"));
    save(look::checkBox(true, false, dpr), QStringLiteral("check_true"));
    save(look::checkBox(false, true, dpr), QStringLiteral("check_yes_false"));
    save(look::checkBox(false, false, dpr), QStringLiteral("check_false"));
    save(look::progressBar(false, dpr), QStringLiteral("Progress_image"));
    save(look::progressBar(true, dpr), QStringLiteral("Progress_ok_image"));
    // Pictures 0 to 3 are the ones paintRow chooses from.
    for (int i = 0; i < 4; ++i)
        save(look::listMark(i, dpr), QStringLiteral("ImageList2-%1").arg(i));
    save(look::emptyList(dpr), QStringLiteral("LOGO_panel"));
    save(look::splash(dpr), QStringLiteral("splash"));
    QImage wait = look::waitFace(dpr);
    {
        // The block ends the painter before the image is saved, since an image should not be in
        // use by a painter at that point.
        QPainter p(&wait);
        p.drawImage(look::kWaitBar.topLeft(), look::loadBarFrame(12, 30, dpr));
    }
    save(wait, QStringLiteral("wait"));
    save(look::aboutFace(QStringLiteral("6.2"), dpr), QStringLiteral("about"));
    save(look::dialogFace({420, 240}, QStringLiteral("Load DVD"), dpr), QStringLiteral("dialog"));
    // A sheet of 10 by 4 cells of 40, so 400 by 160 logical pixels with room for 40 icons.
    QImage icons = QImage((QSizeF(40 * 10, 40 * 4) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    icons.setDevicePixelRatio(dpr);
    icons.fill(Qt::white);
    {
        QPainter p(&icons);
        // Starts at 1, so value 0 is left out, and ends at MarkOut: an icon added after that one
        // needs this limit moved. Each icon is 24 wide with 8 around it. Number 12 lands at x (11
        // % 10) * 40 + 8 = 48 and y (11 / 10) * 40 + 8 = 48, the second cell of the second row.
        for (int i = 1; i <= static_cast<int>(look::Icon::MarkOut); ++i)
            look::drawIcon(p, static_cast<look::Icon>(i),
                           QRectF(((i - 1) % 10) * 40 + 8, ((i - 1) / 10) * 40 + 8, 24, 24),
                           QColor(0x1d, 0x27, 0x33));
    }
    save(icons, QStringLiteral("icons"));
    // Takes a size and no ratio, so this picture is the same for every RATIO given.
    save(look::programIcon(128), QStringLiteral("program-icon"));
    return 0;
}
