/*
 * Steps the splash through fade in, hold and fade out by handing over between two timer flags,
 * until closing clears both.
 */
#include "app/core/SplashTiming.h"

namespace clipmoth::app {

void SplashTiming::start() {
    m_timer1 = true;
    m_counter = 0;
    m_fadingOut = false;
}

void SplashTiming::timer1Tick() {
    if (!m_timer1 || m_closed) return;
    // The fade in shows 0, 15 and so on up to 255, which leaves the counter at 270; the next tick
    // lands here, sets it back for the fade out and begins the hold.
    if (m_counter >= 256) {
        m_counter = 255;
        m_timer1 = false;
        m_timer2 = true;
        return;
    }
    m_opacity = m_counter;
    m_counter += m_fadingOut ? -kFadeOutStep : kFadeInStep;
    if (m_counter < 0) closeNow();
}

void SplashTiming::timer2Tick() {
    if (!m_timer2 || m_closed) return;
    m_fadingOut = true;
    m_timer2 = false;
    m_timer1 = true;
}

void SplashTiming::click() {
    if (m_closed) return;
    if (m_timer1 && !m_fadingOut) {
        m_counter = 255;
        m_opacity = 255;
        m_timer1 = false;
        m_timer2 = true;
    } else if (m_timer2) {
        m_fadingOut = true;
        m_timer2 = false;
        m_timer1 = true;
    }
}

void SplashTiming::closeNow() {
    m_timer1 = false;
    m_timer2 = false;
    m_closed = true;
}

} // namespace clipmoth::app
