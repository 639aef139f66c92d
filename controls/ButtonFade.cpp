/*
 * Runs the cross-fade as a small state machine: entering or leaving sets a direction and asks for
 * the timer, and each tick turns the level into a look and moves it on. A fade that turns round
 * keeps its level, so the picture does not jump.
 */
#include "controls/ButtonFade.h"

namespace clipmoth::controls {

BlendTable::BlendTable() {
    for (int i = 0; i < kLevels; ++i)
        for (int j = -255; j <= 255; ++j)
            // >> on a negative int is an arithmetic shift (C++20), so it rounds towards minus infinity.
            m_table[static_cast<size_t>(i) * kDiffs + j + 255] = (i * j) >> 8;
}

void BlendTable::blend(uint8_t* normal, const uint8_t* hover, size_t n, int level) const {
    // Points at the entry for difference 0, so negative differences index backwards within the
    // same level.
    const int* row = m_table.data() + static_cast<size_t>(level) * kDiffs + 255;
    // At level 128, normal 200 and hover 100 give -12800 >> 8 = -50, so 150. The result stays
    // between the two bytes and cannot wrap.
    for (size_t k = 0; k < n; ++k)
        normal[k] = static_cast<uint8_t>(normal[k] + row[hover[k] - normal[k]]);
}

const BlendTable& ButtonFade::table() {
    static const BlendTable t;
    return t;
}

void ButtonFade::enter(bool ani, bool enabled) {
    if (!enabled) return;
    if (ani) {
        m_fadingIn = true;
        m_fadingOut = false;
        m_timer = true;
    } else {
        m_look = Look{false, Hover, 0};
    }
}

void ButtonFade::leave(bool ani, bool enabled) {
    if (!enabled) return;
    if (ani) {
        m_fadingOut = true;
        m_fadingIn = false;
        m_timer = true;
    } else {
        m_look = Look{false, Normal, 0};
    }
}

void ButtonFade::press() {
    stop();
    // A later fade-out then starts from the hover end.
    m_level = 255;
    m_look = Look{false, Pressed, 0};
}

void ButtonFade::release() {
    stop();
    m_look = Look{false, Hover, 0};
}

void ButtonFade::tick() {
    if (!m_timer) return;
    if (m_fadingIn) {
        m_look = Look{true, Normal, m_level};
        m_level += kStep;
    } else if (m_fadingOut) {
        m_look = Look{true, Normal, m_level};
        m_level -= kStep;
    }
    // From level 0 the 26th tick reaches 260 and settles on the plain hover frame.
    if (m_level >= 0 && m_level <= 255) return;
    if (m_fadingIn) {
        m_level = 255;
        m_look = Look{false, Hover, 0};
    } else if (m_fadingOut) {
        m_level = 0;
        m_look = Look{false, Normal, 0};
    }
    stop();
}

void ButtonFade::reset() {
    stop();
    m_level = 0;
    m_look = Look{false, Normal, 0};
}

void ButtonFade::stop() {
    m_timer = false;
    m_fadingIn = false;
    m_fadingOut = false;
}

} // namespace clipmoth::controls
