#include "edit/Effects.h"

#include "edit/EffectTable.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace clipmoth::edit {

// ---- the generator ---------------------------------------------------------------------------

namespace {

// The high-resolution counter the generator reseeds from. Old film reseeds before every speckle
// draw (width x height times a frame), so the counter must be cheap to read: the processor's
// time-stamp counter where there is one, else the monotonic clock in nanoseconds.
uint32_t monotonicClock() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<uint32_t>(__rdtsc());
#else
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    return static_cast<uint32_t>(ns);
#endif
}

} // namespace

RandomGenerator::RandomGenerator(SeedClock clock)
    : m_seed(monotonicClock()), m_clock(clock ? clock : monotonicClock), m_ownClock(clock != nullptr) {}

void RandomGenerator::Randomize() {
    m_seed = m_clock();
}

void RandomGenerator::SetSeedClock(SeedClock clock) {
    m_clock = clock ? clock : monotonicClock;
    m_ownClock = clock != nullptr;
}

EffectValues EffectValues::fromItem(const sources::TDVDItem& item) {
    EffectValues v;
    for (const auto& e : EffectSettings())
        v.*e.value = item.effects.*e.itemField;
    return v;
}

// ---- table routines ---------------------------------------------------------------------------

namespace {

using Table = std::array<uint8_t, 256>;

// Every channel value c of every pixel becomes tb[c], tg[c] or tr[c] (blue, green, red byte).
void applyTables(TFastBMP& bmp, const Table& tb, const Table& tg, const Table& tr) {
    for (int y = 0; y < bmp.height; ++y) {
        uint8_t* p = bmp.rows[static_cast<size_t>(y)];
        uint8_t* end = p + 3 * bmp.width;
        for (; p != end; p += 3) {
            p[0] = tb[p[0]];
            p[1] = tg[p[1]];
            p[2] = tr[p[2]];
        }
    }
}

void applyTable(TFastBMP& bmp, const Table& t) {
    for (int y = 0; y < bmp.height; ++y) {
        uint8_t* p = bmp.rows[static_cast<size_t>(y)];
        uint8_t* end = p + 3 * bmp.width;
        for (; p != end; ++p)
            *p = t[*p];
    }
}

} // namespace

namespace {

Table brightnessTable(int a) {
    Table t;
    for (int i = 0; i < 256; ++i) {
        int v = a > 0 ? i + (((255 - i) * a) >> 8) : i - ((i * std::abs(a)) >> 8);
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(v));
    }
    return t;
}

Table contrastTable(int a) {
    Table t;
    for (int i = 0; i < 256; ++i) {
        // Integer division truncates toward zero, as the curve wants for a < 0.
        int q = (std::abs(128 - i) * a) / 256;
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(i <= 126 ? i - q : i + q));
    }
    return t;
}

} // namespace

void FxBrightness(TFastBMP& bmp, int a) {
    applyTable(bmp, brightnessTable(a));
}

void FxContrast(TFastBMP& bmp, int a) {
    applyTable(bmp, contrastTable(a));
}

void FxColorShift(TFastBMP& bmp, int r, int g, int b) {
    Table tr, tg, tb;
    for (int i = 0; i < 256; ++i) {
        tb[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(i + b));
        tg[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(i + g));
        tr[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(i + r));
    }
    applyTables(bmp, tb, tg, tr);
}

