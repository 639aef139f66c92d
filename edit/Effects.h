#pragma once
// The effect engine: integer pixel routines that work in place on a TFastBMP, the fixed chain
// that applies them according to an item's effect settings, and the random generator the noise
// and old-film effects draw from.
//
// Threads: every routine is reentrant; those that draw random numbers (FxNoise, the chain, the
// old-film pass) take the generator they draw from. A generator has no lock of its own: its
// owner uses it from one thread at a time: the old-film state that carries one belongs to the
// preview or to one conversion job.
#include "edit/FastBMP.h"
#include "sources/DVDItem.h"

#include <cstdint>

namespace clipmoth::edit {

inline int Clamp255(int v) {
    return v > 255 ? 255 : (v < 0 ? 0 : v);
}
// The upper bound is tested first.
inline int ClampRange(int v, int lo, int hi) {
    return v > hi ? hi : (v < lo ? lo : v);
}

// A clock for reseeding: the low 32 bits of a high-resolution counter.
using SeedClock = uint32_t (*)();

// The effects' generator: a 32-bit state s; Random(n) sets s = s * 134775813 + 1 (mod 2^32) and
// returns the high 32 bits of the 64-bit product s * n, so 0..n-1 for n >= 1. Seeded from the
// counter when made.
class RandomGenerator {
public:
    // clock: what Randomize reads (tests make old film repeatable with a counting clock); null:
    // the processor's time-stamp counter (the monotonic clock where there is none).
    explicit RandomGenerator(SeedClock clock = nullptr);

    int Random(int n) {
        m_seed = m_seed * 134775813u + 1u;
        return static_cast<int>((static_cast<uint64_t>(m_seed) * static_cast<uint32_t>(n)) >> 32);
    }
    uint32_t RandSeed() const { return m_seed; }
    void SetRandSeed(uint32_t seed) { m_seed = seed; }
    // Reseeds from the clock.
    void Randomize();
    void SetSeedClock(SeedClock clock);
    // Whether Randomize reads a clock given by the owner (every reading counts, e.g. for
    // repeatable runs) rather than the processor's counter.
    bool ownClock() const { return m_ownClock; }
    // One reading of the clock, without reseeding.
    uint32_t ReadClock() const { return m_clock(); }

private:
    uint32_t m_seed = 0;
    SeedClock m_clock;
    bool m_ownClock = false;
};

// The twelve effect settings of one item; 0 switches a setting off.
struct EffectValues {
    int32_t brightness = 0; // -255..255
    int32_t contrast = 0;   // -255..255
    int32_t saturation = 0; // -255..255
    int32_t mosaic = 0;     // 0..30, block size
    int32_t blur = 0;       // 0..10, passes
    int32_t sharpen = 0;    // 0..10, radius
    int32_t emboss = 0;     // 0..10, any non-zero value embosses once
    int32_t noise = 0;      // 0..255, amplitude
    int32_t oldFilm = 0;    // 0..30
    int32_t red = 0;        // -255..255, added to the channel
    int32_t green = 0;
    int32_t blue = 0;

    bool any() const { return *this != EffectValues{}; }
    static EffectValues fromItem(const sources::TDVDItem& item);
    bool operator==(const EffectValues&) const = default;
};

// An item's flip and mirror switches; "down" (true) switches the step on.
struct MirrorSwitches {
    bool flip = false;   // upside down
    bool mirror = false; // left to right

    bool any() const { return flip || mirror; }
    static MirrorSwitches fromItem(const sources::TDVDItem& item) {
        return {item.effects.flip, item.effects.mirror};
    }
    bool operator==(const MirrorSwitches&) const = default;
};

void FxFlipVertical(TFastBMP& bmp);
void FxMirror(TFastBMP& bmp);
void FxBrightness(TFastBMP& bmp, int amount);
void FxContrast(TFastBMP& bmp, int amount);
// 0 grey, 256 unchanged, up to 510 over-saturated.
void FxSaturation(TFastBMP& bmp, int amount);
void FxMosaic(TFastBMP& bmp, int blockWidth, int blockHeight);
void FxBlur(TFastBMP& bmp, int passes);
void FxBlurPass(TFastBMP& bmp, int radius);
void FxSharpen(TFastBMP& bmp, int radius);
void FxEmboss(TFastBMP& bmp);
void FxNoise(TFastBMP& bmp, int amplitude, RandomGenerator& random);
void FxColorShift(TFastBMP& bmp, int red, int green, int blue);
// All three the same size. The picture's channels are overwritten with the multiplied value.
void FxMultiplyBlend(TFastBMP& target, TFastBMP& picture, const TFastBMP& texture, int strength);

// The effect chain in its fixed order (flip, mirror, brightness, contrast, saturation, mosaic,
// blur, sharpen, emboss, noise, old-film desaturation, red, green, blue), skipping every step
// whose setting is 0 or whose switch is up. The old-film pre-pass is not part of it.
void ApplyEffectChain(TFastBMP& bmp, const EffectValues& values, MirrorSwitches switches,
                      RandomGenerator& random);

} // namespace clipmoth::edit
