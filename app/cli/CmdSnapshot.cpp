// clipmoth-cli snapshot: one frame of a file with picture effects, saved as BMP or JPEG.
#include "app/cli/Commands.h"

#include "common/TextFormat.h"
#include "edit/EffectTable.h"
#include "edit/Effects.h"
#include "edit/FrameEffects.h"
#include "edit/OldFilm.h"
#include "media/FrameAt.h"
#include "media/PictureFiles.h"
#include "media/Prober.h"
#include "platform/ProgramFolder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace clipmoth::cli {

namespace {

const char* const kUsage = "usage: clipmoth-cli snapshot --at SECONDS [--set EFFECT=VALUE]... [--flip | "
                           "--mirror] -o OUT.bmp|OUT.jpg [--] FILE\n"
                           "effects: brightness, contrast, saturation, red, green, blue (-255..255), mosaic "
                           "(0..30), blur, sharpen,\n"
                           "         emboss (0..10), noise (0..255), oldfilm (0..30)\n";

// What parse gathers from the arguments. The -1 of atSeconds is only a starting value: parse
// insists on --at and refuses negative times. jpeg is derived from the ending of output, so the
// two must be set together.
struct Request {
    std::string input;
    double atSeconds = -1;
    edit::EffectValues values;
    edit::MirrorSwitches switches;
    std::string output;
    bool jpeg = false;
};

// Returns the exit code for wrong arguments, so a caller can print and leave in one statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "clipmoth-cli snapshot: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The counterpart for arguments that were fine and work that failed: exit code 1 and no usage
// text.
int failure(const std::string& message) {
    std::fprintf(stderr, "clipmoth-cli snapshot: %s\n", message.c_str());
    return 1;
}

// 0 when parsed, else the exit code after the message.
int parse(const Args& args, Request& r) {
    bool haveAt = false;
    bool namesOnly = false; // after "--": a name that starts with a dash is still a name
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (namesOnly || a == "--") {
            // Only the first "--" is swallowed; a second one is taken as the input file's name.
            if (!namesOnly) {
                namesOnly = true;
                continue;
            }
            if (!r.input.empty()) return usageError("one input file only");
            r.input = a;
            continue;
        }
        // Moves i onto the value, so the loop's own step then passes it. The next argument is
        // taken even when it starts with a dash; thus "--at -1" reaches the range check and gets
        // its message instead of being read as an option.
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)option;
            return args[++i];
        };
        if (a == "--at") {
            auto v = value("--at");
            if (!v || !ParseDouble(*v, r.atSeconds) || r.atSeconds < 0)
                return usageError("--at needs a time in seconds, 0 or more");
            haveAt = true;
        } else if (a == "--set") {
            auto v = value("--set");
            // A missing value and a value without "=" both give npos, so one test covers both, and
            // v is known to be set below it.
            const size_t eq = v ? v->find('=') : std::string::npos;
            if (eq == std::string::npos) return usageError("--set needs EFFECT=VALUE");
            const auto* effect = edit::FindEffectSetting(v->substr(0, eq));
            if (!effect) return usageError("unknown effect \"" + v->substr(0, eq) + "\"");
            // The range is tested in 64 bits, before the value is narrowed. By the limits in the
            // usage text, brightness=300 is refused with the allowed range in the message. Giving
            // the same effect twice keeps the last value.
            int64_t n = 0;
            if (!ParseInt64(v->substr(eq + 1), n) || n < effect->lo || n > effect->hi)
                return usageError(ToLower(effect->name) + " takes a whole number from " +
                                  std::to_string(effect->lo) + " to " + std::to_string(effect->hi));
            r.values.*(effect->value) = static_cast<int32_t>(n);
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
    // The comparison ignores case, so OUT.JPG is written as JPEG. A name without an ending is
    // refused, since the ending alone chooses the format.
    const std::string ext = ToLower(std::filesystem::path(r.output).extension().string());
    if (ext == ".jpg" || ext == ".jpeg")
        r.jpeg = true;
    else if (ext != ".bmp")
        return usageError("the output must end in .bmp or .jpg");
    return 0;
}

} // namespace

int runSnapshot(const Args& args) {
    Request r;
    if (int code = parse(args, r)) return code;
    // Tested before the video is opened, so that no decoding is spent on a picture that will not
    // be written.
    if (std::filesystem::exists(r.output)) return failure(r.output + " already exists; it is left as it is");

    media::Prober prober;
    auto opened = prober.open(r.input);
    if (!opened) return failure("cannot open " + r.input + ": " + opened.error().full());
    if (prober.videoStreams().empty()) return failure(r.input + " has no video");
    const int64_t durationUs = prober.durationUs();
    // Rounding keeps a product that lands a hair under a whole microsecond from being cut to the
    // one before: 1.5 s gives 1500000.
    const int64_t targetUs = static_cast<int64_t>(std::llround(r.atSeconds * 1e6));
    // A duration of 0 or less is taken as unknown and skips the test. The end itself is refused
    // too: --at 10 fails on a file of exactly 10 s.
    if (durationUs > 0 && targetUs >= durationUs)
        return failure("--at is past the end of " + r.input + " (" + std::to_string(durationUs / 1000) +
                       " ms long)");
    auto at = media::DecodePictureAt(prober, targetUs);
    if (!at) return failure("no picture at that time in " + r.input);

    edit::TFastBMP bmp = edit::TFastBMP::CreateFromImage(at->picture);
    // ProcessFrame takes this object in every case, but the texture is opened only when the effect
    // is on. A missing texture file therefore does not stop a snapshot without old film.
    edit::OldFilm oldFilm;
    if (r.values.oldFilm != 0) {
        const std::string texture = edit::OldFilm::TexturePathIn(platform::ProgramFolder());
        auto tex = oldFilm.openTexture(texture);
        if (!tex) return failure("cannot open the old-film texture " + texture + ": " + tex.error().full());
    }
    // Changes bmp in place, so the image to be saved must be taken from it afterwards.
    edit::ProcessFrame(bmp, r.values, r.switches, oldFilm);

    const Image edited = bmp.toImage();
    std::string bytes;
    if (r.jpeg) {
        auto jpeg = media::EncodeJpeg(edited);
        if (!jpeg) return failure(jpeg.error().message);
        bytes = std::move(*jpeg);
    } else {
        bytes = media::EncodeBmp(edited);
    }
    // The picture is encoded in full before the file is created, so a failed encoding leaves no
    // output file behind.
    if (auto written = media::WriteNewFile(r.output, bytes); !written)
        return failure(written.error().message);
    // The time printed is that of the picture actually decoded, which can differ from the time
    // asked for.
    std::printf("%s: %dx%d at %.3f s\n", r.output.c_str(), bmp.width, bmp.height,
                static_cast<double>(at->ptsUs) / 1e6);
    return 0;
}

} // namespace clipmoth::cli
