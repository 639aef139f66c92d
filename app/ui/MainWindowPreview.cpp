/*
 * Puts the preview panel on the main window and keeps the preview controller's item in step with
 * the source list. The window's signals drive it: a chosen item or a list made ready rebuilds the
 * item from the list and the run state, an emptied list hands over an empty item, and closePreview
 * closes the player. The run state is read at the moment a signal arrives, so the emitter must
 * have written currentLength, and for a DVD dvdSourcePath, beforehand.
 */
#include "app/ui/MainWindowPreview.h"

#include "app/ui/MainLayout.h"
#include "app/ui/MainWindow.h"
#include "common/TextFormat.h"
#include "controls/QtDispatcher.h"
#include "media/DvdLocator.h"
#include "preview/SnapshotFile.h"
#include "preview/ui/PreviewPanel.h"
#include "sources/DVDPlugIn.h"

#include <QCoreApplication>

#include <cmath>

namespace clipmoth::app::ui {

MainWindowPreview::MainWindowPreview(MainWindow& window, Settings& settings, sources::SourceList& list,
                                     RunState& run, Messages& messages)
    : m_window(window), m_list(list), m_run(run), m_messages(messages), m_snapSettings(settings),
      m_player(controls::QueuedOn(this)),
      m_controller(m_player, m_snapSettings, &preview::WriteSnapshotFile) {
    m_panel = new preview::PreviewPanel(m_controller, &window);
    // The panel's Display sits on the window's display place.
    m_panel->move(layout::kDisplay.topLeft() - QPoint(5, 7));
    // A new child widget starts on top of its siblings, so without this the panel would cover the
    // logo shown over an empty list.
    if (QWidget* logo = window.findChild<QWidget*>(QStringLiteral("LOGO_panel"))) m_panel->stackUnder(logo);
    m_panel->show();

    preview::PreviewPanelHooks hooks;
    hooks.enterBusy = [this] { m_window.busy().enter(); };
    hooks.leaveBusy = [this] { m_window.busy().leave(); };
    hooks.message = [this](const std::string& text, const std::string& caption) {
        m_messages.show(caption.empty() ? kAppTitle : caption, text);
    };
    m_panel->setHooks(hooks);
    m_controller.setStoppedObserver([this](bool stopped) { m_run.playerStopped = stopped; });

    connect(&window, &MainWindow::currentItemChosen, this, &MainWindowPreview::followCurrentItem);
    connect(&window, &MainWindow::listMadeReady, this, &MainWindowPreview::followCurrentItem);
    connect(&window, &MainWindow::closePreview, this, [this] { m_controller.closePlayer(); });
    connect(&window, &MainWindow::listEmptied, this, [this] { m_controller.setCurrentItem({}); });
}

MainWindowPreview::~MainWindowPreview() {
    // The panel (the window's child) goes first: it refers to the controller.
    delete m_panel;
    // The controller still exists here: members are destroyed after this body in reverse order of
    // declaration, m_controller before m_player.
    m_player.close(true);
}

// A default item comes back when the list has no current entry, the same value the listEmptied
// handler passes on.
preview::PreviewItem MainWindowPreview::currentItem() const {
    preview::PreviewItem item;
    const sources::TDVDItem* current = const_cast<sources::SourceList&>(m_list).current();
    if (!current) return item;
    item.index = m_list.currentIndex();
    item.dvd = m_list.dvdMode();
    item.lengthUs = m_run.currentLength;
    if (item.dvd) {
        item.lengthText = TimeText(m_run.currentLength);
        item.aspectText = sources::DVDPlugIn::DVDAspectText(current->titleBlock.aspectCode());
        // Every open of a title tries FromChapter 1, 2, ... and plays the first that opens.
        for (int k = 1; k <= std::max(1, current->titleBlock.chapterCount()); ++k) {
            media::DvdLocator loc;
            loc.source = m_run.dvdSourcePath;
            loc.title = current->choice.titleNumber;
            loc.fromChapter = k;
            // The end never falls before the start. With three chapters and toChapter 2 the
            // locators cover 1 to 2, 2 to 2 and 3 to 3; with a chapter count of 0 the loop still
            // runs once.
            loc.toChapter = std::max(k, current->choice.toChapter);
            loc.audioId = current->choice.audioId;
            loc.subtitleId = current->choice.subtitleId;
            loc.audioChannels = current->choice.audioChannels;
            loc.deinterlace = current->choice.deinterlace;
            item.locators.push_back(media::BuildDvdLocator(loc));
        }
    } else {
        // The duration text already held by the item wins; the time is formatted from durationUs
        // only when that text is empty.
        item.lengthText = current->texts.durationText.empty() ? TimeText(current->source.durationUs)
                                                              : current->texts.durationText;
        item.locators = {current->source.sourceName};
    }
    return item;
}

void MainWindowPreview::followCurrentItem() {
    m_controller.setCurrentItem(currentItem());
}

} // namespace clipmoth::app::ui
