#pragma once
// The output folder box: EDIT1 shows the folder converted files go to; ZebButton1 browses for
// another and stores it at once; ZebButton2 opens the folder, showing the last output file of
// this run selected when there is one.
// Thread: the interface thread.
#include "app/core/Messages.h"
#include "app/core/RunState.h"
#include "settings/Settings.h"

#include <QLineEdit>
#include <QObject>

namespace clipmoth::controls {
class TZebButton;
}

namespace clipmoth::app::ui {

class OutputFolderBox : public QObject {
    Q_OBJECT
public:
    OutputFolderBox(Settings& settings, RunState& run, Messages& messages, QWidget* window);

    QLineEdit* edit() const { return m_edit; }
    QString folder() const { return m_edit->text(); }
    // The box is read-only but live: its text can be read, selected and copied, and the whole
    // path shows in its tooltip.
    void setFolder(const QString& folder) {
        m_edit->setText(folder);
        m_edit->setToolTip(folder);
        m_edit->setCursorPosition(0);
    }

    void browse();     // ZebButton1Click
    void openFolder(); // ZebButton2Click

private:
    Settings& m_settings;
    RunState& m_run;
    Messages& m_messages;
    QWidget* m_window;
    QLineEdit* m_edit;
};

} // namespace clipmoth::app::ui
