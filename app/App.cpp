#include "app/App.h"

#include "app/ui/AboutBox.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace clipmoth::app {

App::App(AppOptions options)
    : m_options(std::move(options)), m_settings(m_options.programFolder),
      m_ownMessages(m_options.messages ? nullptr : std::make_unique<ui::QtMessages>()),
      m_messages(m_options.messages ? m_options.messages : m_ownMessages.get()) {}

App::~App() {
    // The windows go before the list and the state they show.
    m_about.reset();
    m_window.reset();
}

bool App::start() {
    const StartupChecks checks =
        m_options.checks ? *m_options.checks : SystemStartupChecks(m_options.programFolder);
    m_startup = RunStartup(m_settings, checks);
    if (!m_startup.ok()) {
        m_messages->show(kAppTitle, StartupFailureMessage(m_startup.failure), Messages::Kind::Error);
        return false;
    }
    m_run.profileIndex = m_startup.profileIndex;
    m_window = std::make_unique<ui::MainWindow>(
        ui::MainWindowContext{m_settings, *m_startup.catalogue, m_list, m_run, m_panel, *m_messages});
    m_window->outputFolder();
    if (m_ownMessages) m_ownMessages->setParent(m_window.get());
    m_about = std::make_unique<ui::AboutBox>(m_window.get());
    m_window->setAboutBox(m_about.get());
    return true;
}

void App::show(const QStringList& files) {
    m_window->show();
    if (!files.isEmpty())
        QTimer::singleShot(0, m_window.get(), [w = m_window.get(), files] { w->addFiles(files); });
}

void App::handOver(const QStringList& files) {
    m_window->bringToFront();
    if (!files.isEmpty()) m_window->addFiles(files);
}

QStringList CommandLineFiles(const QStringList& arguments) {
    QStringList files;
    for (const QString& a : arguments) {
        if (a.isEmpty()) continue;
        files << QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    }
    return files;
}

} // namespace clipmoth::app
