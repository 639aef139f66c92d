// clipmoth-cli snapshot: one frame of a file with picture effects, saved as BMP or JPEG.
#include "app/cli/Commands.h"

#include "common/Image.h"
#include "edit/Effects.h"
#include "edit/FrameEffects.h"
#include "edit/OldFilm.h"
#include "media/Libraries.h"
#include "media/Prober.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace clipmoth::cli {

namespace {

const char* const kUsage = "usage: clipmoth-cli snapshot FILE --at SECONDS [--set EFFECT=VALUE]... [--flip | "
                           "--mirror] -o OUT.bmp|OUT.jpg\n"
                           "effects: brightness, contrast, saturation, red, green, blue (-255..255), mosaic "
                           "(0..30), blur, sharpen,\n"
                           "         emboss (0..10), noise (0..255), oldfilm (0..30)\n";

struct EffectField {
    const char* name;
    int32_t edit::EffectValues::*field;
    int lo, hi;
};

const EffectField kEffects[] = {
    {"brightness", &edit::EffectValues::brightness, -255, 255},
    {"contrast", &edit::EffectValues::contrast, -255, 255},
    {"saturation", &edit::EffectValues::saturation, -255, 255},
    {"mosaic", &edit::EffectValues::mosaic, 0, 30},
    {"blur", &edit::EffectValues::blur, 0, 10},
    {"sharpen", &edit::EffectValues::sharpen, 0, 10},
    {"emboss", &edit::EffectValues::emboss, 0, 10},
    {"noise", &edit::EffectValues::noise, 0, 255},
    {"oldfilm", &edit::EffectValues::oldFilm, 0, 30},
    {"red", &edit::EffectValues::red, -255, 255},
    {"green", &edit::EffectValues::green, -255, 255},
    {"blue", &edit::EffectValues::blue, -255, 255},
};

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool parseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool parseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

struct Request {
    std::string input;
    double atSeconds = -1;
    edit::EffectValues values;
    edit::MirrorSwitches switches;
    std::string output;
    bool jpeg = false;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "clipmoth-cli snapshot: %s\n%s", message.c_str(), kUsage);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "clipmoth-cli snapshot: %s\n", message.c_str());
    return 1;
}

// 0 when parsed, else the exit code after the message.
int parse(const Args& args, Request& r) {
    bool haveAt = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)option;
            return args[++i];
        };
        if (a == "--at") {
            auto v = value("--at");
            if (!v || !parseSeconds(*v, r.atSeconds) || r.atSeconds < 0)
                return usageError("--at needs a time in seconds, 0 or more");
            haveAt = true;
        } else if (a == "--set") {
            auto v = value("--set");
            const size_t eq = v ? v->find('=') : std::string::npos;
            if (eq == std::string::npos) return usageError("--set needs EFFECT=VALUE");
            const std::string name = lower(v->substr(0, eq));
            const auto* effect = std::find_if(std::begin(kEffects), std::end(kEffects),
                                              [&](const EffectField& e) { return name == e.name; });
            if (effect == std::end(kEffects))
                return usageError("unknown effect \"" + v->substr(0, eq) + "\"");
            int n = 0;
            if (!parseInt(v->substr(eq + 1), n) || n < effect->lo || n > effect->hi)
                return usageError(std::string(effect->name) + " takes a whole number from " +
                                  std::to_string(effect->lo) + " to " + std::to_string(effect->hi));
            r.values.*(effect->field) = n;
        } else if (a == "--flip") {
            r.switches.flip = true;
        } else if (a == "--mirror") {
            r.switches.mirror = true;
        } else if (a == "-o" || a == "--output") {
            auto v = value("-o");
            if (!v || v->empty()) return usageError("-o needs a file name");
            r.output = *v;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option \"" + a + "\"");
        } else if (r.input.empty()) {
            r.input = a;
        } else {
            return usageError("one input file only");
        }
    }
    if (r.input.empty()) return usageError("no input file");
    if (!haveAt) return usageError("--at is required");
    if (r.output.empty()) return usageError("-o is required");
    if (r.switches.flip && r.switches.mirror) return usageError("--flip and --mirror cannot be combined");
    const std::string ext = lower(std::filesystem::path(r.output).extension().string());
    if (ext == ".jpg" || ext == ".jpeg")
        r.jpeg = true;
    else if (ext != ".bmp")
        return usageError("the output must end in .bmp or .jpg");
    return 0;
}

// ---- picture files --------------------------------------------------------------------------

