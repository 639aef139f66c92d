#pragma once
// The options part as the main program plugs it in: the options dialog behind the main window's
// Option_button (centred, modal), the update check behind its "Check Now" and the main window's
// first show, and the end of the program after an update was handed to the updater.
// Thread: the interface thread.
#include "settings/Settings.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace clipmoth::controls {
class TZebButton;
}

namespace clipmoth::options {

class OptionsDialog;
class UpdateUi;

class OptionsPart {
public:
    // `optionButton` opens the dialog (it is enabled here); `afterClose` runs when the dialog has
    // closed (the main window gives its list the focus back); `endProgram` closes the program.
    OptionsPart(app::Settings& settings, std::string currentVersion, QWidget* mainWindow,
                controls::TZebButton* optionButton, std::function<void()> afterClose,
                std::function<void()> endProgram);
    ~OptionsPart();

    // Option_buttonClick: shows the dialog modally and returns at once; `afterClose` runs when it
    // closes. While it is open, a second call only brings it to the front.
    void showDialog();
    // The main window's first show.
    void automaticTrigger();

    OptionsDialog& dialog() { return *m_dialog; }
    UpdateUi& update() { return *m_update; }

private:
    std::unique_ptr<UpdateUi> m_update;
    std::unique_ptr<OptionsDialog> m_dialog;
    std::function<void()> m_afterClose;
};

} // namespace clipmoth::options
