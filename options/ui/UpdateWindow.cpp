/*
 * Shows the download of an update's files and, once they are verified, hands them over to be
 * installed. Showing the window starts a short timer that begins the download; UpdateDownload then
 * reports through fileStarted, progress and finished. These reports come from a worker, so each is
 * queued to the interface thread before a widget is touched. The dialog result is the answer to
 * the caller: accepted means handed over, rejected covers cancelling and every failure.
 */
#include "options/ui/UpdateWindow.h"

#include "controls/ImageButton.h"
#include "controls/Look.h"
#include "options/UpdateRules.h"

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <cstdio>

namespace clipmoth::options {
namespace look = controls::look;

// Only builds the face; no download starts here. `messages` and `settings` are kept as references
// and must outlive the window, while the setup and the file list are its own.
UpdateWindow::UpdateWindow(UpdateView& messages, app::Settings& settings, DownloadSetup setup,
                           std::vector<ManifestFile> files, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_messages(messages),
      m_settings(settings), m_setup(std::move(setup)), m_files(std::move(files)) {
    setObjectName(QStringLiteral("Tform_updata"));
    setWindowTitle(QStringLiteral("Update"));
    setAccessibleName(QStringLiteral("Update download"));
    setFixedSize(420, 150);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, look::qc(look::colour::kSurface));
    pal.setColor(QPalette::WindowText, look::qc(look::colour::kText));
    setPalette(pal);
    setFont(look::uiFont(12));
    setStyleSheet(
        QStringLiteral("QProgressBar { background: #ffffff; border: 1px solid #d5dce5; border-radius: 4px; }"
                       "QProgressBar::chunk { background: #1f74c0; border-radius: 3px; }"));

    auto* title = new QLabel(QStringLiteral("Downloading the update"), this);
    title->setFont(look::uiFont(14, QFont::DemiBold));
    title->setGeometry(16, 12, 300, 22);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_count->setAccessibleName(QStringLiteral("File being downloaded"));
    m_count->setGeometry(330, 12, 74, 22);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("lblFile"));
    m_file->setAccessibleName(QStringLiteral("File name"));
    m_file->setStyleSheet(QStringLiteral("color: #5d6b7a;"));
    m_file->setGeometry(16, 38, 300, 18);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setAccessibleName(QStringLiteral("Download progress"));
    m_bar->setTextVisible(false);
    m_bar->setGeometry(16, 60, 388, 14);
    m_percent = new QLabel(QStringLiteral("0 %"), this);
    m_percent->setObjectName(QStringLiteral("lblPercent"));
    m_percent->setAccessibleName(QStringLiteral("Percent downloaded"));
    m_percent->setGeometry(330, 38, 74, 18);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_downloadNow = new controls::TZebButton(this);
    m_downloadNow->setObjectName(QStringLiteral("Button_download"));
    m_downloadNow->setAccessibleName(QStringLiteral("Download Now"));
    m_downloadNow->setPicture(look::buttonStrip({124, 30}, QStringLiteral("Download Now"),
                                                look::Icon::Download, look::ButtonStyle::Accent,
                                                devicePixelRatioF()));
    m_downloadNow->move(174, 104);
    connect(m_downloadNow, &controls::TZebButton::clicked, this, &UpdateWindow::DownloadNowClick);
    auto* cancel = new controls::TZebButton(this);
    cancel->setObjectName(QStringLiteral("Button_cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setPicture(look::buttonStrip({96, 30}, QStringLiteral("Cancel"), look::Icon::None,
                                         look::ButtonStyle::Flat, devicePixelRatioF()));
    cancel->move(308, 104);
    connect(cancel, &controls::TZebButton::clicked, this, &UpdateWindow::CancelClick);
}

UpdateWindow::~UpdateWindow() {
    // Stops the worker before the members it reports into go; queued events die with this object.
    if (m_download) {
        // Cancelling comes first so that join() waits for a worker that has been told to stop, not
        // for the rest of the download.
        m_download->cancel();
        m_download->join();
    }
}

void UpdateWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || m_download) return;
    m_count->setText(QString::fromStdString(ProgressLabel(1, static_cast<int>(m_files.size()))));
    // The half second lets the window appear before work starts. The button can start it sooner,
    // and the timer's call then finds m_download set and does nothing. The timer is bound to this
    // window and dies with it.
    QTimer::singleShot(500, this, &UpdateWindow::DownloadNowClick);
}