namespace {

// Saturation s, each channel first passed through `pre` (identity for FxSaturation itself; the
// chain hands in its composed brightness and contrast tables to save passes over the frame).
void saturationPass(TFastBMP& bmp, int s, const Table& pre) {
    std::array<int, 256> w;
    for (int i = 0; i < 256; ++i)
        w[static_cast<size_t>(i)] = (s * i) >> 8;
    // Indexed by the channel sum B + G + R: the grey level's part of every channel.
    std::array<int, 768> base;
    for (int k = 0; k < 768; ++k) {
        int g = k / 3;
        base[static_cast<size_t>(k)] = g - w[static_cast<size_t>(std::min(g, 255))];
    }
    if (s < 0 || s > 510) {
        for (int y = 0; y < bmp.height; ++y) {
            uint8_t* p = bmp.rows[static_cast<size_t>(y)];
            uint8_t* end = p + 3 * bmp.width;
            for (; p != end; p += 3) {
                const uint8_t b = pre[p[0]], g = pre[p[1]], r = pre[p[2]];
                const int b0 = base[static_cast<size_t>(b + g + r)];
                p[0] = static_cast<uint8_t>(Clamp255(w[b] + b0));
                p[1] = static_cast<uint8_t>(Clamp255(w[g] + b0));
                p[2] = static_cast<uint8_t>(Clamp255(w[r] + b0));
            }
        }
        return;
    }
    // In the usual range w[c] + b0 lies in -253..763: a clamping table replaces the tests, and
    // w is folded into the pre-table so each channel costs one look-up less.
    constexpr int kClipOffset = 256;
    std::array<uint8_t, 1024> clip;
    for (int i = 0; i < 1024; ++i)
        clip[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp255(i - kClipOffset));
    std::array<int, 256> wPre;
    for (int i = 0; i < 256; ++i)
        wPre[static_cast<size_t>(i)] = w[pre[static_cast<size_t>(i)]] + kClipOffset;
    for (int y = 0; y < bmp.height; ++y) {
        uint8_t* p = bmp.rows[static_cast<size_t>(y)];
        uint8_t* end = p + 3 * bmp.width;
        for (; p != end; p += 3) {
            const uint8_t c0 = p[0], c1 = p[1], c2 = p[2];
            const int b0 = base[static_cast<size_t>(pre[c0] + pre[c1] + pre[c2])];
            p[0] = clip[static_cast<size_t>(wPre[c0] + b0)];
            p[1] = clip[static_cast<size_t>(wPre[c1] + b0)];
            p[2] = clip[static_cast<size_t>(wPre[c2] + b0)];
        }
    }
}

Table identityTable() {
    Table t;
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return t;
}

} // namespace

void FxSaturation(TFastBMP& bmp, int s) {
    saturationPass(bmp, s, identityTable());
}

// ---- geometry ---------------------------------------------------------------------------------

void FxFlipVertical(TFastBMP& bmp) {
    if (bmp.empty()) return;
    const size_t n = static_cast<size_t>(3 * bmp.width);
    std::vector<uint8_t> tmp(n);
    for (int y = 0; y <= (bmp.height - 1) / 2; ++y) {
        uint8_t* a = bmp.rows[static_cast<size_t>(y)];
        uint8_t* b = bmp.rows[static_cast<size_t>(bmp.height - 1 - y)];
        if (a == b) continue;
        std::copy(a, a + n, tmp.data());
        std::copy(b, b + n, a);
        std::copy(tmp.data(), tmp.data() + n, b);
    }
}

void FxMirror(TFastBMP& bmp) {
    for (int y = 0; y < bmp.height; ++y) {
        uint8_t* row = bmp.rows[static_cast<size_t>(y)];
        for (int x = 0; x <= (bmp.width - 1) / 2; ++x) {
            uint8_t* a = row + 3 * x;
            uint8_t* b = row + 3 * (bmp.width - 1 - x);
            std::swap(a[0], b[0]);
            std::swap(a[1], b[1]);
            std::swap(a[2], b[2]);
        }
    }
}

void FxMosaic(TFastBMP& bmp, int bw, int bh) {
    if (bw < 1 || bh < 1 || bmp.empty()) return;
    // The sample lies half a block (rounded up) into the block; for a block of 1 that is the
    // next pixel. Samples are read before their block is filled and lie in pixels no block
    // has filled yet.
    const int cx = bw / 2 + bw % 2;
    const int cy = bh / 2 + bh % 2;
    for (int y0 = 0; y0 < bmp.height; y0 += bh) {
        const int sy = std::min(y0 + cy, bmp.height - 1);
        const int rowsInBlock = std::min(bh, bmp.height - y0);
        for (int x0 = 0; x0 < bmp.width; x0 += bw) {
            const int sx = std::min(x0 + cx, bmp.width - 1);
            const int colsInBlock = std::min(bw, bmp.width - x0);
            const uint8_t* s = bmp.pixel(sx, sy);
            const uint8_t b = s[0], g = s[1], r = s[2];
            for (int y = y0; y < y0 + rowsInBlock; ++y) {
                uint8_t* d = bmp.pixel(x0, y);
                for (int x = 0; x < colsInBlock; ++x, d += 3) {
                    d[0] = b;
                    d[1] = g;
                    d[2] = r;
                }
            }
        }
    }
}

