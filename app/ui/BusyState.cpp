#include "app/ui/BusyState.h"

#include <QApplication>
#include <QLabel>

namespace clipmoth::app::ui {

bool BusyState::exempt(const QWidget* w) {
    if (qobject_cast<const QLabel*>(w) || w->isWindow()) return true;
    const QString& name = w->objectName();
    return name == QLatin1String("MAIN_BACK") || name == QLatin1String("MAIN_DUAN") ||
           name == QLatin1String("PRO_MENU");
}

void BusyState::enter() {
    if (m_active) return;
    m_active = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_remembered.clear();
    for (QWidget* w : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (exempt(w)) continue;
        m_remembered.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    if (showWait) showWait();
}

void BusyState::leave() {
    if (!m_active) return;
    for (auto& [w, enabled] : m_remembered)
        if (w) w->setEnabled(enabled);
    m_remembered.clear();
    if (hideWait) hideWait();
    QApplication::restoreOverrideCursor();
    m_active = false;
}

} // namespace clipmoth::app::ui