void UpdateWindow::DownloadNowClick() {
    // Both the timer and the button arrive here, so one window starts at most one download. A
    // window closed within the first half second is no longer visible, and the late timer call
    // stops here.
    if (m_download || m_cancelled || !isVisible()) return;
    m_cancelled = false;
    m_downloadNow->setEnabled(false);
    m_download = std::make_unique<UpdateDownload>(m_setup, m_files, *this);
    m_download->start();
}

void UpdateWindow::CancelClick() {
    // The question is asked only once a file has begun; before that there is nothing to lose and
    // the window closes at once.
    if (m_download && m_download->currentFileStarted() && !m_messages.askOkCancel(kMsgCancelQuestion)) return;
    // Set before closing, so that a result still waiting in the event queue is ignored by
    // onFinished.
    m_cancelled = true;
    if (m_download) m_download->cancel();
    // The base class is named on purpose: this class's own reject() calls CancelClick, and the two
    // would call each other without end.
    QDialog::reject();
}

void UpdateWindow::reject() {
    CancelClick(); // the window's close box and Escape ask like the Cancel button
}

void UpdateWindow::fileStarted(int index, int count, int64_t length) {
    // The numbers are captured by value, since the lambda runs after this call has returned.
    // `index` counts from 1, as the label shows it, hence the minus one when the file is looked
    // up.
    QMetaObject::invokeMethod(
        this,
        [this, index, count, length] {
            m_count->setText(QString::fromStdString(ProgressLabel(index, count)));
            m_file->setText(
                QString::fromStdString(UrlFileName(m_files.at(static_cast<size_t>(index - 1)).url)));
            // The bar counts in kilobytes so that files past 2 GB still fit its range.
            m_bar->setRange(0, static_cast<int>((length + 1023) / 1024));
            // The range was rounded up to whole kilobytes: 2500 bytes give (2500 + 1023) / 1024 =
            // 3 steps. A length of 0 gives the range 0 to 0, which QProgressBar draws as a busy
            // bar.
            m_bar->setValue(0);
            m_percent->setText(QString::fromStdString(PercentText(0, length)));
        },
        Qt::QueuedConnection);
}

void UpdateWindow::progress(int64_t position, int64_t length) {
    QMetaObject::invokeMethod(
        this,
        [this, position, length] {
            // Rounded the same way as the range, so the last byte lands exactly on the maximum:
            // with 2500 bytes, position 2500 gives step 3 of 3.
            m_bar->setValue(static_cast<int>((position + 1023) / 1024));
            m_percent->setText(QString::fromStdString(PercentText(position, length)));
        },
        Qt::QueuedConnection);
}

void UpdateWindow::finished(DownloadEnd end, const std::string& detail) {
    // The detail goes to the error stream right here; just the kind of end crosses to the
    // interface thread, where the user sees a general message.
    if (!detail.empty()) std::fprintf(stderr, "clipmoth: update: %s\n", detail.c_str());
    QMetaObject::invokeMethod(
        this, [this, end] { onFinished(end); }, Qt::QueuedConnection);
}

void UpdateWindow::onFinished(DownloadEnd end) {
    // CancelClick has already closed the dialog, so neither a message nor a second close may
    // follow.
    if (m_cancelled) return;
    switch (end) {
    case DownloadEnd::Cancelled:
        QDialog::reject();
        return;
    case DownloadEnd::NetworkError:
        m_messages.showTip(kMsgNetwork);
        QDialog::reject();
        return;
    case DownloadEnd::DownloadError:
        m_messages.showTip(kMsgDownloadError);
        QDialog::reject();
        return;
    case DownloadEnd::Verified:
        break;
    }
    m_percent->setText(QStringLiteral("100 %"));
    m_bar->setValue(m_bar->maximum());
    m_messages.showTip(kMsgFinished);
    // Runs after the user has closed the "finished" box. m_download must still exist at this
    // point, as it performs the hand-over itself. If that fails, the user gets the download error
    // message and the dialog is rejected, so the program is not ended.
    Result<void> handed = m_download->handOver(m_settings, TodayText());
    if (!handed) {
        std::fprintf(stderr, "clipmoth: update: %s\n", handed.error().detail.c_str());
        m_messages.showTip(kMsgDownloadError);
        QDialog::reject();
        return;
    }
    accept();
}

} // namespace clipmoth::options
