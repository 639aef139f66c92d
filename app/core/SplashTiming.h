#pragma once
// The splash window's fade without the window: the opacity counter, the fade timer (every 30 ms)
// and the hold timer (2000 ms), and what a click does. The window forwards its timers' timeouts
// and the mouse presses and releases on its picture, runs the timers while timer1Running() and
// timer2Running() say so, shows opacity() and closes when closed() turns true.
// Thread: the interface thread.

namespace clipmoth::app {

class SplashTiming {
public:
    static constexpr int kFadeMs = 30;   // Timer1
    static constexpr int kHoldMs = 2000; // Timer2
    static constexpr int kFadeInStep = 15;
    static constexpr int kFadeOutStep = 10;

    // The window was shown: the fade in starts from transparent.
    void start();
    void timer1Tick();
    void timer2Tick();
    // A press or a release of any mouse button on the picture: during the fade in it jumps to full
    // opacity and starts the hold; during the hold it starts the fade out; during the fade out it
    // does nothing.
    void click();
    // The start-up failed: the splash goes away at once.
    void closeNow();

    int opacity() const { return m_opacity; } // 0..255, as the window shows it
    int counter() const { return m_counter; }
    bool fadingOut() const { return m_fadingOut; }
    bool timer1Running() const { return m_timer1; }
    bool timer2Running() const { return m_timer2; }
    bool closed() const { return m_closed; }

private:
    int m_counter = 0;
    int m_opacity = 0; // transparent from creation
    bool m_fadingOut = false;
    bool m_timer1 = false;
    bool m_timer2 = false;
    bool m_closed = false;
};

} // namespace clipmoth::app
