/*
 * Builds the program's modal message boxes on the stack and blocks in exec() until the user
 * answers. The plain message is the detailed one with an empty detail. The texts pass through
 * boxText(), and parentFor() picks the owner at the time of the call.
 */
#include "app/ui/QtMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace clipmoth::app::ui {

namespace {
QWidget* parentFor(QWidget* preferred) {
    // An open modal dialog comes first, so the box stacks above it; a hidden parent is passed over
    // for none.
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    return preferred && preferred->isVisible() ? preferred : nullptr;
}
// "\r" separates the lines of some of the program's texts.
QString boxText(const std::string& text) {
    QString t = QString::fromStdString(text);
    // The pair goes first: otherwise "a\r\nb" would become "a\n\nb", with a blank line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}
} // namespace

void QtMessages::show(const std::string& caption, const std::string& text, Kind kind) {
    showDetailed(caption, text, {}, kind);
}

void QtMessages::showDetailed(const std::string& caption, const std::string& text, const std::string& detail,
                              Kind kind) {
    const QMessageBox::Icon icon = kind == Kind::Error     ? QMessageBox::Critical
                                   : kind == Kind::Warning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
    QMessageBox box(icon, QString::fromStdString(caption), boxText(text), QMessageBox::Ok,
                    parentFor(m_parent));
    if (!detail.empty()) box.setDetailedText(QString::fromStdString(detail));
    box.exec();
}

bool QtMessages::askYesNo(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), boxText(text),
                    QMessageBox::Yes | QMessageBox::No, parentFor(m_parent));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape counts as No, the box's only rejecting button, and gives false.
    return box.exec() == QMessageBox::Yes;
}

} // namespace clipmoth::app::ui