void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit Windows bitmap, rows bottom-up, each padded to 4 bytes.
std::string encodeBmp(const edit::TFastBMP& bmp) {
    const uint32_t imageSize = static_cast<uint32_t>(bmp.imageSize);
    std::string s;
    s.reserve(54 + imageSize);
    s += "BM";
    put32(s, 54 + imageSize);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, static_cast<uint32_t>(bmp.width));
    put32(s, static_cast<uint32_t>(bmp.height));
    put16(s, 1);
    put16(s, 24);
    put32(s, 0); // no compression
    put32(s, imageSize);
    put32(s, 2835); // 72 dpi
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
    for (int y = bmp.height - 1; y >= 0; --y) {
        const uint8_t* row = bmp.rows[static_cast<size_t>(y)];
        s.append(reinterpret_cast<const char*>(row), static_cast<size_t>(3 * bmp.width));
        s.append(static_cast<size_t>(bmp.rowPadding), '\0');
    }
    return s;
}

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// A baseline JPEG at the highest quality: every quantiser 1, no chroma subsampling.
std::optional<std::string> encodeJpeg(const edit::TFastBMP& bmp, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) {
        error = "no JPEG encoder in the FFmpeg libraries";
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, CodecFree> enc(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    if (!enc || !frame || !pkt) {
        error = "out of memory";
        return std::nullopt;
    }
    enc->width = bmp.width;
    enc->height = bmp.height;
    enc->pix_fmt = AV_PIX_FMT_YUVJ444P;
    enc->color_range = AVCOL_RANGE_JPEG;
    enc->time_base = AVRational{1, 25};
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA;
    enc->qmin = enc->qmax = 1;
    // The encoder scales the matrix by qscale / 8: eights give quantisers of 1.
    auto* matrix = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
    if (!matrix) {
        error = "out of memory";
        return std::nullopt;
    }
    std::fill_n(matrix, 64, uint16_t{8});
    enc->intra_matrix = matrix; // freed with the context
    int ret = avcodec_open2(enc.get(), codec, nullptr);
    if (ret < 0) {
        error = "cannot open the JPEG encoder";
        return std::nullopt;
    }

    frame->format = enc->pix_fmt;
    frame->width = bmp.width;
    frame->height = bmp.height;
    frame->color_range = AVCOL_RANGE_JPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = "out of memory";
        return std::nullopt;
    }
    std::unique_ptr<SwsContext, SwsFree> sws(
        sws_getContext(bmp.width, bmp.height, AV_PIX_FMT_BGR24, bmp.width, bmp.height, AV_PIX_FMT_YUVJ444P,
                       SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws) {
        error = "cannot convert the picture for JPEG";
        return std::nullopt;
    }
    const uint8_t* src[4] = {bmp.bits, nullptr, nullptr, nullptr};
    const int srcStride[4] = {bmp.rowStride, 0, 0, 0};
    sws_scale(sws.get(), src, srcStride, 0, bmp.height, frame->data, frame->linesize);
    frame->pts = 0;

    if ((ret = avcodec_send_frame(enc.get(), frame.get())) < 0 ||
        (ret = avcodec_send_frame(enc.get(), nullptr)) < 0 ||
        (ret = avcodec_receive_packet(enc.get(), pkt.get())) < 0) {
        error = "JPEG encoding failed";
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
}

// Writes beside the target and renames, so a failure never leaves a partial picture under
// the target's name. An existing file is never replaced.
bool writeNew(const std::string& path, const std::string& bytes, std::string& error) {
    const std::string partial = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            std::error_code ec;
            std::filesystem::remove(partial, ec);
            return false;
        }
    }
    // link() fails when the target exists: nothing of the user's is overwritten.
    if (::link(partial.c_str(), path.c_str()) != 0) {
        error = errno == EEXIST ? path + " already exists; it is left as it is"
                                : "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return false;
    }
    ::unlink(partial.c_str());
    return true;
}

// The picture shown at a time: the last one that starts at or before it (the first one after
// the seek point when the time falls before it).
std::optional<Image> decodeAt(media::Prober& prober, int64_t targetUs, int64_t& pictureUs) {
    prober.seek(targetUs);
    std::optional<Image> picture;
    // A key frame interval is far below this; it only stops a runaway walk.
    for (int n = 0; n < 100000; ++n) {
        if (!prober.decodeNextVideoFrame()) break;
        if (prober.positionUs() > targetUs && picture) break;
        Image im;
        if (!prober.copyPicture(im, 3)) break;
        picture = std::move(im);
        pictureUs = prober.positionUs();
        if (prober.positionUs() >= targetUs) break;
    }
    return picture;
}

} // namespace

int runSnapshot(const Args& args) {
    Request r;
    if (int code = parse(args, r)) return code;
    if (std::filesystem::exists(r.output)) return failure(r.output + " already exists; it is left as it is");

    media::InitLibraries();
    media::Prober prober;
    auto opened = prober.open(r.input);
    if (!opened) return failure("cannot open " + r.input + ": " + opened.error().full());
    if (prober.videoStreams().empty()) return failure(r.input + " has no video");
    const int64_t durationUs = prober.durationUs();
    const int64_t targetUs = static_cast<int64_t>(std::llround(r.atSeconds * 1e6));
    if (durationUs > 0 && targetUs >= durationUs)
        return failure("--at is past the end of " + r.input + " (" + std::to_string(durationUs / 1000) +
                       " ms long)");
    int64_t pictureUs = 0;
    auto picture = decodeAt(prober, targetUs, pictureUs);
    if (!picture || picture->empty()) return failure("no picture at that time in " + r.input);

    edit::TFastBMP bmp = edit::TFastBMP::CreateFromImage(*picture);
    edit::OldFilm oldFilm;
    if (r.values.oldFilm != 0) {
        const std::string texture = edit::OldFilm::DefaultTexturePath();
        auto tex = oldFilm.openTexture(texture);
        if (!tex) return failure("cannot open the old-film texture " + texture + ": " + tex.error().full());
    }
    edit::ProcessFrame(bmp, r.values, r.switches, oldFilm);

    std::string error;
    std::string bytes;
    if (r.jpeg) {
        auto jpeg = encodeJpeg(bmp, error);
        if (!jpeg) return failure(error);
        bytes = std::move(*jpeg);
    } else {
        bytes = encodeBmp(bmp);
    }
    if (!writeNew(r.output, bytes, error)) return failure(error);
    std::printf("%s: %dx%d at %.3f s\n", r.output.c_str(), bmp.width, bmp.height,
                static_cast<double>(pictureUs) / 1e6);
    return 0;
}

} // namespace clipmoth::cli
