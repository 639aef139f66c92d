#include "app/App.h"

#include "app/core/Links.h"
#include "app/ui/AboutBox.h"
#include "app/ui/ConvertControls.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowDvd.h"
#include "app/ui/MainWindowPreview.h"
#include "app/ui/QtMessages.h"
#include "app/ui/SourceListView.h"
#include "app/ui/SplashWindow.h"
#include "app/ui/WaitWindow.h"
#include "controls/QtDispatcher.h"
#include "edit/EditSession.h"
#include "edit/OldFilm.h"
#include "edit/ui/EditDialog.h"
#include "media/Transcoder.h"
#include "options/ui/OptionsDialog.h"
#include "options/ui/OptionsPart.h"
#include "sources/DVDImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace clipmoth::app {

App::App(AppOptions options)
    : m_options(std::move(options)),
      m_settings(m_options.userPlaces ? Settings::ForProgram(m_options.programFolder)
                                      : Settings(m_options.programFolder)),
      m_ownMessages(m_options.messages ? nullptr : std::make_unique<ui::QtMessages>()),
      m_messages(m_options.messages ? m_options.messages : m_ownMessages.get()) {}

App::~App() {
    // The windows go before the list and the state they show.
    m_wait.reset();
    m_edit.reset();
    m_editBusy.reset();
    m_optionsPart.reset();
    m_dvd.reset();
    m_preview.reset();
    m_about.reset();
    m_window.reset();
}

bool App::start() {
    const StartupChecks checks =
        m_options.checks ? *m_options.checks : SystemStartupChecks(m_options.programFolder, m_dvdPlugin);
    m_startup = RunStartup(m_settings, checks);
    if (!m_startup.ok()) {
        m_messages->show(kAppTitle, StartupFailureMessage(m_startup.failure), Messages::Kind::Error);
        return false;
    }
    m_run.profileIndex = m_startup.profileIndex;
    // The edit dialog's logic comes first: it needs its texture clip, and the conversion shares
    // its old-film state.
    // Its pictures are decoded on a worker and come back on the interface thread.
    m_editSession = std::make_unique<edit::EditSession>(
        edit::EditContext{
            m_list, &m_run.dvdSourcePath, edit::OldFilm::TexturePathIn(m_options.programFolder), {}},
        controls::QueuedOn(QCoreApplication::instance()));
    if (!m_editSession->openTexture()) {
        m_messages->show(kAppTitle, edit::kTextureMissing, Messages::Kind::Error);
        m_editSession.reset();
        return false;
    }
    // Partial files our jobs left behind when a run of this program or the tool died.
    media::RemoveStaleOutputParts(m_startup.outputDir);
    m_window = std::make_unique<ui::MainWindow>(
        ui::MainWindowContext{m_settings, *m_startup.catalogue, m_list, m_run, m_panel, *m_messages});
    if (m_ownMessages) m_ownMessages->setParent(m_window.get());
    // DVD titles convert from the first chapter that decodes, on the DVD source the batch was
    // started with (the run's settings carry a copy to the runner's helper thread).
    convert::SessionOptions sessionOptions;
    sessionOptions.environment.dvd.locator = [](const sources::TDVDItem& item, const std::string& source,
                                                int fromChapter) {
        return sources::ItemLocatorText(item, source, fromChapter);
    };
    sessionOptions.environment.dvd.decodesFrame = [](const std::string& locator) {
        return sources::ProbeTitle(locator).opened;
    };
    sessionOptions.oldFilmClip = m_editSession->oldFilm().texture();
    m_convert = new ui::ConvertControls(
        ui::ConvertContext{*m_window, m_settings, m_list, *m_startup.catalogue, m_run, m_panel, *m_messages},
        nullptr, std::move(sessionOptions));
    // A batch about to be built closes the profile chooser and the preview (without waiting).
    QObject::connect(m_convert, &ui::ConvertControls::batchStarting, m_window.get(), [w = m_window.get()] {
        w->closeProfileMenu();
        emit w->closePreview();
    });
    m_about = std::make_unique<ui::AboutBox>(m_window.get());
    m_window->setAboutBox(m_about.get());
    // The wait window of the busy state; a missing "Load.gif" is reported and tolerated.
    m_wait = std::make_unique<WaitWindow>(
        QString::fromStdString(m_options.programFolder), [this](const QString& message) {
            m_messages->show(kAppTitle, message.toStdString(), Messages::Kind::Error);
        });
    m_wait->setOwners(m_window.get(), nullptr);
    m_window->busy().showWait = [w = m_wait.get()] { w->show(); };
    m_window->busy().hideWait = [w = m_wait.get()] { w->close(); };
    ui::MainWindow* w = m_window.get();
    m_optionsPart = std::make_unique<options::OptionsPart>(
        m_settings, links::kVersion, w, w->button(QStringLiteral("Option_button")),
        [w] { w->listView()->takeFocus(); }, [w] { w->close(); });
    QObject::connect(w, &ui::MainWindow::firstShown, w, [this] { m_optionsPart->automaticTrigger(); });
    // The completion action lives in the options dialog's hidden list; the menu and the list follow
    // each other.
    options::OptionsDialog& optionsDialog = m_optionsPart->dialog();
    optionsDialog.model().onCompletionAction = [c = m_convert](int index) {
        c->setCompletionAction(static_cast<convert::CompletionAction>(index));
    };
    QObject::connect(m_convert, &ui::ConvertControls::completionActionChosen, &optionsDialog,
                     [&optionsDialog](int index) { optionsDialog.selectCompletionAction(index); });
    m_preview = std::make_unique<ui::MainWindowPreview>(*m_window, m_settings, m_list, m_run, *m_messages);
    m_dvd = std::make_unique<ui::MainWindowDvd>(
        *m_window,
        DvdContext{m_settings, *m_startup.catalogue, m_list, m_run, m_panel, *m_messages, m_dvdPlugin},
        m_options.dvdDrives ? *m_options.dvdDrives : sources::ListDVDDrives());
    // A new audio or subtitle choice re-opens the playing preview with it.
    m_dvd->core().reopenPreview = [p = m_preview.get()] { p->controller().reopen(p->currentItem()); };
    m_dvd->core().choiceChanged = [p = m_preview.get()] { p->controller().refreshItem(p->currentItem()); };
    createEditDialog();
    m_window->arrangeTabOrder();
    return true;
}

