#pragma once
// The profile chooser's pages and their pictures, without any drawing library: each page is a
// tab with a sprite engine that holds one picture per profile. The engine moves the pictures
// (the opening animation and the growth under the mouse) and tells a canvas where to draw them;
// the window supplies the canvas.
// Coordinates are the chooser canvas's pixels; picture positions are page positions, which the
// canvas shifts by the page's scroll offset.
// Thread: the interface thread.
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::profiles {

// A rectangle by its edges; right and bottom lie one past the last pixel.
struct SpriteRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const SpriteRect&) const = default;
};

class TSprite;

// Where the sprites are drawn. A plain sprite stretches its source rectangle into its
// destination; a hovered one is resampled to the destination size.
class SpriteCanvas {
public:
    virtual ~SpriteCanvas() = default;
    virtual void drawStretched(const TSprite& sprite, const SpriteRect& source, const SpriteRect& dest) = 0;
    virtual void drawResampled(const TSprite& sprite, const SpriteRect& dest) = 0;
};

// One picture on a page: its image (named by the profile's icon), where it sits (x, y, w, h),
// where it is drawn now (dest), and the state of its opening animation.
class TSprite {
public:
    TSprite(std::string icon, int x, int y, int w, int h);
    virtual ~TSprite() = default;

    virtual void Draw(SpriteCanvas& canvas) const;
    virtual void Move() {}
    virtual void Kill() {}
    virtual void UpdateHover(int /*px*/, int /*py*/) {}

    const std::string& icon() const { return m_icon; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int w() const { return m_w; }
    int h() const { return m_h; }
    SpriteRect source() const { return {0, 0, m_w, m_h}; }
    SpriteRect place() const { return {m_x, m_y, m_x + m_w, m_y + m_h}; }

    SpriteRect dest;
    bool opening = false;
    int delay = 0; // negative: ticks left before the opening starts
    bool dead = false;
    int tag = 0;
    bool hovered = false;
    std::string caption;

protected:
    std::string m_icon;
    int m_x, m_y, m_w, m_h;
};

// One profile's picture: caption = the profile's name, tag = its profile index.
class TPlayer : public TSprite {
public:
    TPlayer(std::string icon, int x, int y, int w, int h, int profileIndex, std::string name);

    void Move() override;
    void Kill() override { dead = true; }
    // Hovered when the point lies strictly inside the picture.
    void UpdateHover(int px, int py) override;
};

// The sprites of one page, owned, in list order.
class TSpriteEngine {
public:
    void add(std::unique_ptr<TSprite> sprite) { m_sprites.push_back(std::move(sprite)); }
    int count() const { return static_cast<int>(m_sprites.size()); }
    TSprite& at(int i) { return *m_sprites.at(static_cast<size_t>(i)); }
    const TSprite& at(int i) const { return *m_sprites.at(static_cast<size_t>(i)); }

    // Restarts the opening animation: every picture becomes the vertical line through its
    // centre, and picture i waits 2 x i ticks before it starts to widen.
    void Reset();
    // One animation tick: every sprite moves, then the dead ones are disposed of. True when a
    // destination rectangle changed.
    bool Move();
    void UpdateHover(int px, int py);
    void Draw(SpriteCanvas& canvas) const;
    void clear() { m_sprites.clear(); }

    // The first hovered sprite in list order, or -1.
    int hoveredIndex() const;
    // The lowest page y below every picture, 0 for an empty page.
    int contentBottom() const;

private:
    std::vector<std::unique_ptr<TSprite>> m_sprites;
};

// One tab of the chooser with its page.
struct TMYPages {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Selected = false;
    bool Hovered = false;
    std::string Caption;
    TSpriteEngine Engine;

    // Strictly inside the tab.
    bool contains(int px, int py) const { return X < px && px < X + Width && Y < py && py < Y + Height; }
};

// The place of the n-th picture of a page (0-based): eight pictures a row from (16, 40), 95
// apart, rows 120 apart. Rows past the second continue downwards; the page scrolls to them.
struct PicturePlace {
    int x;
    int y;
};
PicturePlace PicturePosition(int n);

} // namespace clipmoth::profiles
