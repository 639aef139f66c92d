/*
 * Disables a window's direct children while holds are taken and gives their states back
 * afterwards. take and give change the counts; apply then compares each child with what the counts
 * now ask, storing or restoring its state in m_remembered. The focus is noted before the first
 * hold disables anything and offered back after each release.
 */
#include "app/ui/BusyState.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace clipmoth::app::ui {

BusyState::~BusyState() {
    // The cursor is overridden once for all nested wait holds, so one restore is enough.
    if (m_wait > 0) QApplication::restoreOverrideCursor();
}

bool BusyState::exempt(const QWidget* w) const {
    if (qobject_cast<const QLabel*>(w) || w->isWindow()) return true;
    const QString& name = w->objectName();
    // The window's own scroll bars keep every control reachable on a small screen.
    return name == QLatin1String("MAIN_BACK") || name == QLatin1String("MAIN_DUAN") ||
           name == QLatin1String("PRO_MENU") || name == QLatin1String("WindowScrollV") ||
           name == QLatin1String("WindowScrollH");
}

bool BusyState::disables(const QWidget* w) const {
    if (m_wait > 0) return true;
    return m_batch > 0 && !m_batchKeeps.contains(w->objectName());
}

void BusyState::setBatchKeeps(QStringList names) {
    m_batchKeeps = std::move(names);
    apply();
}

void BusyState::take(Kind kind) {
    if (holds() == 0) m_focus = m_window->focusWidget();
    // Only the first wait hold sets the cursor and shows the wait window; a nested one goes on to
    // the plain apply below.
    if (kind == Kind::Wait && m_wait++ == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        apply();
        if (showWait) showWait();
        return;
    }
    if (kind == Kind::Batch) ++m_batch;
    apply();
}

void BusyState::give(Kind kind) {
    int& count = kind == Kind::Wait ? m_wait : m_batch;
    if (count == 0) return; // a leave without its enter changes nothing
    --count;
    apply();
    // Must follow apply, since a disabled control cannot take the focus.
    giveFocusBack();
    if (kind == Kind::Wait && m_wait == 0) {
        if (hideWait) hideWait();
        QApplication::restoreOverrideCursor();
    }
}

void BusyState::giveFocusBack() {
    QWidget* now = m_window->focusWidget();
    // An enabled control that has the focus by now keeps it.
    if (m_focus && !(now && now->isEnabled()) && m_focus->isEnabled() && m_focus->isVisible())
        m_focus->setFocus(Qt::OtherFocusReason);
    // Kept while other holds remain: if a batch outlasts a wait, the control may stay disabled
    // until the batch ends.
    if (holds() == 0) m_focus = nullptr;
}

void BusyState::apply() {
    std::erase_if(m_remembered, [](const auto& r) { return r.first.isNull(); });
    for (QWidget* w : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (exempt(w)) continue;
        auto it = std::find_if(m_remembered.begin(), m_remembered.end(),
                               [w](const auto& r) { return r.first == w; });
        const bool off = disables(w);
        if (off && it == m_remembered.end()) {
            // A control that was already disabled is stored as false and so comes back disabled.
            // Later holds find this entry and do not overwrite it.
            m_remembered.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        } else if (!off && it != m_remembered.end()) {
            // Copied out first, since erasing invalidates the entry.
            const bool enabled = it->second;
            m_remembered.erase(it);
            w->setEnabled(enabled);
        }
    }
}

void BusyState::setEnabled(QWidget* control, bool enabled) {
    if (!control) return;
    auto it = std::find_if(m_remembered.begin(), m_remembered.end(),
                           [control](const auto& r) { return r.first == control; });
    if (it != m_remembered.end())
        it->second = enabled;
    else
        control->setEnabled(enabled);
}

bool BusyState::holdsControl(const QWidget* control) const {
    return std::any_of(m_remembered.begin(), m_remembered.end(),
                       [control](const auto& r) { return r.first == control; });
}

} // namespace clipmoth::app::ui
