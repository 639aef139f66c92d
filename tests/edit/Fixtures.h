#pragma once
// Small pictures for the effect tests.
#include "edit/FastBMP.h"

#include <array>
#include <functional>
#include <vector>

namespace clipmoth::edit::test {

using Px = std::array<int, 3>;              // blue, green, red
using Grid = std::vector<std::vector<int>>; // rows of grey values (all three channels equal)

inline TFastBMP makeBmp(int w, int h, const std::function<Px(int x, int y)>& colour) {
    TFastBMP bmp = TFastBMP::CreateBlank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Px c = colour(x, y);
            uint8_t* p = bmp.pixel(x, y);
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<uint8_t>(c[static_cast<size_t>(i)]);
        }
    return bmp;
}

inline TFastBMP greyBmp(const Grid& rows) {
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    return makeBmp(w, h, [&](int x, int y) {
        const int v = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        return Px{v, v, v};
    });
}

inline Px at(const TFastBMP& bmp, int x, int y) {
    const uint8_t* p = bmp.pixel(x, y);
    return Px{p[0], p[1], p[2]};
}

// The grey values of a picture; a pixel whose channels differ gives -1.
inline Grid greyOf(const TFastBMP& bmp) {
    Grid g(static_cast<size_t>(bmp.height), std::vector<int>(static_cast<size_t>(bmp.width)));
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            const Px c = at(bmp, x, y);
            g[static_cast<size_t>(y)][static_cast<size_t>(x)] = (c[0] == c[1] && c[1] == c[2]) ? c[0] : -1;
        }
    return g;
}

// Every pixel different: blue and green from the position, red fixed.
inline TFastBMP numbered(int w, int h) {
    return makeBmp(w, h, [](int x, int y) { return Px{16 * y + x, 255 - (16 * y + x), 7}; });
}

inline std::vector<Px> pixels(const TFastBMP& bmp) {
    std::vector<Px> v;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            v.push_back(at(bmp, x, y));
    return v;
}

} // namespace clipmoth::edit::test
