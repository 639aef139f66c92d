/*
 * Builds two frameless windows out of shared helpers that paint the face, add the close and OK
 * buttons and centre the window. LoadDvdDialog is modal: the caller runs execCentred() and then
 * reads answer(). LoadDvdProgress does not block: the caller opens it with start(), feeds it
 * through setProgress() and listens for cancelRequested(), which either button emits before the
 * window closes.
 */
#include "app/ui/DvdDialogs.h"

#include "controls/ImageButton.h"
#include "controls/ImageControl.h"
#include "controls/Look.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

namespace clipmoth::app::ui {

namespace look = controls::look;

namespace {

constexpr QSize kLoadModeSize{300, 170};
constexpr QSize kProgressSize{320, 120};

// The face of a small borderless window: its title band and body, dragged with the left button.
void addFace(QWidget* w, const QString& title) {
    // The mask and the face take the window's size as it is now, so setFixedSize() has to come
    // first.
    w->setMask(look::roundedShape(w->size()));
    // The face covers the whole window. Siblings created later stack above it, so addFace() must
    // run before the other controls are made.
    auto* face = new controls::TZebImage(w);
    face->setObjectName(QStringLiteral("MAIN_BACK"));
    face->setPictureSource(
        [size = w->size(), title](qreal dpr) { return look::dialogFace(size, title, dpr); });
    face->setGeometry(w->rect());
    QObject::connect(face, &controls::TZebImage::pressed, w, [w](Qt::MouseButton b, QPoint) {
        // The window system carries out the move, which also works on platforms where a program
        // may not place its own windows. The handle is null until the native window exists.
        if (b == Qt::LeftButton && w->windowHandle()) w->windowHandle()->startSystemMove();
    });
}

controls::TZebButton* addCloseButton(QWidget* w) {
    auto* close = new controls::TZebButton(w);
    close->setObjectName(QStringLiteral("sys_max"));
    close->setAccessibleName(QObject::tr("Close"));
    // The picture goes by a different name from the button's own object name.
    close->setPictureSource(
        [](qreal dpr) { return look::mainButtonStrip(QStringLiteral("yyysys_max"), dpr); });
    close->move(w->width() - close->width() - 8, 1);
    return close;
}

controls::TZebButton* addOkButton(QWidget* w, const QString& accessible) {
    auto* ok = new controls::TZebButton(w);
    ok->setObjectName(QStringLiteral("Ok_button"));
    ok->setAccessibleName(accessible);
    ok->setPictureSource([](qreal dpr) {
        return look::buttonStrip({86, 28}, QStringLiteral("OK"), look::Icon::None, look::ButtonStyle::Accent,
                                 dpr);
    });
    // 86 and 28 repeat the size of the strip above and must change with it. In the 300 x 170
    // dialog the button lands at (198, 128), in the 320 x 120 one at (218, 78).
    ok->move(w->width() - 86 - 16, w->height() - 28 - 14);
    return ok;
}

// Left = screen width / 2 - window width / 2, integer halves; the top likewise.
void centre(QWidget* w) {
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the window stays where it is.
    if (!s) return;
    const QRect g = s->geometry();
    // The screen's origin is added so that a second monitor works too. For a 300-wide window on a
    // 1920-wide screen, x is 960 - 150 = 810; if that screen starts at 1920, x is 2730.
    w->move(g.x() + g.width() / 2 - w->width() / 2, g.y() + g.height() / 2 - w->height() / 2);
}

} // namespace

LoadDvdDialog::LoadDvdDialog(bool allTitles, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form_loaddvd"));
    setWindowTitle(tr("Load DVD"));
    setAccessibleName(tr("Load DVD: main movie or all titles"));
    setModal(true);
    setFixedSize(kLoadModeSize);
    addFace(this, tr("Load DVD"));

    // Radio buttons with the same parent exclude each other, so the two need no button group.
    m_main = new QRadioButton(tr("Main Movie"), this);
    m_main->setObjectName(QStringLiteral("RadioButton1"));
    m_main->setAccessibleName(tr("Main movie only"));
    m_main->setGeometry(24, 48, 250, 22);
    m_all = new QRadioButton(tr("All Movies"), this);
    m_all->setObjectName(QStringLiteral("RadioButton2"));
    m_all->setAccessibleName(tr("All titles"));
    m_all->setGeometry(24, 74, 250, 22);
    (allTitles ? m_all : m_main)->setChecked(true);
    m_dontShow = new QCheckBox(tr("Don't Show it Again"), this);
    m_dontShow->setObjectName(QStringLiteral("CheckBox1"));
    m_dontShow->setAccessibleName(tr("Don't show this again"));
    m_dontShow->setGeometry(24, height() - 40, 160, 22);

    connect(addOkButton(this, tr("Load")), &controls::TZebButton::clicked, this, &QDialog::accept);
    connect(addCloseButton(this), &controls::TZebButton::clicked, this, &QDialog::reject);
}

void LoadDvdDialog::keyPressEvent(QKeyEvent* event) {
    // Enter loads with the chosen mode, as the Load button does (it is no push button that a
    // dialog would press on Enter by itself).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    // The base class turns Escape into reject().
    QDialog::keyPressEvent(event);
}

LoadModeAnswer LoadDvdDialog::answer() const {
    // The widgets keep their state after the dialog closes, even when it was rejected, so the
    // caller has to look at the result of execCentred() as well.
    return {m_all->isChecked(), m_dontShow->isChecked()};
}

int LoadDvdDialog::execCentred() {
    centre(this);
    return exec();
}

LoadDvdProgress::LoadDvdProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form_loaddvdprogress"));
    setWindowTitle(tr("Loading DVD"));
    setAccessibleName(tr("Loading the DVD's titles"));
    setFixedSize(kProgressSize);
    addFace(this, tr("Loading DVD"));

    m_label = new QLabel(QStringLiteral("Add:"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(20, 40, width() - 40, 18);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setAccessibleName(tr("Titles added"));
    m_bar->setTextVisible(false);
    m_bar->setGeometry(20, 62, width() - 40, 12);

    auto cancel = [this] {
        // The signal goes out before the window hides. close() does not delete the widget, as no
        // delete-on-close attribute is set here, so start() can show it again.
        emit cancelRequested();
        close();
    };
    connect(addOkButton(this, tr("Stop loading")), &controls::TZebButton::clicked, this, cancel);
    connect(addCloseButton(this), &controls::TZebButton::clicked, this, cancel);
}

void LoadDvdProgress::start(int maximum) {
    // The range comes before the value, because QProgressBar ignores a value outside its range. A
    // maximum of 0 gives Qt's busy indicator instead of a percentage.
    m_bar->setRange(0, maximum);
    m_bar->setValue(0);
    m_label->setText(QStringLiteral("Add:"));
    centre(this);
    show();
    raise();
}

void LoadDvdProgress::setProgress(int position, const QString& text) {
    // A position above the maximum given to start() leaves the bar where it was, while the text
    // still changes.
    m_bar->setValue(position);
    m_label->setText(text);
}

int LoadDvdProgress::position() const {
    // Before the first start() this is -1, Qt's value for a bar that has not been set.
    return m_bar->value();
}

int LoadDvdProgress::maximum() const {
    return m_bar->maximum();
}

QString LoadDvdProgress::text() const {
    return m_label->text();
}

} // namespace clipmoth::app::ui
