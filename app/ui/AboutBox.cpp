/*
 * Builds a fixed, frameless box whose own controls do the work of a window frame: the background
 * picture moves it, and the button or Escape closes it. The constructor makes the children once;
 * showCentred then places the box and shows it without waiting for it to close.
 */
#include "app/ui/AboutBox.h"

#include "app/core/Links.h"
#include "controls/ImageButton.h"
#include "controls/ImageControl.h"
#include "controls/Look.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace clipmoth::app::ui {

namespace look = controls::look;

AboutBox::AboutBox(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form_about"));
    setWindowTitle(tr("About"));
    setAccessibleName(tr("About Clipmoth"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(look::kAbout);
    setMask(look::roundedShape(size()));
    const qreal dpr = devicePixelRatioF();

    // Created first, so the controls made after it lie on top and get their own clicks.
    auto* face = new controls::TZebImage(this);
    face->setObjectName(QStringLiteral("MAIN_BACK"));
    face->setPicture(look::aboutFace(QString::fromLatin1(links::kVersion), dpr));
    face->setGeometry(rect());
    connect(face, &controls::TZebImage::pressed, this, [this](Qt::MouseButton b, QPoint) {
        // The handle is null until the native window exists; from here the window system carries
        // out the move.
        if (b != Qt::RightButton && windowHandle()) windowHandle()->startSystemMove();
    });

    auto* close = new controls::TZebButton(this);
    close->setObjectName(QStringLiteral("sys_max"));
    close->setAccessibleName(tr("Close"));
    close->setPicture(look::mainButtonStrip(QStringLiteral("yyysys_max"), dpr));
    close->move(width() - close->width() - 12, 1);
    connect(close, &controls::TZebButton::clicked, this, &QWidget::close);

    // Not shown: it only carries the text that version() returns.
    m_version = new QLabel(QString::fromLatin1(links::kVersion), this);
    m_version->setObjectName(QStringLiteral("ver"));
    m_version->hide();

    auto link = [this](const char* name, const char* address, QPoint at, const QString& accessible) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAccessibleName(accessible);
        const QString url = QString::fromLatin1(address);
        // Both values go in with one arg call, so a percent sign in the address is not taken for a
        // placeholder.
        l->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%1</a>")
                       .arg(url.toHtmlEscaped(), look::qc(look::colour::kAccent).name()));
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // With true, Qt would open the address itself and linkActivated would not be emitted.
        l->setOpenExternalLinks(false);
        connect(l, &QLabel::linkActivated, this,
                [](const QString& u) { QDesktopServices::openUrl(QUrl(u)); });
        l->move(at);
        l->resize(width() - at.x() - 16, 18);
    };
    link("HomePage", links::kHomePage, look::kAboutHomeLink, tr("Home page"));
    link("ProductInfo", links::kProductPage, look::kAboutProductLink, tr("Product page"));
}

void AboutBox::showCentred() {
    if (QScreen* s = screen()) {
        // The screen's offset counts: on a screen that starts at x 1920 and is 1920 wide, a box
        // 400 wide goes to 1920 + 960 - 200 = 2680.
        const QRect g = s->geometry();
        move(g.x() + g.width() / 2 - width() / 2, g.y() + g.height() / 2 - height() / 2);
    }
    show();
    raise();
    activateWindow();
}

void AboutBox::keyPressEvent(QKeyEvent* e) {
    // A plain QWidget does not close on Escape as a QDialog does.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace clipmoth::app::ui
