/*
 * Animates and places the chooser's pictures. Each sprite keeps a fixed place and a changing dest:
 * Reset collapses dest to a line, each Move tick widens it or applies the hover growth, and Draw
 * hands it to the canvas. UpdateHover only sets a flag, so its effect on the size appears at the
 * next Move.
 */
#include "profiles/Sprites.h"

#include <algorithm>

namespace clipmoth::profiles {

TSprite::TSprite(std::string icon, int x, int y, int w, int h)
    : dest{x, y, x + w, y + h}, m_icon(std::move(icon)), m_x(x), m_y(y), m_w(w), m_h(h) {}

void TSprite::Draw(SpriteCanvas& canvas) const {
    // A picture still waiting to open has zero width and is skipped.
    if (dest.width() <= 0 || dest.height() <= 0 || m_w <= 0 || m_h <= 0) return;
    if (hovered)
        canvas.drawResampled(*this, dest);
    else
        canvas.drawStretched(*this, source(), dest);
}

TPlayer::TPlayer(std::string icon, int x, int y, int w, int h, int profileIndex, std::string name)
    : TSprite(std::move(icon), x, y, w, h) {
    tag = profileIndex;
    caption = std::move(name);
}

void TPlayer::Move() {
    // Each side moves 2 pixels a tick. At width 82 the left edge starts 41 away, passes its goal
    // by 1 on tick 21 and is then snapped into place.
    if (opening && delay == 0) {
        if (dest.left > m_x) dest.left -= 2;
        if (dest.right < m_x + m_w) dest.right += 2;
        if (dest.left <= m_x) {
            opening = false;
            dest.left = m_x;
            dest.right = m_x + m_w;
        }
    }
    if (!opening) {
        const int grow = hovered ? 5 : 0;
        dest = {m_x - grow, m_y - grow, m_x + m_w + grow, m_y + m_h + grow};
    }
    if (delay < 0) ++delay;
}

void TPlayer::UpdateHover(int px, int py) {
    // Tested against the fixed place, not the grown dest, so growing cannot change the result.
    hovered = m_x < px && px < m_x + m_w && m_y < py && py < m_y + m_h;
}

void TSpriteEngine::Reset() {
    for (int i = 0; i < count(); ++i) {
        TSprite& s = at(i);
        const int mid = s.x() + s.w() / 2;
        s.dest = {mid, s.y(), mid, s.y() + s.h()};
        s.opening = true;
        s.delay = -2 * i;
    }
}

bool TSpriteEngine::Move() {
    bool changed = false;
    for (auto& s : m_sprites) {
        const SpriteRect before = s->dest;
        s->Move();
        changed = changed || !(before == s->dest);
    }
    // Removal keeps the order but shifts later indices.
    const auto dead =
        std::remove_if(m_sprites.begin(), m_sprites.end(), [](const auto& s) { return s->dead; });
    changed = changed || dead != m_sprites.end();
    m_sprites.erase(dead, m_sprites.end());
    return changed;
}

void TSpriteEngine::UpdateHover(int px, int py) {
    for (auto& s : m_sprites)
        s->UpdateHover(px, py);
}

void TSpriteEngine::Draw(SpriteCanvas& canvas) const {
    for (const auto& s : m_sprites)
        s->Draw(canvas);
}

int TSpriteEngine::hoveredIndex() const {
    for (int i = 0; i < count(); ++i)
        if (at(i).hovered) return i;
    return -1;
}

int TSpriteEngine::contentBottom() const {
    int bottom = 0;
    // Uses the fixed places, so animation and hover growth never change the page height.
    for (const auto& s : m_sprites)
        bottom = std::max(bottom, s->y() + s->h());
    return bottom;
}

PicturePlace PicturePosition(int n) {
    PicturePlace p{16, 40};
    for (int i = 0; i < n; ++i) {
        // The eighth picture stands at x = 681; the next step gives 776, past 760, so picture 8
        // starts the second row at (16, 160).
        p.x += 95;
        if (p.x > 760) {
            p.x = 16;
            p.y += 120;
        }
    }
    return p;
}

} // namespace clipmoth::profiles
