#include "options/ui/OptionsPart.h"

#include "controls/ImageButton.h"
#include "options/ui/OptionsDialog.h"
#include "options/ui/UpdateUi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace clipmoth::options {

OptionsPart::OptionsPart(app::Settings& settings, std::string currentVersion, QWidget* mainWindow,
                         controls::TZebButton* optionButton, std::function<void()> afterClose,
                         std::function<void()> endProgram)
    : m_update(
          std::make_unique<UpdateUi>(settings, std::move(currentVersion), mainWindow, std::move(endProgram))),
      m_dialog(std::make_unique<OptionsDialog>(settings, m_update.get(), mainWindow)),
      m_afterClose(std::move(afterClose)) {
    // The dialog is modal without a loop of its own: nothing started inside it (the update check
    // and its boxes) can come back to a second exec() of the same dialog.
    QObject::connect(m_dialog.get(), &QDialog::finished, m_dialog.get(), [this] {
        if (m_afterClose) m_afterClose();
    });
    if (optionButton) {
        optionButton->setEnabled(true);
        QObject::connect(optionButton, &controls::TZebButton::clicked, m_dialog.get(),
                         [this] { showDialog(); });
    }
}

OptionsPart::~OptionsPart() = default;

void OptionsPart::showDialog() {
    if (m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        m_dialog->move(g.x() + g.width() / 2 - m_dialog->width() / 2,
                       g.y() + g.height() / 2 - m_dialog->height() / 2);
    }
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->open();
}

void OptionsPart::automaticTrigger() {
    // After the window's first paint has gone through.
    QTimer::singleShot(0, m_dialog.get(), [this] { m_update->automaticTrigger(); });
}

} // namespace clipmoth::options