// ---- neighbourhood routines -------------------------------------------------------------------

void FxBlurPass(TFastBMP& bmp, int r) {
    const int w = bmp.width, h = bmp.height;
    for (int y = 0; y < h; ++y) {
        uint8_t* top = bmp.rows[static_cast<size_t>(ClampRange(y - r, 0, h - 1))];
        uint8_t* bottom = bmp.rows[static_cast<size_t>(ClampRange(y + r, 0, h - 1))];
        uint8_t* d = bmp.rows[static_cast<size_t>(y)];
        for (int x = 0; x < w; ++x, d += 3) {
            const int xl = 3 * ClampRange(x - r, 0, w - 1);
            const int xr = 3 * ClampRange(x + r, 0, w - 1);
            for (int c = 0; c < 3; ++c)
                d[c] =
                    static_cast<uint8_t>((bottom[xr + c] + top[xr + c] + bottom[xl + c] + top[xl + c]) >> 2);
        }
    }
}

void FxBlur(TFastBMP& bmp, int passes) {
    for (int r = passes; r >= 1; --r)
        FxBlurPass(bmp, r);
}

void FxSharpen(TFastBMP& bmp, int r) {
    const int w = bmp.width, h = bmp.height;
    for (int y = 0; y < h; ++y) {
        const uint8_t* top = bmp.rows[static_cast<size_t>(ClampRange(y - r, 0, h - 1))];
        const uint8_t* bottom = bmp.rows[static_cast<size_t>(ClampRange(y + r, 0, h - 1))];
        uint8_t* mid = bmp.rows[static_cast<size_t>(y)];
        for (int x = 0; x < w; ++x) {
            const int xl = 3 * ClampRange(x - r, 0, w - 1);
            const int xc = 3 * x;
            const int xr = 3 * ClampRange(x + r, 0, w - 1);
            for (int c = 0; c < 3; ++c) {
                const int centre = mid[xc + c];
                const int sum = top[xl + c] + top[xc + c] + top[xr + c] + mid[xl + c] + mid[xr + c] +
                                bottom[xl + c] + bottom[xc + c] + bottom[xr + c];
                // Division truncates toward zero.
                mid[xc + c] = static_cast<uint8_t>(Clamp255((256 * centre - 16 * sum) / 128));
            }
        }
    }
}

void FxEmboss(TFastBMP& bmp) {
    const int w = bmp.width, h = bmp.height;
    if (w < 1 || h < 1) return;
    if (w < 2 || h < 2) {
        // Too small for the row-pointer walk below (it would read column 1 of the bottom row):
        // the neighbour is clamped to the picture. It is always a pixel not yet processed.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = bmp.pixel(x, y);
                const uint8_t* n = bmp.pixel(std::min(x + 1, w - 1), std::min(y + 1, h - 1));
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(((255 - n[c]) + p[c]) >> 1);
            }
        return;
    }
    // The neighbour of the last two rows is column 1 of the bottom row as it was before the pass.
    std::vector<uint8_t> saved(bmp.rows[static_cast<size_t>(h - 1)],
                               bmp.rows[static_cast<size_t>(h - 1)] + 3 * w);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = bmp.rows[static_cast<size_t>(y)];
        if (y < h - 2) {
            const uint8_t* below = bmp.rows[static_cast<size_t>(y + 1)];
            for (int x = 0; x < w; ++x, p += 3) {
                const uint8_t* n = below + 3 * std::min(x + 1, w - 1);
                p[0] = static_cast<uint8_t>(((255 - n[0]) + p[0]) >> 1);
                p[1] = static_cast<uint8_t>(((255 - n[1]) + p[1]) >> 1);
                p[2] = static_cast<uint8_t>(((255 - n[2]) + p[2]) >> 1);
            }
        } else {
            const uint8_t* n = saved.data() + 3;
            for (int x = 0; x < w; ++x, p += 3) {
                p[0] = static_cast<uint8_t>(((255 - n[0]) + p[0]) >> 1);
                p[1] = static_cast<uint8_t>(((255 - n[1]) + p[1]) >> 1);
                p[2] = static_cast<uint8_t>(((255 - n[2]) + p[2]) >> 1);
            }
        }
    }
}

