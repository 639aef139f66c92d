/*
 * Holds the dialog's values in memory and passes each change straight on to the settings. Cancel
 * and the defaults both go through store, which replays the ordinary setters.
 */
#include "options/OptionsModel.h"

namespace clipmoth::options {

OptionsModel::OptionsModel(app::Settings& settings) : m_settings(settings) {
    m_values.priority = settings.threadMode();
    m_values.batchCount = settings.batchCount();
    m_values.sound = settings.sound();
    m_values.soundFile = settings.soundFile();
    m_values.autoUpdate = settings.updata();
    m_values.frequency = settings.autoUpdata();
    // Gives cancel something valid to restore even before the first activate.
    m_snapshot = m_values;
}

// This value is not written to the settings; it leaves the model only through the callback, which
// also fires when the index is unchanged.
void OptionsModel::setCompletionAction(int index) {
    m_values.completionAction = index;
    if (onCompletionAction) onCompletionAction(index);
}

void OptionsModel::setPriority(int index) {
    m_values.priority = index;
    m_settings.setThreadMode(index);
}

void OptionsModel::setBatchCount(int index) {
    m_values.batchCount = index;
    m_settings.setBatchCount(index);
}

void OptionsModel::setSound(bool on) {
    m_values.sound = on;
    m_settings.setSound(on);
}

void OptionsModel::setSoundFile(const std::string& path) {
    m_values.soundFile = path;
    m_settings.setSoundFile(path);
}

// Mind the names: the switch goes to setUpdata, the interval below to setAutoUpdata.
void OptionsModel::setAutoUpdate(bool on) {
    m_values.autoUpdate = on;
    m_settings.setUpdata(on);
}

void OptionsModel::setFrequency(int index) {
    m_values.frequency = index;
    m_settings.setAutoUpdata(index);
}

// Fields not set here keep OptionValues' initialisers, such as priority 3 and batchCount 0.
OptionValues OptionsModel::defaults() const {
    OptionValues d;
    d.completionAction = 0;
    d.soundFile = m_settings.programFolder() + "Complete.wav";
    return d;
}

void OptionsModel::restoreDefaults() {
    store(defaults());
}

// A new option needs a line here, or cancel and restoreDefaults will leave it unchanged.
void OptionsModel::store(const OptionValues& v) {
    setCompletionAction(v.completionAction);
    setSoundFile(v.soundFile);
    setBatchCount(v.batchCount);
    setPriority(v.priority);
    setSound(v.sound);
    setAutoUpdate(v.autoUpdate);
    setFrequency(v.frequency);
}

} // namespace clipmoth::options
