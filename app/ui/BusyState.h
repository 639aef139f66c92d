#pragma once
// The busy state of a window: the hourglass, every control but labels, the background pictures
// and the profile chooser disabled with its former state remembered, and the wait window shown.
// Leaving gives every control its own state back, also when the work failed.
// Thread: the interface thread.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace clipmoth::app::ui {

class BusyState {
public:
    explicit BusyState(QWidget* window) : m_window(window) {}

    // Shows and hides the wait window; empty until the wait window exists.
    std::function<void()> showWait;
    std::function<void()> hideWait;

    void enter();
    void leave();
    bool active() const { return m_active; }

    // Enters on construction and leaves on destruction.
    class Scope {
    public:
        explicit Scope(BusyState& b) : m_b(b) { m_b.enter(); }
        ~Scope() { m_b.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BusyState& m_b;
    };

private:
    static bool exempt(const QWidget* w);

    QWidget* m_window;
    bool m_active = false;
    std::vector<std::pair<QPointer<QWidget>, bool>> m_remembered;
};

} // namespace clipmoth::app::ui
