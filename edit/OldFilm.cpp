#include "edit/OldFilm.h"

#include "edit/Effects.h"
#include "media/Prober.h"

#include <algorithm>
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

std::unique_ptr<TOLDLine> NewScratchLine(int frameWidth, RandomGenerator& random) {
    random.Randomize();
    const int framesLeft = random.Random(90) + 10;
    const double speed = static_cast<double>(random.Random(10) - 5) / 5.0;
    const uint32_t black = 0;
    const int x = random.Random(frameWidth);
    return std::make_unique<TOLDLine>(x, black, speed, framesLeft);
}

TextureClip::TextureClip() = default;
TextureClip::~TextureClip() = default;

Result<void> TextureClip::open(const std::string& fileName) {
    auto prober = std::make_unique<media::Prober>();
    auto opened = prober->open(fileName);
    if (!opened) return opened;
    if (prober->videoStreams().empty())
        return makeError("The old-film texture clip has no video: " + fileName);
    std::lock_guard lock(m_lock);
    m_tried = true;
    m_prober = std::move(prober);
    return {};
}

bool TextureClip::openOnce(const std::string& fileName) {
    {
        std::lock_guard lock(m_lock);
        if (m_prober && m_prober->isOpen()) return true;
        if (m_tried || fileName.empty()) return false;
        m_tried = true;
    }
    return open(fileName).ok();
}

bool TextureClip::isOpen() const {
    std::lock_guard lock(m_lock);
    return m_prober && m_prober->isOpen();
}

void TextureClip::rewind() {
    std::lock_guard lock(m_lock);
    if (m_prober && m_prober->isOpen()) m_prober->seek(0);
}

bool TextureClip::next(Image& picture) {
    std::lock_guard lock(m_lock);
    if (!m_prober || !m_prober->isOpen()) return false;
    // Two texture frames per video frame: the first is skipped. At the end of the clip it
    // rewinds. A clip that keeps failing (damaged, or a single frame) is given up for this
    // frame after a few tries instead of being asked forever.
    m_prober->decodeNextVideoFrame();
    bool ready = false;
    for (int attempt = 0; attempt < kAttempts && !ready; ++attempt) {
        if (m_prober->decodeNextVideoFrame()) {
            ready = true;
            break;
        }
        if (m_prober->endOfStream()) m_prober->seek(0);
        m_prober->decodeNextVideoFrame();
    }
    return ready && m_prober->copyPicture(picture, 3) && !picture.empty();
}

OldFilm::OldFilm(SeedClock clock, std::shared_ptr<TextureClip> texture)
    : m_random(clock), m_texture(texture ? std::move(texture) : std::make_shared<TextureClip>()) {}
OldFilm::~OldFilm() = default;

std::string OldFilm::TexturePathIn(const std::string& programFolder) {
    return programFolder + "Data/oldfilm.dat";
}

Result<void> OldFilm::openTexture(const std::string& fileName) {
    return m_texture->open(fileName);
}

bool OldFilm::textureOpen() const {
    return m_texture->isOpen();
}

void OldFilm::rewindTexture() {
    m_texture->rewind();
}

void OldFilm::RebuildScratchLines(int oldFilm, int frameWidth) {
    m_scratchLines.clear();
    const int count = oldFilm / 5 + 1;
    for (int i = 0; i < count; ++i)
        m_scratchLines.push_back(NewScratchLine(frameWidth, m_random));
}

