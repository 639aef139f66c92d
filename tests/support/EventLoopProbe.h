#pragma once
// How long the interface thread stops answering: a timer ticks every few milliseconds on the
// thread that creates the probe and keeps the longest gap between two ticks (and between the last
// tick and now). A window test runs a slow operation on the event loop (WaitFor) with a probe
// alive and asserts the longest gap stays under what a person notices.
//
// Thread: the interface thread; the probe measures the loop of the thread it lives on.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace clipmoth::test {

class EventLoopProbe {
public:
    // The longest gap a test allows while a slow operation runs, in milliseconds.
    static constexpr qint64 kLimitMs = 50;

    explicit EventLoopProbe(int tickMs = 5) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }

    // The longest time in milliseconds the loop went without running the probe's timer since
    // construction or reset(), counting the time since its last tick.
    qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed() - m_last); }
    void reset() {
        m_longest = 0;
        m_last = m_clock.elapsed();
    }

private:
    void tick() {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace clipmoth::test
