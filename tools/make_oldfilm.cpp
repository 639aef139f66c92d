// Writes the old-film texture clip: a short looping clip of near-white film with grain, dust,
// hairs, blotches, a slight flicker and a soft vignette. The effect multiplies every video frame
// with a frame of this clip, so white leaves the picture as it is and darker marks darken it.
//
// usage: make_oldfilm OUTPUT
// The clip is MPEG-4 Part 2 in AVI, 320 x 240, 25 frames/s, 4 s; the generator is deterministic,
// so every build writes the same pictures.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both sides are even because the chroma planes are filled at half the width and height.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr int kFrames = 100;

// xorshift64*: small and the same everywhere.
class Rng {
public:
    // The seed must not be zero: the shifts and xors in next() would then keep the state at zero
    // and every draw would be the same.
    explicit Rng(uint64_t seed) : m_s(seed) {}
    uint64_t next() {
        m_s ^= m_s >> 12;
        m_s ^= m_s << 25;
        m_s ^= m_s >> 27;
        return m_s * 2685821657736338717ull;
    }
    // The top 53 bits are divided by 2^53, which a double holds exactly, so the result can be 0
    // but never 1.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t m_s;
};

// A picture of multipliers, 1 = white film.
using Plane = std::vector<float>;

float& at(Plane& p, int x, int y) {
    return p[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
}

// Darkens a soft disc: the multiplier falls to (1 - depth) in the middle.
void darkenDisc(Plane& p, double cx, double cy, double radius, double depth, double softness) {
    // The box is cut to the picture, so a mark may be centred near or beyond an edge; when it lies
    // wholly outside, a loop has its start past its end and does nothing.
    const int x0 = std::max(0, static_cast<int>(cx - radius - 2)),
              x1 = std::min(kWidth - 1, static_cast<int>(cx + radius + 2));
    const int y0 = std::max(0, static_cast<int>(cy - radius - 2)),
              y1 = std::min(kHeight - 1, static_cast<int>(cy + radius + 2));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Cover is one half at the radius and ramps over a band as wide as the softness. With
            // radius 0.6 and softness 0.7 it is full at the centre (0.86 + 0.5, clamped to 1) and
            // gone at distance 0.95. The lower bound of 0.5 keeps the division away from zero.
            double cover = std::clamp((radius - d) / std::max(softness, 0.5) + 0.5, 0.0, 1.0);
            if (cover <= 0) continue;
            // Marks multiply into what is already there, so overlaps compound: two discs of depth
            // 0.5 leave 0.25 of the light.
            at(p, x, y) *= static_cast<float>(1.0 - depth * cover);
        }
}

// The angle is in radians and the curve is the turn in radians for each pixel of length.
struct Hair {
    double x, y, angle, curve, length, depth;
    int framesLeft;
};

// The seed is kept with the stain so that it has the same outline in each frame it lasts.
struct Blotch {
    double x, y, radius, depth;
    int framesLeft;
    uint64_t shapeSeed;
};

void drawHair(Plane& p, const Hair& h) {
    double x = h.x, y = h.y, a = h.angle;
    // Steps of half a pixel make neighbouring discs overlap, which closes the line and also makes
    // it darker than one disc of this depth. The longest, most curved hair turns by about 70 *
    // 0.015 = 1.05 radians.
    for (double s = 0; s < h.length; s += 0.5) {
        darkenDisc(p, x, y, 0.6, h.depth, 0.7);
        x += 0.5 * std::cos(a);
        y += 0.5 * std::sin(a);
        a += h.curve * 0.5;
    }
}

// The shape comes from a private generator restarted from the stored seed, so drawing a stain
// takes no numbers from the clip's own generator.
void drawBlotch(Plane& p, const Blotch& b) {
    // A cluster of overlapping soft discs makes an irregular stain.
    Rng shape(b.shapeSeed);
    for (int i = 0; i < 7; ++i) {
        const double r = b.radius * shape.range(0.35, 0.8);
        // Each disc gets a third of the depth because they pile up: at depth 0.45 one disc leaves
        // 0.85, and a point fully under all seven keeps 0.85^7, about 0.32.
        darkenDisc(p, b.x + shape.range(-0.5, 0.5) * b.radius, b.y + shape.range(-0.5, 0.5) * b.radius, r,
                   b.depth / 3.0, r * 0.6);
    }
}

