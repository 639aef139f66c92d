#pragma once
// The options dialog (TForm_option): CPU priority, conversions at once, the completion sound and
// the automatic update check. A view of OptionsModel: every control writes through the model the
// moment it changes; Cancel and "Default" come back from the model as values to show.
// Thread: the interface thread.
#include "options/OptionsModel.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace clipmoth::controls {
class TZebButton;
}

namespace clipmoth::options {

class UpdateUi;

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // `update` runs "Check Now"; without one the button is disabled.
    OptionsDialog(app::Settings& settings, UpdateUi* update, QWidget* parent = nullptr);

    OptionsModel& model() { return m_model; }

    // Shows the model's values in the controls without storing them again.
    void showValues(const OptionValues& v);

    // The handlers, as the controls call them.
    void grpPriorityClick(int index);
    void ComboBox2Change(int index);
    void Sound_completeClick(bool checked);
    void openfolderbuttonClick();
    void Edit3Change(const QString& text);
    void update_checkClick(bool checked);
    void ComboBox3Change(int index);
    void ComboBox1Change(int index);
    // The main window's completion menu chose an action: the hidden list follows, and its change
    // handler reports the choice back as the user's own pick would.
    void selectCompletionAction(int index);
    void Button_nowClick();
    void RESETALL_BUTTONClick();
    void CANCEL_BUTTONClick();
    void OK_BUTTONClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(); // the face, then each group in its place
    void buildPriorityGroup();
    void buildBatchGroup();
    void buildSoundGroup();
    void buildUpdateGroup();
    void buildCompletionAndButtons(); // the hidden completion list, Default, OK, Cancel
    controls::TZebButton* addButton(const char* name, const QString& caption, const QString& accessible,
                                    QRect place, int style, int icon = 0);

    OptionsModel m_model;
    UpdateUi* m_update;
    bool m_showing = false; // controls being set from the model: their signals store nothing
    QButtonGroup* m_priority = nullptr;
    QComboBox* m_batch = nullptr;
    QCheckBox* m_sound = nullptr;
    QLineEdit* m_soundFile = nullptr;
    controls::TZebButton* m_browse = nullptr;
    QCheckBox* m_autoUpdate = nullptr;
    QComboBox* m_frequency = nullptr;
    QComboBox* m_completion = nullptr;
    controls::TZebButton* m_checkNow = nullptr;
};

} // namespace clipmoth::options
