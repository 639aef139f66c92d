#pragma once
// The old-film effect's pre-pass: dark vertical scratch lines that drift across the picture and
// live a number of frames, speckle that punches holes into them, and a multiply blend with the
// next frame of a looping texture clip ("oldfilm.dat" in the program folder's "Data").
//
// Thread: an OldFilm is the edit dialog's shared state. It is used by one thread at a time: the
// interface thread for the preview, or a transcoder worker thread under the hook lock during
// conversion. It has no lock of its own.
#include "common/Result.h"
#include "edit/FastBMP.h"

#include <cstdint>
#include <memory>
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
std::unique_ptr<TOLDLine> NewScratchLine(int frameWidth);

class OldFilm {
public:
    // Texture frames whose request failed this many times in a row (after rewinding) are given up
    // for the current video frame, which then gets no texture.
    static constexpr int kTextureAttempts = 3;

    OldFilm();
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

    // Releases every line and makes (oldFilm div 5) + 1 new ones for that frame width.
    void RebuildScratchLines(int oldFilm, int frameWidth);
    std::vector<std::unique_ptr<TOLDLine>>& scratchLines() { return m_scratchLines; }
    const std::vector<std::unique_ptr<TOLDLine>>& scratchLines() const { return m_scratchLines; }

    // The pre-processed picture, a new bitmap of the frame's size: scratches, speckle, texture.
    TFastBMP OldFilmPass(const TFastBMP& frame);

    // Video frames that got no texture because the clip gave none (for checks and logs).
    int64_t framesWithoutTexture() const { return m_framesWithoutTexture; }

private:
    bool nextTextureFrame();

    std::vector<std::unique_ptr<TOLDLine>> m_scratchLines;
    std::unique_ptr<media::Prober> m_texture;
    int64_t m_framesWithoutTexture = 0;
};

} // namespace clipmoth::edit