// The background is assigned first, overwriting the previous frame, and the marks are then
// multiplied in; the other order would lose them. The generator and both lists carry over between
// calls, so adding, dropping or moving a draw changes everything that follows in the clip.
void makeFrame(Rng& rng, int frameIndex, std::vector<Hair>& hairs, std::vector<Blotch>& blotches, Plane& p) {
    (void)frameIndex;
    // Drawn once for each frame, so the whole picture brightens or dims together.
    const double flicker = rng.range(-0.015, 0.012);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Elliptical distance from the centre: 1 at the middle of each edge.
            const double dx = (x + 0.5 - kWidth / 2.0) / (kWidth / 2.0);
            const double dy = (y + 0.5 - kHeight / 2.0) / (kHeight / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy);
            // A smooth step from radius 0.6 outwards: at the middle of an edge r is about 1, t is
            // 0.5 and the multiplier 0.875; in the corners t reaches 1 and it is 0.75.
            const double t = std::clamp((r - 0.6) / 0.8, 0.0, 1.0);
            const double vignette = 1.0 - 0.25 * t * t * (3 - 2 * t);
            // The sum of two draws favours small values, with grain of at most 0.05 either way.
            const double grain = (rng.uniform() + rng.uniform() - 1.0) * 0.05;
            // This can pass 1 (0.975 + 0.012 + 0.05 = 1.037); writeClip clamps it when it converts
            // to bytes.
            at(p, x, y) = static_cast<float>((0.975 + flicker + grain) * vignette);
        }
    // Dust: a handful of specks that last one frame.
    const int specks = 4 + static_cast<int>(rng.next() % 10);
    for (int i = 0; i < specks; ++i)
        darkenDisc(p, rng.range(0, kWidth), rng.range(0, kHeight), rng.range(0.5, 2.0), rng.range(0.35, 0.85),
                   0.6);
    // Hairs stay a few frames.
    if (rng.chance(0.12))
        hairs.push_back(Hair{rng.range(0, kWidth), rng.range(0, kHeight), rng.range(0, 6.283),
                             rng.range(-0.015, 0.015), rng.range(18, 70), rng.range(0.45, 0.8),
                             3 + static_cast<int>(rng.next() % 6)});
    // A hair is drawn before it is moved and counted down, so a new one shows at once and a count
    // of 3 gives exactly 3 frames, with a small jitter between them.
    for (auto& h : hairs) {
        drawHair(p, h);
        h.x += rng.range(-0.6, 0.6);
        h.y += rng.range(-0.6, 0.6);
        --h.framesLeft;
    }
    std::erase_if(hairs, [](const Hair& h) { return h.framesLeft <= 0; });
    // Blotches: soft stains of one or two frames.
    if (rng.chance(0.09))
        blotches.push_back(Blotch{rng.range(0, kWidth), rng.range(0, kHeight), rng.range(5, 18),
                                  rng.range(0.2, 0.45), 1 + static_cast<int>(rng.next() % 2), rng.next()});
    for (auto& b : blotches) {
        drawBlotch(p, b);
        --b.framesLeft;
    }
    std::erase_if(blotches, [](const Blotch& b) { return b.framesLeft <= 0; });
}

