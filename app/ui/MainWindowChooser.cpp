// The main window's profile chooser: the bar at its place in the output band, the panel over the
// window, and what a chosen profile changes beyond the items and the panel model.
#include "app/ui/MainLayout.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ParameterPanel.h"
#include "app/ui/SourceListView.h"
#include "convert/OptionBuilder.h"
#include "profiles/ui/ProfileBar.h"
#include "profiles/ui/ProfileMenu.h"

namespace clipmoth::app::ui {

void MainWindow::buildChooser() {
    m_choiceStore = std::make_unique<profiles::SettingsChoiceStore<Settings>>(m_ctx.settings);
    profiles::ProfileChooser::Host host;
    host.showMessage = [this](const std::string& text) { m_ctx.messages.show("Tips", text); };
    host.waitShowing = [this] { return m_busy.active(); };
    host.profileApplied = [this](int p) {
        // New items take the chosen profile; the panel's lists show the profile's choices.
        m_ctx.run.profileIndex = p;
        if (m_ctx.panel.onReloaded) {
            m_ctx.panel.setTrackListFilling(true);
            m_ctx.panel.onReloaded();
            m_ctx.panel.setTrackListFilling(false);
        }
        m_listView->refresh();
    };
    // Today's AV1 profiles need an AV1 encoder in the libraries; without one they are not offered.
    host.offered = [this](int p) {
        const std::string& video = m_ctx.catalogue.at(p).VideoEncoder;
        return (video != "av1" && video != "AV1") || convert::AvailableAv1Encoder() != "av1";
    };
    m_chooser = std::make_unique<profiles::ProfileChooser>(m_ctx.catalogue, *m_choiceStore, m_ctx.list,
                                                           m_ctx.panel.model(), std::move(host));
    m_ctx.run.profileIndex = m_chooser->currentProfile();
    const profiles::ui::ChooserWidgets w = profiles::ui::CreateChooserWidgets(*m_chooser, this);
    m_profileBar = w.bar;
    m_profileMenu = w.menu;
    m_profileBar->move(layout::kProfileBar.topLeft());
    // The window's scroll bars stay over the panel it raises when it opens.
    profiles::ProfileChooser::Host& shown = m_chooser->host();
    shown.panelOpenChanged = [this, before = shown.panelOpenChanged](bool open) {
        if (before) before(open);
        if (m_windowScroll) m_windowScroll->raiseBars();
    };
    // On a window cut to a small screen, the page the keys chose shows its tab.
    connect(m_profileMenu->canvas(), &profiles::ui::MenuCanvas::keyedTo, this, [this](QRect part) {
        scrollIntoView(QRect(m_profileMenu->canvas()->mapTo(this, part.topLeft()), part.size()));
    });
}

// The chooser's widgets call the chooser core, which goes with the members: they go first.
void MainWindow::destroyChooser() {
    delete m_profileMenu;
    delete m_profileBar;
    m_profileMenu = nullptr;
    m_profileBar = nullptr;
}

void MainWindow::closeProfileMenu() {
    if (m_chooser) m_chooser->close();
}

} // namespace clipmoth::app::ui
