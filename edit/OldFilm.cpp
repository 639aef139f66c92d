#include "edit/OldFilm.h"

#include "edit/Effects.h"
#include "media/Prober.h"

#include <cmath>

namespace clipmoth::edit {

TOLDLine::TOLDLine(int x_, uint32_t color_, double speed_, int framesLeft_)
    : framesLeft(framesLeft_), x(static_cast<double>(x_)), speed(speed_), color(color_) {}

void TOLDLine::DrawOn(TFastBMP& bmp) {
    target = &bmp;
    // Round to nearest, halves to even (the default rounding mode).
    const double column = std::nearbyint(x);
    if (column >= 0 && column < bmp.width) {
        const int cx = static_cast<int>(column);
        const uint8_t b = static_cast<uint8_t>(color >> 16), g = static_cast<uint8_t>(color >> 8),
                      r = static_cast<uint8_t>(color);
        for (int y = 0; y < bmp.height; ++y) {
            uint8_t* p = bmp.pixel(cx, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    x += speed;
    --framesLeft;
    if (framesLeft <= 0) finished = true;
}

std::unique_ptr<TOLDLine> NewScratchLine(int frameWidth) {
    Randomize();
    const int framesLeft = Random(90) + 10;
    const double speed = static_cast<double>(Random(10) - 5) / 5.0;
    const uint32_t black = 0;
    const int x = Random(frameWidth);
    return std::make_unique<TOLDLine>(x, black, speed, framesLeft);
}

OldFilm::OldFilm() = default;
OldFilm::~OldFilm() = default;

std::string OldFilm::TexturePathIn(const std::string& programFolder) {
    return programFolder + "Data/oldfilm.dat";
}

Result<void> OldFilm::openTexture(const std::string& fileName) {
    auto prober = std::make_unique<media::Prober>();
    auto opened = prober->open(fileName);
    if (!opened) return opened;
    if (prober->videoStreams().empty())
        return makeError("The old-film texture clip has no video: " + fileName);
    m_texture = std::move(prober);
    return {};
}

bool OldFilm::textureOpen() const {
    return m_texture && m_texture->isOpen();
}

void OldFilm::rewindTexture() {
    if (textureOpen()) m_texture->seek(0);
}

void OldFilm::RebuildScratchLines(int oldFilm, int frameWidth) {
    m_scratchLines.clear();
    const int count = oldFilm / 5 + 1;
    for (int i = 0; i < count; ++i)
        m_scratchLines.push_back(NewScratchLine(frameWidth));
}

bool OldFilm::nextTextureFrame() {
    if (!textureOpen()) return false;
    // Two texture frames per video frame: the first is skipped. At the end of the clip it
    // rewinds. A clip that keeps failing (damaged, or a single frame) is given up for this
    // frame after a few tries instead of being asked forever.
    m_texture->decodeNextVideoFrame();
    for (int attempt = 0; attempt < kTextureAttempts; ++attempt) {
        if (m_texture->decodeNextVideoFrame()) return true;
        if (m_texture->endOfStream()) m_texture->seek(0);
        m_texture->decodeNextVideoFrame();
    }
    return false;
}

TFastBMP OldFilm::OldFilmPass(const TFastBMP& frame) {
    // 1. The working copy.
    TFastBMP work = TFastBMP::CreateFromBitmap(frame);
    if (work.empty()) return work;

    // 2. Scratch lines. A finished line is replaced at the end of the list, so the line that
    // moves into its place is not drawn this frame.
    const size_t walk = m_scratchLines.size();
    for (size_t i = 0; i < walk && i < m_scratchLines.size(); ++i) {
        m_scratchLines[i]->DrawOn(work);
        if (m_scratchLines[i]->finished) {
            m_scratchLines.erase(m_scratchLines.begin() + static_cast<std::ptrdiff_t>(i));
            m_scratchLines.push_back(NewScratchLine(frame.width));
        }
    }

    // 3. Speckle: width x height single bytes of the original copied back, each at an offset
    // drawn after reseeding. Offsets count in a bottom-up layout (last row first), rows padded
    // to 4 bytes, and run over the first width * height * 3 bytes only; padding bytes are left.
    const int n = frame.width * frame.height * 3;
    const int stride = frame.rowStride;
    const int rowBytes = 3 * frame.width;
    for (int i = frame.width * frame.height; i > 0; --i) {
        Randomize();
        const int p = Random(n);
        const int storedRow = p / stride;
        const int column = p % stride;
        if (column >= rowBytes) continue;
        const size_t y = static_cast<size_t>(frame.height - 1 - storedRow);
        work.rows[y][column] = frame.rows[y][column];
    }

    // 4. The next texture frame.
    if (!nextTextureFrame()) {
        ++m_framesWithoutTexture;
        return work;
    }
    Image texturePicture;
    if (!m_texture->copyPicture(texturePicture, 3) || texturePicture.empty()) {
        ++m_framesWithoutTexture;
        return work;
    }

    // 5.-8. Multiply the scratched picture with the texture scaled to the frame's size.
    TFastBMP texture0 = TFastBMP::CreateFromImage(texturePicture);
    TFastBMP texture = TFastBMP::CreateBlank(frame.width, frame.height);
    texture0.ResizeBilinear(texture);
    TFastBMP result = TFastBMP::CreateBlank(frame.width, frame.height);
    FxMultiplyBlend(result, work, texture, 255);
    return result;
}

} // namespace clipmoth::edit