// Freeing the context does not close its output, so that is done first. The output is still null
// if writeClip gives up before opening the file.
struct FormatCloser {
    void operator()(AVFormatContext* oc) const {
        if (oc->pb) avio_closep(&oc->pb);
        avformat_free_context(oc);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string errorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// Always returns false, so a caller can report and leave in one statement; an err of 0 leaves out
// the library's error text.
bool fail(const std::string& what, int err = 0) {
    std::fprintf(stderr, "make_oldfilm: %s%s%s\n", what.c_str(), err ? ": " : "",
                 err ? errorText(err).c_str() : "");
    return false;
}

// Writes out the packets the encoder has ready. EAGAIN means it wants another frame and EOF that
// it has been flushed, so both count as success.
bool drain(AVCodecContext* enc, AVFormatContext* oc, AVStream* st, AVPacket* pkt) {
    for (;;) {
        int ret = avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) return fail("encoding failed", ret);
        // The encoder counts in 1/25 s, but the muxer may have chosen another unit for the stream
        // when the header was written.
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        // The call takes over the packet's data and leaves the packet blank, ready for the next
        // round.
        ret = av_interleaved_write_frame(oc, pkt);
        if (ret < 0) return fail("writing failed", ret);
    }
}

bool writeClip(const std::string& path) {
    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str());
    if (ret < 0 || !raw) return fail("no AVI muxer", ret);
    // Declared before the encoder, frame and packet, so it is destroyed after them on every
    // return.
    std::unique_ptr<AVFormatContext, FormatCloser> oc(raw);

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return fail("no MPEG-4 encoder");
    std::unique_ptr<AVCodecContext, CodecFree> enc(avcodec_alloc_context3(codec));
    enc->width = kWidth;
    enc->height = kHeight;
    enc->time_base = AVRational{1, kFps};
    enc->framerate = AVRational{kFps, 1};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = kFps / 2;
    enc->max_b_frames = 0;
    // Fixed quantiser 4 in place of a target bit rate; the lambda factor converts it to the
    // library's scale.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 4;
    // Must be set before the encoder is opened, since that is when it decides where its headers
    // go.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((ret = avcodec_open2(enc.get(), codec, nullptr)) < 0) return fail("cannot open the encoder", ret);

    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!st) return fail("cannot add a stream");
    st->time_base = enc->time_base;
    // Copied after opening, when the encoder has filled in its final parameters and any header
    // data.
    avcodec_parameters_from_context(st->codecpar, enc.get());
    if ((ret = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail("cannot create " + path, ret);
    if ((ret = avformat_write_header(oc.get(), nullptr)) < 0) return fail("cannot write the header", ret);

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    frame->format = enc->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    if ((ret = av_frame_get_buffer(frame.get(), 0)) < 0) return fail("no memory", ret);

    Rng rng(0x6f6c6466696c6dull);
    std::vector<Hair> hairs;
    std::vector<Blotch> blotches;
    Plane plane(static_cast<size_t>(kWidth) * kHeight);
    for (int i = 0; i < kFrames; ++i) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        if ((ret = av_frame_make_writable(frame.get())) < 0) return fail("no memory", ret);
        makeFrame(rng, i, hairs, blotches, plane);
        // Grey film: luma only, limited range (16..235 is black..white).
        for (int y = 0; y < kHeight; ++y) {
            // Rows are found through linesize because they may be padded beyond the picture's
            // width.
            uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < kWidth; ++x) {
                const double v = std::clamp(static_cast<double>(at(plane, x, y)), 0.0, 1.0);
                row[x] = static_cast<uint8_t>(std::lround(16 + 219 * v));
            }
        }
        // 128 is the neutral chroma value, which leaves the picture grey.
        for (int c = 1; c <= 2; ++c)
            for (int y = 0; y < kHeight / 2; ++y)
                std::fill_n(frame->data[c] + static_cast<ptrdiff_t>(y) * frame->linesize[c], kWidth / 2,
                            uint8_t{128});
        frame->pts = i;
        if ((ret = avcodec_send_frame(enc.get(), frame.get())) < 0) return fail("encoding failed", ret);
        if (!drain(enc.get(), oc.get(), st, pkt.get())) return false;
    }
    // A null frame tells the encoder that no more will come; the drain after it collects what was
    // held back, which must be written before the trailer.
    avcodec_send_frame(enc.get(), nullptr);
    if (!drain(enc.get(), oc.get(), st, pkt.get())) return false;
    if ((ret = av_write_trailer(oc.get())) < 0) return fail("cannot finish the file", ret);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_oldfilm OUTPUT\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const std::string out = argv[1];
    // Written beside the target and renamed when complete, so a failed run leaves no clip.
    const std::string partial = out + ".part";
    if (!writeClip(partial)) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        return 1;
    }
    std::error_code ec;
    // writeClip has returned, so its file is closed by now; the rename replaces an earlier clip in
    // one step.
    std::filesystem::rename(partial, out, ec);
    if (ec) {
        std::fprintf(stderr, "make_oldfilm: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
        // The message is printed first because this call overwrites ec.
        std::filesystem::remove(partial, ec);
        return 1;
    }
    return 0;
}