void App::createEditDialog() {
    ui::MainWindow* w = m_window.get();
    m_edit = std::make_unique<edit::ui::EditDialog>(*m_editSession);
    m_wait->setOwners(w, m_edit.get());
    m_editBusy = std::make_unique<ui::BusyState>(m_edit.get());
    m_editBusy->showWait = [this] { m_wait->show(); };
    m_editBusy->hideWait = [this] { m_wait->close(); };
    edit::ui::EditDialogHooks hooks;
    hooks.enterBusy = [this] { m_editBusy->enter(); };
    hooks.leaveBusy = [this] { m_editBusy->leave(); };
    hooks.message = [this](const std::string& text) { m_messages->show(kAppTitle, text); };
    m_edit->setHooks(std::move(hooks));
    // Edit_button and the list's "Edit": the window steps aside while the dialog is shown.
    QObject::connect(w, &ui::MainWindow::editRequested, w, [this, w] {
        if (m_list.empty() || w->converting() || m_edit->isVisible()) return;
        emit w->closePreview();
        w->hide();
        m_edit->showModalCentred();
    });
    QObject::connect(m_edit.get(), &QDialog::finished, w, [this, w] {
        m_list.notifyAllChanged();
        w->show();
        emit w->runEnabled();
    });
}

void App::show(const QStringList& files) {
    if (m_options.splash) {
        SplashWindow splash; // centred on the screen, modal, gone when it has faded out
        splash.exec();
    }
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
