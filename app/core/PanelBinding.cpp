/*
 * Choices go into the panel's model first; apply() then writes the model into the source list's
 * items, except while m_filling marks a refresh by the program itself.
 */
#include "app/core/PanelBinding.h"

namespace clipmoth::app {

void PanelBinding::load(profiles::TFormat& p, sources::TDVDItem& t) {
    m_filling = true;
    m_model.Load(p, t);
    if (onReloaded) onReloaded();
    m_filling = false;
}

bool PanelBinding::apply() {
    if (m_filling) return true;
    profiles::ApplyPanel(m_model, m_list, false);
    if (onApplied) onApplied();
    return true;
}

bool PanelBinding::changed(const std::string& controlName, int index) {
    if (profiles::PanelList* l = m_model.list(controlName)) l->selectIndex(index);
    return apply();
}

bool PanelBinding::vbrClicked(bool checked) {
    m_model.VBR_CHECK = checked;
    return apply();
}

bool PanelBinding::fitSizeChosen(int64_t bytes) {
    m_model.chooseFitSize(bytes);
    m_filling = true;
    if (onReloaded) onReloaded();
    // Cleared before apply(), which would otherwise return without writing the new limit.
    m_filling = false;
    return apply();
}

void PanelBinding::vbrLevelChanged(int index) {
    m_model.Vbr_value.selectIndex(index);
}

} // namespace clipmoth::app
