#pragma once
// The state of an image button without its widget: which of the strip's four frames shows, and the
// cross-fade between the normal and the hover frame that runs on a 10 ms timer while the mouse
// enters or leaves. The widget forwards its events here, runs its timer while timerRunning() says
// so, calls tick() on every timeout and paints look(). Links nothing but the standard library, so
// the fade is tested without a display.
// Thread: the interface thread of the button that owns it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace clipmoth::controls {

// table[i][j + 255] = (i * j) >> 8 with the sign kept (rounding towards minus infinity), for the
// level i = 0..255 and the colour difference j = -255..255.
class BlendTable {
public:
    static constexpr int kLevels = 256;
    static constexpr int kDiffs = 511;

    BlendTable();
    int at(int level, int diff) const { return m_table[static_cast<size_t>(level) * kDiffs + diff + 255]; }
    // normal[k] += table[level][hover[k] - normal[k]] for every byte; both buffers hold n bytes.
    void blend(uint8_t* normal, const uint8_t* hover, size_t n, int level) const;

private:
    std::array<int, kLevels * kDiffs> m_table;
};

class ButtonFade {
public:
    static constexpr int kTickMs = 10; // the fade timer's interval
    static constexpr int kStep = 10;   // level change per tick
    enum Frame { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    // What the button shows while enabled: one strip frame, or the normal frame blended towards the
    // hover frame at a level 0..255.
    struct Look {
        bool blended = false;
        int frame = Normal; // when not blended
        int level = 0;      // when blended
        bool operator==(const Look&) const = default;
    };

    // The mouse entered or left. With the fade on (ani) and the button enabled the fade starts (or
    // turns round from the level reached); without it an enabled button shows hover or normal at
    // once; a disabled button keeps its look.
    void enter(bool ani, bool enabled);
    void leave(bool ani, bool enabled);
    // Left button: the press stops any fade and shows the pressed frame at full level; the release
    // shows the hover frame.
    void press();
    void release();
    // One timeout of the fade timer: draw the blend at the current level, step it, and at the end
    // of the range settle on the hover or normal frame and stop.
    void tick();
    // Stops any fade and shows the normal frame (used when the button is disabled or hidden).
    void reset();

    bool timerRunning() const { return m_timer; }
    bool fadingIn() const { return m_fadingIn; }
    bool fadingOut() const { return m_fadingOut; }
    int level() const { return m_level; }
    Look look() const { return m_look; }

    static const BlendTable& table();

private:
    void stop();

    int m_level = 0;
    bool m_fadingIn = false;
    bool m_fadingOut = false;
    bool m_timer = false;
    Look m_look;
};

} // namespace clipmoth::controls
