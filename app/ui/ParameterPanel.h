#pragma once
// The output parameter panel's controls under the main window's fold: eleven drop-down lists,
// the VBR check box and its level list, mirrored from the PanelBinding's model; a choice the
// person makes goes back to the binding, which writes it into every item.
// Thread: the interface thread.
#include "app/core/PanelBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace clipmoth::app::ui {

class ParameterPanel : public QObject {
    Q_OBJECT
public:
    // Creates the controls as children of window at their places.
    ParameterPanel(PanelBinding& binding, QWidget* window);

    // Shows the model's lists and selections (after a load).
    void reload();
    // Every list, VBR_CHECK and Vbr_value on or off (off while the list is empty).
    void setControlsEnabled(bool on);

    QComboBox* combo(const QString& objectName) const;
    QCheckBox* vbrCheck() const { return m_vbr; }

    // Asked when "Fit to size..." is chosen in the bit-rate list: the size in bytes, or nothing
    // when the person cancels (the list then goes back to its choice). The fit-size dialog by
    // default; tests put an answer here.
    std::function<std::optional<int64_t>()> askFitSize;

signals:
    // A list or the VBR box changed: RUN_Button is enabled.
    void runEnabled();

private:
    void addList(const char* name, const char* label, const char* accessible, int row, int column);
    void fitToSizeChosen();

    PanelBinding& m_binding;
    QWidget* m_window;
    std::map<QString, QComboBox*> m_combos;
    QCheckBox* m_vbr = nullptr;
};

} // namespace clipmoth::app::ui
