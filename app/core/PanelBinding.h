#pragma once
// The parameter panel's controller: the lists' model, the run-wide TrackListFilling flag, and
// the change handler that writes the lists into every item of the source list. The panel's
// combo boxes mirror the model and forward the person's choices here.
// Thread: the interface thread.
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/DVDItem.h"

#include <functional>
#include <string>

namespace clipmoth::app {

class PanelBinding {
public:
    explicit PanelBinding(sources::SourceList& list) : m_list(list) {}

    profiles::PanelModel& model() { return m_model; }
    const profiles::PanelModel& model() const { return m_model; }

    // Set while the program itself fills lists; changes then reach no item.
    bool trackListFilling() const { return m_filling; }
    void setTrackListFilling(bool v) { m_filling = v; }

    // Loads the lists from profile p and item t with TrackListFilling set, then clears it and
    // tells the view to show the model again.
    void load(profiles::TFormat& p, sources::TDVDItem& t);

    // A list's selection changed by the person (or the program while filling): selects it in
    // the model and applies the panel. True when RUN_Button is to be enabled (always, as the
    // handler's first step does).
    bool changed(const std::string& controlName, int index);
    // The VBR check box: Vbr_value is shown over the bit-rate list while it is set.
    bool vbrClicked(bool checked);
    // Vbr_value itself applies nothing; the builder reads it.
    void vbrLevelChanged(int index);
    // A size chosen after "Fit to size..." (bytes): the bit-rate list shows "Fit N MB", the view
    // shows the lists again, and the panel is applied, so every item gets the limit.
    bool fitSizeChosen(int64_t bytes);

    // Called after a load so the view shows the model's lists and selections.
    std::function<void()> onReloaded;
    // Called after the panel was written into the items, to repaint the list.
    std::function<void()> onApplied;

private:
    bool apply();

    sources::SourceList& m_list;
    profiles::PanelModel m_model;
    bool m_filling = false;
};

} // namespace clipmoth::app