// ---- noise and blend --------------------------------------------------------------------------

void FxNoise(TFastBMP& bmp, int a, RandomGenerator& random) {
    // One draw per pixel, top row first, added to all three channels: colourless noise.
    for (int y = 0; y < bmp.height; ++y) {
        uint8_t* p = bmp.rows[static_cast<size_t>(y)];
        for (int x = 0; x < bmp.width; ++x, p += 3) {
            const int n = random.Random(a) - (a >> 1);
            p[0] = static_cast<uint8_t>(Clamp255(p[0] + n));
            p[1] = static_cast<uint8_t>(Clamp255(p[1] + n));
            p[2] = static_cast<uint8_t>(Clamp255(p[2] + n));
        }
    }
}

void FxMultiplyBlend(TFastBMP& target, TFastBMP& picture, const TFastBMP& texture, int k) {
    if (target.width != picture.width || target.height != picture.height || texture.width != picture.width ||
        texture.height != picture.height)
        return;
    // D[d] = floor(k * d / 256) for d = -255..255; the shift floors negative values too.
    std::array<int, 511> table;
    for (int d = -255; d <= 255; ++d)
        table[static_cast<size_t>(d + 255)] = (k * d) >> 8;
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* t = target.rows[static_cast<size_t>(y)];
        uint8_t* p = picture.rows[static_cast<size_t>(y)];
        const uint8_t* x = texture.rows[static_cast<size_t>(y)];
        for (int i = 0; i < 3 * picture.width; ++i) {
            const int m = (p[i] * x[i]) / 255;
            p[i] = static_cast<uint8_t>(m);
            t[i] = static_cast<uint8_t>(x[i] + table[static_cast<size_t>(m - x[i] + 255)]);
        }
    }
}

// ---- the chain --------------------------------------------------------------------------------

void ApplyEffectChain(TFastBMP& bmp, const EffectValues& v, MirrorSwitches switches,
                      RandomGenerator& random) {
    if (switches.flip) FxFlipVertical(bmp);
    if (switches.mirror) FxMirror(bmp);
    // Brightness and contrast are per-channel tables: composed, they and the saturation step
    // after them take one pass over the frame instead of three, with the same result.
    if (v.brightness || v.contrast) {
        Table t = v.brightness ? brightnessTable(v.brightness) : identityTable();
        if (v.contrast) {
            const Table c = contrastTable(v.contrast);
            for (auto& e : t)
                e = c[e];
        }
        if (v.saturation)
            saturationPass(bmp, v.saturation + 255, t);
        else
            applyTable(bmp, t);
    } else if (v.saturation) {
        FxSaturation(bmp, v.saturation + 255);
    }
    if (v.mosaic) FxMosaic(bmp, v.mosaic, v.mosaic);
    if (v.blur) FxBlur(bmp, v.blur);
    if (v.sharpen) FxSharpen(bmp, v.sharpen);
    if (v.emboss) FxEmboss(bmp);
    if (v.noise) FxNoise(bmp, v.noise, random);
    if (v.oldFilm) FxSaturation(bmp, std::max(0, 255 - 25 * v.oldFilm));
    // The three colour shifts touch one channel each, so one pass does all three.
    if (v.red || v.green || v.blue) FxColorShift(bmp, v.red, v.green, v.blue);
}

} // namespace clipmoth::edit
