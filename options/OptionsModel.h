#pragma once
// The options dialog without its window: the values its controls show, written to the settings
// file the moment they change, the snapshot taken each time the dialog is shown (Cancel puts it
// back), and the defaults of "Default".
#include "settings/Settings.h"

#include <functional>
#include <string>

namespace clipmoth::options {

struct OptionValues {
    int completionAction = 2; // the hidden completion-action list: 0 "No Action" .. 5 "Shut Down"
    int priority = 3;         // ThreadMode, 0 "Idle" .. 5 "Highest"
    int batchCount = 0;       // BatchCount, 0 "Auto", 1 to 10
    bool sound = true;        // Sound
    std::string soundFile;    // SoundFile
    bool autoUpdate = true;   // Updata
    int frequency = 1;        // Autoupdata, 0 "Every Day", 1 "Every Week", 2 "Every Month"

    bool operator==(const OptionValues&) const = default;
};

class OptionsModel {
public:
    // Reads the settings, as the dialog's creation fills its controls.
    explicit OptionsModel(app::Settings& settings);

    const OptionValues& values() const { return m_values; }

    // Each stores its value at once (a refused write is not reported: the value stays shown).
    void setCompletionAction(int index);
    void setPriority(int index);
    void setBatchCount(int index);
    void setSound(bool on);
    void setSoundFile(const std::string& path);
    void setAutoUpdate(bool on);
    void setFrequency(int index);

    // The dialog was shown: remember what it shows now.
    void activate() { m_snapshot = m_values; }
    const OptionValues& snapshot() const { return m_snapshot; }
    // Cancel: every value back to the snapshot, each stored again.
    void cancel() { store(m_snapshot); }
    // "Default": completion "No Action", the sound file in the program folder, "Auto", "Normal",
    // sound on, automatic update on, "Every Week"; each stored.
    void restoreDefaults();
    OptionValues defaults() const;

    // Told when the completion action changes (the main window checks its menu item).
    std::function<void(int)> onCompletionAction;

private:
    void store(const OptionValues& v);

    app::Settings& m_settings;
    OptionValues m_values;
    OptionValues m_snapshot;
};

} // namespace clipmoth::options
