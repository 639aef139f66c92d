#pragma once
// The old-film effect's pre-pass: dark vertical scratch lines that drift across the picture and
// live a number of frames, speckle that punches holes into them, and a multiply blend with the
// next frame of a looping texture clip ("oldfilm.dat" in the program folder's "Data").
//
// Threads: an OldFilm (scratch lines and the random generator) belongs to one user: the edit
// dialog's preview (on the worker that makes its after pictures), or one conversion job; it is
// used from one thread at a time and has no lock.
// The texture clip plays one sequence for all of them (its position carries over from the
// preview to the jobs and from job to job): it is shared and guards itself.
#include "common/Result.h"
#include "edit/Effects.h"
#include "edit/FastBMP.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clipmoth::media {
class Prober;
}

namespace clipmoth::edit {

// One scratch line.
class TOLDLine {
public:
    TOLDLine(int x, uint32_t color, double speed, int framesLeft);
    virtual ~TOLDLine() = default;

    // Draws the line down the whole height at column round(x) (halves to even; clipped when
    // outside), then moves it by speed and counts one frame of its life.
    virtual void DrawOn(TFastBMP& bmp);

    bool finished = false;
    int32_t framesLeft = 0;
    double x = 0;               // frame pixels
    double speed = 0;           // pixels per drawn frame
    uint32_t color = 0;         // 0x00BBGGRR
    TFastBMP* target = nullptr; // the bitmap last drawn on; not owned
};

// Reseeds the generator, then draws framesLeft 10..99, speed -1.0..0.8 in steps of 0.2, and x in
// 0..frameWidth-1, in that order; black.
std::unique_ptr<TOLDLine> NewScratchLine(int frameWidth, RandomGenerator& random);

// The looping texture clip. Any thread: every call takes the clip's own lock.
class TextureClip {
public:
    // Texture frames whose request failed this many times in a row (after rewinding) are given up
    // for the current video frame, which then gets no texture.
    static constexpr int kAttempts = 3;

    TextureClip();
    ~TextureClip();
    TextureClip(const TextureClip&) = delete;
    TextureClip& operator=(const TextureClip&) = delete;

    // Opens the clip; it stays open and loops.
    Result<void> open(const std::string& fileName);
    // Opens it unless it is open or an earlier call of this tried already (a clip that is
    // missing is reported once, not at every frame). True when it is open.
    bool openOnce(const std::string& fileName);
    bool isOpen() const;
    // Back to the clip's start.
    void rewind();
    // The next texture picture, 24-bit: two frames on from the last one (the first is skipped);
    // at the end it rewinds. False when the clip gives none.
    bool next(Image& picture);

private:
    mutable std::mutex m_lock;
    std::unique_ptr<media::Prober> m_prober; // guarded by m_lock
    bool m_tried = false;                     // guarded by m_lock
};

class OldFilm {
public:
    static constexpr int kTextureAttempts = TextureClip::kAttempts;

    // clock: what the generator reseeds from (null: the monotonic clock). texture: the clip this
    // state shares with others; null: a clip of its own, not yet open.
    explicit OldFilm(SeedClock clock = nullptr, std::shared_ptr<TextureClip> texture = nullptr);
    ~OldFilm();
    OldFilm(const OldFilm&) = delete;
    OldFilm& operator=(const OldFilm&) = delete;

    // "Data/oldfilm.dat" in the given program folder (which ends in "/").
    static std::string TexturePathIn(const std::string& programFolder);

    // Opens the texture clip; it stays open and loops. Without one the pass draws no texture.
    Result<void> openTexture(const std::string& fileName);
    bool textureOpen() const;
    // Back to the clip's start (the dialog does this when it opens an item or is reset).
    void rewindTexture();
    const std::shared_ptr<TextureClip>& texture() const { return m_texture; }

    // Releases every line and makes (oldFilm div 5) + 1 new ones for that frame width.
    void RebuildScratchLines(int oldFilm, int frameWidth);
    std::vector<std::unique_ptr<TOLDLine>>& scratchLines() { return m_scratchLines; }
    const std::vector<std::unique_ptr<TOLDLine>>& scratchLines() const { return m_scratchLines; }

    // The pre-processed picture, a new bitmap of the frame's size: scratches, speckle, texture.
    TFastBMP OldFilmPass(const TFastBMP& frame);

    // The generator the old-film pass and the effect chain run with this state draw from.
    RandomGenerator& random() { return m_random; }

    // Video frames that got no texture because the clip gave none (for checks and logs).
    int64_t framesWithoutTexture() const { return m_framesWithoutTexture; }

private:
    void MultiplyWithScaledTexture(TFastBMP& picture, const TFastBMP& texture);

    struct Column {
        int offset; // bytes of the left source pixel in its row
        int weight; // of the right one, 15-bit
    };
    RandomGenerator m_random;
    std::vector<std::unique_ptr<TOLDLine>> m_scratchLines;
    std::vector<Column> m_columns;      // scratch of the texture scaling, kept between frames
    std::vector<uint8_t> m_textureRow;
    std::vector<uint8_t> m_lineColumns; // byte columns the scratch lines drew on this frame
    std::shared_ptr<TextureClip> m_texture;
    int64_t m_framesWithoutTexture = 0;
};

} // namespace clipmoth::edit
