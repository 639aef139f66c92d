/*
 * Shows the progress of an uninstall and drives it through a chain of single-shot timers on the
 * interface thread. Starting sets the bar's range, removes the desktop entry and then enters the
 * stepping loop at manifest index 1. Each step waits, removes one entry, moves the bar, waits
 * again and schedules the next index, so control returns to the event loop between entries. Once
 * the index passes the entry count, the completion callback runs.
 */
#include "uninstaller/ui/UninstallWindow.h"

#include "controls/ImageButton.h"
#include "controls/Look.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

namespace clipmoth::uninstaller {
namespace look = controls::look;

namespace {
constexpr int kHeaderHeight = 72;
}

// `removal` is kept by reference and must outlive the window. The child widgets are created with
// this window as parent, which deletes them.
UninstallWindow::UninstallWindow(Removal& removal, std::string programFolder, std::function<void()> done,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_removal(removal), m_done(std::move(done)) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Clipmoth Uninstall"));
    setFixedSize(496, 360);
    setFont(look::uiFont(12));
    setStyleSheet(
        QStringLiteral("QProgressBar { background: #ffffff; border: 1px solid #d5dce5; border-radius: 4px; }"
                       "QProgressBar::chunk { background: #1f74c0; border-radius: 3px; }"));

    auto* title = new QLabel(QStringLiteral("Uninstall Status"), this);
    title->setObjectName(QStringLiteral("Label_title"));
    title->setFont(look::uiFont(18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #e9eef4;"));
    title->setGeometry(24, 14, 380, 26);
    auto* please =
        new QLabel(QStringLiteral("Please wait while Clipmoth is removed from your computer."), this);
    please->setObjectName(QStringLiteral("Label_wait"));
    please->setStyleSheet(QStringLiteral("color: #9fb0c2;"));
    please->setGeometry(24, 42, 400, 20);

    auto* doing = new QLabel(QStringLiteral("Uninstall Clipmoth..."), this);
    doing->setObjectName(QStringLiteral("Label_uninstall"));
    doing->setFont(look::uiFont(13, QFont::DemiBold));
    doing->setGeometry(24, 112, 448, 22);
    // The program folder stands here until the first file entry replaces it.
    m_status = new QLabel(QString::fromStdString(programFolder), this);
    m_status->setObjectName(QStringLiteral("Label_status"));
    m_status->setAccessibleName(QStringLiteral("Entry being removed"));
    m_status->setStyleSheet(QStringLiteral("color: #5d6b7a;"));
    m_status->setGeometry(24, 140, 448, 20);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setAccessibleName(QStringLiteral("Removal progress"));
    m_bar->setTextVisible(false);
    m_bar->setGeometry(24, 168, 448, 16);

    // The button has no action: the removal cannot be stopped halfway.
    auto* cancel = new controls::TZebButton(this);
    cancel->setObjectName(QStringLiteral("Button_cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setPicture(look::buttonStrip({96, 30}, QStringLiteral("Cancel"), look::Icon::None,
                                         look::ButtonStyle::Flat, devicePixelRatioF()));
    cancel->move(376, 314);
    cancel->setEnabled(false);
}

void UninstallWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), look::qc(look::colour::kSurface));
    p.fillRect(QRect(0, 0, width(), kHeaderHeight), look::qc(look::colour::kHeader));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    // The icon is rendered in device pixels and then tagged with the ratio, so it stays sharp yet
    // covers 48 logical units: at a ratio of 1.5 it is 72 pixels wide. Its left edge is 496 - 24 -
    // 48 = 424.
    QImage icon = look::programIcon(qRound(48 * dpr));
    icon.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(width() - 24 - 48, (kHeaderHeight - 48) / 2.0), icon);
    p.setPen(look::qc(look::colour::kCardLine));
    p.drawLine(0, 296, width(), 296);
}

int UninstallWindow::position() const {
    return m_bar->value();
}

void UninstallWindow::startRemoval() {
    // A range of 0 to 0 would turn the bar into a busy indicator, so a manifest holding only its
    // header still gets a maximum of 1.
    m_bar->setRange(0, std::max(1, m_removal.count()));
    m_bar->setValue(0);
    QTimer::singleShot(200, this, [this] {
        m_removal.removeDesktopEntry();
        // Index 0 is the manifest's header, so the entries start at 1.
        step(1);
    });
}

void UninstallWindow::step(int index) {
    // With 3 entries, step(4) ends the chain. The callback comes last because it may close the
    // window.
    if (index > m_removal.count()) {
        m_bar->setValue(m_bar->maximum());
        if (m_done) m_done();
        return;
    }
    const Entry e = m_removal.entry(index);
    // The lambda takes copies of the index and entry, since this call has returned by the time it
    // fires. Using `this` as context drops the pending timer if the window is destroyed.
    QTimer::singleShot(WaitBefore(e.kind), this, [this, index, e] {
        if (e.kind == Entry::Kind::File) m_status->setText(QString::fromStdString(e.path));
        // The result is ignored: a skipped entry advances the bar just like a removed one.
        m_removal.remove(index);
        m_bar->setValue(index);
        QTimer::singleShot(WaitAfter(e.kind), this, [this, index] { step(index + 1); });
    });
}

} // namespace clipmoth::uninstaller
