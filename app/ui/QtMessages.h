#pragma once
// The message boxes of the program, shown modally over the active window.
#include "app/core/Messages.h"

class QWidget;

namespace clipmoth::app::ui {

class QtMessages : public Messages {
public:
    explicit QtMessages(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void show(const std::string& caption, const std::string& text, Kind kind = Kind::Information) override;
    void showDetailed(const std::string& caption, const std::string& text, const std::string& detail,
                      Kind kind = Kind::Information) override;
    bool askYesNo(const std::string& caption, const std::string& text) override;

private:
    QWidget* m_parent;
};

} // namespace clipmoth::app::ui
