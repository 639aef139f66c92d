/*
 * Builds the output folder box and its two buttons on the main window and handles their clicks.
 * The stored setting is the starting point of both handlers, while the edit only displays a
 * folder. The constructor leaves the edit empty; its text comes from setFolder, which browse calls
 * before it stores the new choice.
 */
#include "app/ui/OutputFolderBox.h"

#include "app/core/DesktopBus.h"
#include "app/ui/MainLayout.h"
#include "controls/ImageButton.h"
#include "controls/Look.h"
#include "platform/ProgramFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace clipmoth::app::ui {

namespace look = controls::look;

OutputFolderBox::OutputFolderBox(Settings& settings, RunState& run, Messages& messages, QWidget* window)
    : QObject(window), m_settings(settings), m_run(run), m_messages(messages), m_window(window) {
    m_edit = new QLineEdit(window);
    m_edit->setObjectName(QStringLiteral("EDIT1"));
    m_edit->setAccessibleName(tr("Output folder"));
    m_edit->setGeometry(layout::kOutputFolder);
    m_edit->setReadOnly(true);

    const qreal dpr = window->devicePixelRatioF();
    auto* browseButton = new controls::TZebButton(window);
    browseButton->setObjectName(QStringLiteral("ZebButton1"));
    browseButton->setAccessibleName(tr("Choose output folder"));
    browseButton->setToolTip(tr("Choose the folder converted files go to"));
    // The picture is looked up by object name, so the name has to be set first; the same holds for
    // the second button.
    browseButton->setPicture(look::mainButtonStrip(browseButton->objectName(), dpr));
    browseButton->move(layout::kBrowse);
    connect(browseButton, &controls::TZebButton::clicked, this, &OutputFolderBox::browse);

    auto* openButton = new controls::TZebButton(window);
    openButton->setObjectName(QStringLiteral("ZebButton2"));
    openButton->setAccessibleName(tr("Open output folder"));
    openButton->setToolTip(tr("Open the output folder"));
    openButton->setPicture(look::mainButtonStrip(openButton->objectName(), dpr));
    openButton->move(layout::kOpenFolder);
    connect(openButton, &controls::TZebButton::clicked, this, &OutputFolderBox::openFolder);
}

void OutputFolderBox::browse() {
    const QString current = QString::fromStdString(m_settings.outputDir());
    QFileDialog dialog(m_window, tr("Choose the output folder"), current);
    dialog.setObjectName(QStringLiteral("FolderBrowseDlg1"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Hidden folders can be chosen too, while the "." and ".." entries are left out.
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // cleanPath drops a trailing slash except at a root, so the test below leaves exactly one:
    // "/home/Out//" becomes "/home/Out/" and "/" stays "/".
    QString chosen = QDir::cleanPath(dialog.selectedFiles().first());
    if (!chosen.endsWith(QLatin1Char('/'))) chosen += QLatin1Char('/');
    // This has to precede the store, which reads the folder back from the edit.
    setFolder(chosen);
    if (!m_settings.setOutputDir(m_edit->text().toStdString()))
        m_messages.show(kAppTitle, m_settings.lastError(), Messages::Kind::Error);
}

// Tries to show the last output file first and falls back to opening the plain folder when this
// run has no output yet, when the file no longer exists, or when the desktop call reports failure.
// The tests run in that order, so the desktop is asked only about an existing file.
void OutputFolderBox::openFolder() {
    const QString folder = QString::fromStdString(m_settings.outputDir());
    if (!m_run.lastOutputFile.empty() && platform::FileExists(m_run.lastOutputFile) &&
        DesktopBus::standard().showItem(m_run.lastOutputFile))
        return;
    // Failures of the desktop are not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace clipmoth::app::ui