TFastBMP OldFilm::OldFilmPass(const TFastBMP& frame) {
    // 1. The working copy.
    TFastBMP work = TFastBMP::CreateFromBitmap(frame);
    if (work.empty()) return work;

    // 2. Scratch lines. A finished line is replaced at the end of the list, so the line that
    // moves into its place is not drawn this frame. The byte columns they draw are noted: only
    // there does the working copy differ from the frame.
    const int stride = frame.rowStride;
    m_lineColumns.assign(static_cast<size_t>(stride), 0);
    const size_t walk = m_scratchLines.size();
    for (size_t i = 0; i < walk && i < m_scratchLines.size(); ++i) {
        const double column = std::nearbyint(m_scratchLines[i]->x);
        if (column >= 0 && column < frame.width)
            std::fill_n(m_lineColumns.begin() + 3 * static_cast<std::ptrdiff_t>(column), 3, uint8_t{1});
        m_scratchLines[i]->DrawOn(work);
        if (m_scratchLines[i]->finished) {
            m_scratchLines.erase(m_scratchLines.begin() + static_cast<std::ptrdiff_t>(i));
            m_scratchLines.push_back(NewScratchLine(frame.width, m_random));
        }
    }

    // 3. Speckle: width x height single bytes of the original copied back, each at an offset
    // drawn after reseeding. Offsets count in a bottom-up layout (last row first), rows padded
    // to 4 bytes, and run over the first width * height * 3 bytes only; padding bytes are left.
    // A byte off the scratch lines is the frame's already, so only draws on a line copy.
    // The generator reseeds from the counter before every draw. The processor's counter is read
    // once for the frame and then counts one tick per draw, as a counter does that ticks once in
    // a draw's time (reading it a million times a frame would cost more than the whole pass); a
    // clock the owner gave is read at every draw, so that its runs repeat exactly.
    const int n = frame.width * frame.height * 3;
    const int rowBytes = 3 * frame.width;
    const double perRow = 1.0 / stride;
    const bool readEveryDraw = m_random.ownClock();
    uint32_t tick = readEveryDraw ? 0 : m_random.ReadClock();
    for (int i = frame.width * frame.height; i > 0; --i) {
        if (readEveryDraw)
            m_random.Randomize();
        else
            m_random.SetRandSeed(tick++);
        const int p = m_random.Random(n);
        // p / stride and p % stride without a division per draw: the estimate is off by at most
        // one row, which the remainder shows.
        int storedRow = static_cast<int>(p * perRow);
        int column = p - storedRow * stride;
        if (column < 0) {
            --storedRow;
            column += stride;
        } else if (column >= stride) {
            ++storedRow;
            column -= stride;
        }
        if (column >= rowBytes || !m_lineColumns[static_cast<size_t>(column)]) continue;
        const size_t y = static_cast<size_t>(frame.height - 1 - storedRow);
        work.rows[y][column] = frame.rows[y][column];
    }

    // 4. The next texture frame.
    Image texturePicture;
    if (!m_texture->next(texturePicture)) {
        ++m_framesWithoutTexture;
        return work;
    }

    // 5.-8. Multiply the scratched picture with the texture scaled to the frame's size.
    TFastBMP texture = TFastBMP::CreateFromImage(texturePicture);
    if (texture.width == 1 || (texture.width == frame.width && texture.height == frame.height)) {
        TFastBMP scaled = TFastBMP::CreateBlank(frame.width, frame.height);
        texture.ResizeBilinear(scaled);
        TFastBMP result = TFastBMP::CreateBlank(frame.width, frame.height);
        FxMultiplyBlend(result, work, scaled, 255);
        return result;
    }
    MultiplyWithScaledTexture(work, texture);
    return work;
}

void OldFilm::MultiplyWithScaledTexture(TFastBMP& picture, const TFastBMP& texture) {
    // The texture scaled bilinearly to the picture's size one row at a time, exactly as
    // ResizeBilinear scales it, and the multiply blend at strength 255, whose result is
    // picture * texture div 255 (FxMultiplyBlend), written over the picture. One pass without a
    // full-size texture or result bitmap.
    const int w = picture.width, h = picture.height;
    const int64_t xs = (static_cast<int64_t>(texture.width - 1) * 32768) / w;
    const int64_t ys = (static_cast<int64_t>(texture.height - 1) * 32768) / h;
    m_columns.resize(static_cast<size_t>(w));
    for (int j = 0; j < w; ++j) {
        const int64_t fx = j * xs;
        m_columns[static_cast<size_t>(j)] = {3 * static_cast<int>(fx >> 15), static_cast<int>(fx & 32767)};
    }
    m_textureRow.resize(static_cast<size_t>(3 * w));
    uint8_t* t = m_textureRow.data();
    for (int i = 0; i < h; ++i) {
        const int64_t fy = i * ys;
        const int y0 = static_cast<int>(fy >> 15);
        const int y1 = texture.height == 1 ? y0 : y0 + 1;
        const int wy = static_cast<int>(fy & 32767);
        const int iwy = 32768 - wy;
        const uint8_t* r0 = texture.rows[static_cast<size_t>(y0)];
        const uint8_t* r1 = texture.rows[static_cast<size_t>(y1)];
        for (int j = 0; j < w; ++j) {
            const Column c = m_columns[static_cast<size_t>(j)];
            const int w10 = (c.weight * iwy) >> 15;
            const int w00 = iwy - w10;
            const int w11 = (c.weight * wy) >> 15;
            const int w01 = wy - w11;
            const uint8_t* a = r0 + c.offset;
            const uint8_t* b = r1 + c.offset;
            uint8_t* d = t + 3 * j;
            d[0] = static_cast<uint8_t>((a[0] * w00 + a[3] * w10 + b[0] * w01 + b[3] * w11) >> 15);
            d[1] = static_cast<uint8_t>((a[1] * w00 + a[4] * w10 + b[1] * w01 + b[4] * w11) >> 15);
            d[2] = static_cast<uint8_t>((a[2] * w00 + a[5] * w10 + b[2] * w01 + b[5] * w11) >> 15);
        }
        uint8_t* p = picture.rows[static_cast<size_t>(i)];
        for (int k = 0; k < 3 * w; ++k) {
            // v div 255 for v = a * b with a, b at most 255.
            const unsigned v = static_cast<unsigned>(p[k]) * t[k];
            p[k] = static_cast<uint8_t>((v + 1 + (v >> 8)) >> 8);
        }
        // The bitmap this replaces had zero padding.
        for (int k = 3 * w; k < picture.rowStride; ++k)
            p[k] = 0;
    }
}

} // namespace clipmoth::edit
