#pragma once
// The preview in the main window: the player, the preview controller and the preview panel on
// the window's preview card, following the current item of the source list (a row chosen, an
// import that left items). Other parts close the player through the window's signals (a new
// current item, an import, a deletion, the list emptied); the run-wide player-stopped flag
// follows the player's reports.
// Owned by the composition root; goes before the window.
// Thread: the interface thread.
#include "app/core/Messages.h"
#include "app/core/RunState.h"
#include "settings/Settings.h"
#include "media/Player.h"
#include "preview/PreviewController.h"
#include "sources/DVDItem.h"

#include <QObject>

namespace clipmoth::preview {
class PreviewPanel;
}

namespace clipmoth::app::ui {

class MainWindow;

class MainWindowPreview : public QObject {
    Q_OBJECT
public:
    MainWindowPreview(MainWindow& window, Settings& settings, sources::SourceList& list, RunState& run,
                      Messages& messages);
    ~MainWindowPreview() override;

    media::Player& player() { return m_player; }
    preview::PreviewController& controller() { return m_controller; }
    preview::PreviewPanel* panel() const { return m_panel; }

    // What the preview plays for the list's current item (none: an empty item).
    preview::PreviewItem currentItem() const;

private:
    void followCurrentItem();

    MainWindow& m_window;
    sources::SourceList& m_list;
    RunState& m_run;
    Messages& m_messages;
    preview::SnapshotSettingsOf<Settings> m_snapSettings;
    media::Player m_player;
    preview::PreviewController m_controller;
    preview::PreviewPanel* m_panel = nullptr; // the window's child; deleted first by the destructor
};

} // namespace clipmoth::app::ui
