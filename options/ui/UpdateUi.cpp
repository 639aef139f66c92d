/*
 * Connects the update check to the user: it decides whether a check may start, and carries out
 * what the check asks for through the UpdateView methods. Both checkNow and automaticTrigger end
 * in start(), which passes the manifest address, the kind of check and the parsed program version
 * to UpdateCheck. Boxes and the download window block their caller in an event loop of their own,
 * so other events still arrive while they are open.
 */
#include "options/ui/UpdateUi.h"

#include "controls/QtDispatcher.h"
#include "options/UpdateManifest.h"
#include "options/UpdateRules.h"
#include "options/UpdateSettings.h"
#include "options/Upgrade.h"
#include "options/ui/UpdateWindow.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <cstdlib>
#include <ctime>

namespace clipmoth::options {

UpdateUi::UpdateUi(app::Settings& settings, std::string currentVersion, QWidget* dialogParent,
                   std::function<void()> endProgram)
    : m_settings(settings), m_version(std::move(currentVersion)), m_parent(dialogParent),
      m_endProgram(std::move(endProgram)), m_check(*this, controls::QueuedOn(this)) {
    if (!m_endProgram) m_endProgram = [] { QCoreApplication::quit(); };
}

UpdateUi::~UpdateUi() = default;

void UpdateUi::start(CheckForm form) {
    m_check.start(ManifestUrl(m_settings), form, ParseVersion(m_version));
}

bool UpdateUi::packaged() const {
    // The two strings are joined as they are, with no separator added between them.
    return platform::FileExists(m_settings.programFolder() + kPackagedFile);
}

void UpdateUi::checkNow() {
    if (packaged()) {
        showTip(kMsgPackaged);
        return;
    }
    start(CheckForm::Manual);
}

void UpdateUi::automaticTrigger() {
    // An update the updater refused or could not apply: it started this (previous) version again
    // and left the reason.
    const std::string refused = TakeUpgradeFailure(m_settings.programFolder());
    // Shown before the packaged test, so a reason left behind is reported even when no check
    // follows.
    if (!refused.empty()) showTip(refused);
    if (packaged()) return;
    if (AutomaticTrigger(m_settings, TodayText())) start(CheckForm::Automatic);
}

// Override cursors form a stack, so each call with true needs one with false, or the wait cursor
// stays.
void UpdateUi::setChecking(bool checking) {
    if (checking)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    emit checkingChanged(checking);
}

QWidget* UpdateUi::boxParent() const {
    // Over the options dialog while "Check Now" runs, else over the main window.
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : m_parent;
}

void UpdateUi::showTip(const std::string& text) {
    QMessageBox::information(boxParent(), QStringLiteral("Tips"), QString::fromStdString(text),
                             QMessageBox::Ok);
}

bool UpdateUi::askOkCancel(const std::string& text) {
    return QMessageBox::question(boxParent(), QStringLiteral("Tips"), QString::fromStdString(text),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
}

void UpdateUi::openWebAddress(const std::string& url) {
    if (IsWebAddress(url)) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void UpdateUi::showDownload(const std::vector<ManifestFile>& files) {
    DownloadSetup setup;
    setup.programFolder = m_settings.programFolder();
    // Keeps what follows the last slash: "/opt/tools/player" gives "player".
    setup.programName = QCoreApplication::applicationFilePath().section(QLatin1Char('/'), -1).toStdString();
    setup.publicKey = UpdatePublicKey(m_settings).value_or(std::string());
    setup.releaseUrl = ReleaseUrl(ManifestUrl(m_settings));
    setup.installedVersion = ParseVersion(m_version);
    setup.now = static_cast<int64_t>(std::time(nullptr));
    UpdateWindow window(*this, m_settings, setup, files, boxParent());
    // The window accepts only after the hand-over to the updater succeeded, so a cancelled or
    // failed download leaves the program running.
    if (window.exec() == QDialog::Accepted) m_endProgram();
}

} // namespace clipmoth::options
