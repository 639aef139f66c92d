#include "app/ui/WaitWindow.h"

#include "controls/Look.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

namespace clipmoth::app {

namespace look = controls::look;

namespace {

// image_gif: the current frame of the movie, drawn into the bar's box at the screen's ratio; the
// still bar of the look when there is no movie.
class LoadBar : public QWidget {
public:
    LoadBar(QMovie* movie, QWidget* parent) : QWidget(parent), m_movie(movie) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_movie) connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_movie && m_movie->state() != QMovie::NotRunning) {
            p.drawImage(rect(), m_movie->currentImage());
            return;
        }
        p.drawImage(0, 0, look::loadBarFrame(0, 1, devicePixelRatioF()));
    }

private:
    QPointer<QMovie> m_movie;
};

} // namespace

WaitWindow::WaitWindow(const QString& programFolder, const std::function<void(const QString&)>& onLoadError,
                       QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form_wait"));
    setWindowTitle(QStringLiteral("Form_wait"));
    setAccessibleName(tr("Please wait"));
    // A panel to look at, never to type into: the keys stay with the window below where the
    // platform allows it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(look::kWait);
    setMask(look::roundedShape(size()));

    const QString path = programFolder + QStringLiteral("Load.gif");
    auto movie = std::make_unique<QMovie>(path);
    movie->setCacheMode(QMovie::CacheAll);
    if (movie->isValid()) {
        m_movie = std::move(movie);
    } else if (onLoadError) {
        onLoadError(tr("Cannot load the picture \"%1\".").arg(path));
    }
    m_bar = new LoadBar(m_movie.get(), this);
    m_bar->setObjectName(QStringLiteral("image_gif"));
    m_bar->setGeometry(look::kWaitBar);
}

WaitWindow::~WaitWindow() = default;

void WaitWindow::setOwners(QWidget* mainWindow, QWidget* editDialog) {
    m_main = mainWindow;
    m_edit = editDialog;
}

QPoint WaitWindow::centredOver(const QRect& owner, QSize size) {
    return {owner.left() + owner.width() / 2 - size.width() / 2,
            owner.top() + owner.height() / 2 - size.height() / 2};
}

void WaitWindow::paintEvent(QPaintEvent*) {
    // The bar repaints many times a second over this face: draw the face once per ratio.
    if (m_face.isNull() || !qFuzzyCompare(m_face.devicePixelRatio(), devicePixelRatioF()))
        m_face = look::waitFace(devicePixelRatioF());
    QPainter p(this);
    p.drawImage(0, 0, m_face);
}

void WaitWindow::showEvent(QShowEvent* event) {
    if (m_main && m_main->isVisible()) move(centredOver(m_main->frameGeometry(), size()));
    if (m_edit && m_edit->isVisible()) move(centredOver(m_edit->frameGeometry(), size()));
    if (m_movie) m_movie->start();
    // The active window, or the owner when a dialog that just closed left none active.
    QWidget* active = QApplication::activeWindow();
    if (active && active != this)
        m_returnTo = active;
    else
        m_returnTo = m_edit && m_edit->isVisible() ? m_edit : m_main;
    QWidget::showEvent(event);
}

void WaitWindow::hideEvent(QHideEvent* event) {
    if (m_movie) m_movie->stop();
    QWidget::hideEvent(event);
    // Some platforms activate every window they show and activate nothing when it goes: the
    // window that was active before takes the keyboard back.
    const QWidget* active = QApplication::activeWindow();
    if (m_returnTo && m_returnTo->isVisible() && (!active || active == this)) m_returnTo->activateWindow();
    m_returnTo = nullptr;
}

void WaitWindow::closeEvent(QCloseEvent* event) {
    if (m_movie) m_movie->stop();
    QWidget::closeEvent(event);
}

void WaitWindow::mousePressEvent(QMouseEvent* event) {
    // Dragged by its background with any button but the right one.
    if (event->button() != Qt::RightButton && windowHandle()) windowHandle()->startSystemMove();
    event->accept();
}

} // namespace clipmoth::app
