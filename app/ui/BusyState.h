#pragma once
// The one busy state of a window. Two kinds of hold share one count each and one list of
// remembered enabled states:
// - a wait hold (import, DVD load, preview open, building or cancelling a batch): the hourglass,
//   every control but labels, the background pictures and the profile chooser disabled, and the
//   wait window shown;
// - a batch hold (jobs running): every control but those a running batch keeps (convert and
//   cancel, the list, the window buttons, the batch line) disabled; no hourglass, no wait window.
// Holds nest and overlap in any order. A control's state before the first hold that disabled it
// is what it gets back when the last hold that disables it is released; while it is held, a
// change asked through setEnabled is remembered and applied then. Hold releases on destruction,
// so every path that takes one gives it back.
// Thread: the interface thread.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace clipmoth::app::ui {

class BusyState {
public:
    enum class Kind { Wait, Batch };

    // Controls a batch hold leaves alone, by object name.
    BusyState(QWidget* window, QStringList batchKeeps = {})
        : m_window(window), m_batchKeeps(std::move(batchKeeps)) {}
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;
    ~BusyState();

    // Shows and hides the wait window; empty until the wait window exists.
    std::function<void()> showWait;
    std::function<void()> hideWait;

    // A counted wait hold, for callers that pair the calls themselves.
    void enter() { take(Kind::Wait); }
    void leave() { give(Kind::Wait); }
    // True while a wait hold is taken.
    bool active() const { return m_wait > 0; }
    bool batchHeld() const { return m_batch > 0; }
    int holds() const { return m_wait + m_batch; }
    void setBatchKeeps(QStringList names);

    // Enables or disables a control now, or, while a hold keeps it disabled, when the hold ends.
    void setEnabled(QWidget* control, bool enabled);
    // True while a hold keeps the control disabled.
    bool holdsControl(const QWidget* control) const;

    class Hold {
    public:
        Hold() = default;
        Hold(BusyState& b, Kind k) : m_b(&b), m_kind(k) { b.take(k); }
        Hold(Hold&& o) noexcept : m_b(std::exchange(o.m_b, nullptr)), m_kind(o.m_kind) {}
        Hold& operator=(Hold&& o) noexcept {
            if (this != &o) {
                release();
                m_b = std::exchange(o.m_b, nullptr);
                m_kind = o.m_kind;
            }
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        void release() {
            if (m_b) std::exchange(m_b, nullptr)->give(m_kind);
        }
        bool held() const { return m_b != nullptr; }

    private:
        BusyState* m_b = nullptr;
        Kind m_kind = Kind::Wait;
    };
    Hold hold(Kind kind) { return Hold(*this, kind); }

    // A wait hold for one scope.
    class Scope {
    public:
        explicit Scope(BusyState& b) : m_hold(b, Kind::Wait) {}

    private:
        Hold m_hold;
    };

private:
    void take(Kind kind);
    void give(Kind kind);
    void apply();
    void giveFocusBack();
    bool exempt(const QWidget* w) const;
    bool disables(const QWidget* w) const;

    QWidget* m_window;
    QStringList m_batchKeeps;
    int m_wait = 0;
    int m_batch = 0;
    // The one list: each control a hold disabled, with the state it gets back.
    std::vector<std::pair<QPointer<QWidget>, bool>> m_remembered;
    // The control that had the keyboard when the holds began: disabling it drops the focus, and
    // the window would otherwise come back from a hold with no control taking keys.
    QPointer<QWidget> m_focus;
};

} // namespace clipmoth::app::ui
