/*
 * Turns a command-line style option string into an InputPlan or an OutputPlan, with small value
 * parsers that also stand on their own. The text is first split into tokens; input options are
 * then read in one loop, output options by an OutputParser that checks each name, takes the next
 * token as its value and offers both to four groups of options in turn. The first bad token ends
 * the work with an error, so a caller gets a complete plan or none. Options apply from left to
 * right, a later one overriding an earlier one, but maps add up and a target's defaults are filled
 * in last.
 */
#include "media/TranscodeOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

namespace {

Error badValue(const std::string& option, const std::string& value) {
    return makeError("Invalid value '" + value + "' for option '" + option + "'.");
}

// A number with the SI suffixes the program accepts in numeric options: k, M, G, T (powers of
// 1000), Ki, Mi, Gi (powers of 1024), each optionally followed by B (bytes, times 8).
std::optional<double> parseSiNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    // No digits at all, and a value too large or too small for a double, are refused here, before
    // any suffix is looked at.
    if (end == begin || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    // strtod also reads "inf", "nan" and hexadecimal; the program's numbers are decimal.
    for (const char* p = begin; p < end; ++p)
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '+' ||
              *p == 'e' || *p == 'E'))
            return std::nullopt;
    double scale = 1;
    switch (*end) {
    case 'k':
    case 'K':
        scale = 1e3;
        ++end;
        break;
    case 'M':
        scale = 1e6;
        ++end;
        break;
    case 'G':
        scale = 1e9;
        ++end;
        break;
    case 'T':
        scale = 1e12;
        ++end;
        break;
    default:
        break;
    }
    // The power of 1000 becomes the same power of 1024: for M, log10(1e6) / 3 is 2, so "2Mi" is 2
    // * 1024 * 1024 = 2097152. Without a prefix letter scale is still 1, so the i of "5i" stays
    // unread and the text is refused below.
    if (scale > 1 && *end == 'i') {
        scale = std::pow(1024.0, std::round(std::log10(scale) / 3));
        ++end;
    }
    // Applied after the prefix: "1MB" gives 8000000 and a plain "5B" gives 40.
    if (*end == 'B') {
        scale *= 8;
        ++end;
    }
    // The whole text must be used up, so "5x" and "5 k" are refused rather than read as 5.
    if (*end != '\0') return std::nullopt;
    return v * scale;
}

// Whole numbers only, judged after the suffix is applied: "0.5k" passes as 500, "12.5" does not.
// The range check comes before the cast because converting a double that does not fit an int64_t
// is undefined.
std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max) {
    auto v = parseSiNumber(text);
    if (!v || *v != std::floor(*v) || *v < static_cast<double>(min) || *v > static_cast<double>(max))
        return std::nullopt;
    return static_cast<int64_t>(*v);
}

// Takes a name or its number, so "experimental" and "-2" give the same result.
std::optional<int> parseStrict(const std::string& text) {
    static const std::pair<const char*, int> names[] = {
        {"very", 2}, {"strict", 1}, {"normal", 0}, {"unofficial", -1}, {"experimental", -2}};
    for (const auto& [name, value] : names)
        if (text == name) return value;
    auto v = parseInteger(text, -2, 2);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// Reads FILE, FILE:INDEX, FILE:TYPE or FILE:TYPE:INDEX, with an optional "?" at the end. "0:v:1?"
// gives file 0, type 'v', index 1 and optional set; "0" alone leaves type and index at their
// defaults. A colon must be followed by something, so "0:" and "0:v:" are refused.
std::optional<StreamMap> parseMap(const std::string& text) {
    StreamMap m;
    m.text = text;
    std::string s = text;
    if (!s.empty() && s.back() == '?') {
        m.optional = true;
        s.pop_back();
    }
    // FILE
    size_t pos = 0;
    // Reads digits at pos and moves pos past them. At least one digit is required, and no more
    // than six, which keeps the value well inside an int for atoi.
    auto readIndex = [&](int& out) {
        size_t start = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])))
            ++pos;
        if (pos == start || pos - start > 6) return false;
        out = std::atoi(s.substr(start, pos - start).c_str());
        return true;
    };
    if (!readIndex(m.file)) return std::nullopt;
    if (pos == s.size()) return m;
    // pos is inside the string here, since the line above returned when the text ended after the
    // file number.
    if (s[pos++] != ':') return std::nullopt;
    if (pos < s.size() && (s[pos] == 'v' || s[pos] == 'a' || s[pos] == 's')) {
        m.type = s[pos++];
        if (pos == s.size()) return m;
        if (s[pos++] != ':') return std::nullopt;
    }
    if (!readIndex(m.index)) return std::nullopt;
    return pos == s.size() ? std::optional<StreamMap>(m) : std::nullopt;
}

// What a "-target" sets. Codecs, format, size, rate, pixel format, sample rate and channels act
// as if written at the target's place; the rest are defaults that never replace a value given
// anywhere in the string.
struct TargetDefaults {
    // An empty field means the target says nothing about that value; 0 is a real setting and is
    // passed on like any other.
    std::optional<int64_t> videoBitRate, maxRate, minRate, bufSize, audioBitRate, muxRate, preloadUs;
    std::optional<int> gop, packetSize;
    bool scanOffset = false;
};

// One object parses one option list: the plan and the target's state build up in the members and
// are not reset between calls.
class OutputParser {
public:
    explicit OutputParser(const std::function<Norm()>& guessNorm) : m_guessNorm(guessNorm) {}

    // Walks the tokens once. A value is whatever token follows the option, even one starting with
    // a dash, which is what lets "-strict -2" work.
    Result<OutputPlan> parse(const std::vector<std::string>& args) {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg.size() < 2 || arg[0] != '-')
                return makeError("Unexpected text '" + arg + "' in the output options.");
            const std::string name = arg.substr(1);
            auto flag = applyFlag(name);
            if (flag) {
                if (!*flag) return makeError("Unrecognized option '" + arg + "'.");
                continue;
            }
            // Checked before the value is fetched, so that an unknown option at the end of the
            // list is reported as unrecognized and not as missing its argument.
            if (!knowsValueOption(name)) return makeError("Unrecognized option '" + arg + "'.");
            if (i + 1 >= args.size()) return makeError("Missing argument for option '" + arg + "'.");
            auto r = applyValue(arg, name, args[++i]);
            if (!r) return r.error();
        }
        // Has to wait for the end of the loop: only then is it known which values were given,
        // before or after the target.
        finishTarget();
        return m_plan;
    }

private:
    // Options without a value. nullopt: not a flag; false: a flag we refuse.
    std::optional<bool> applyFlag(const std::string& name) {
        if (name == "vn") {
            m_plan.video.disabled = true;
            return true;
        }
        if (name == "an") {
            m_plan.audio.disabled = true;
            return true;
        }
        if (name == "sn") {
            m_plan.subtitle.disabled = true;
            return true;
        }
        return std::nullopt;
    }

    // Must stay in step with the applyXValue methods. A name listed here that none of them handles
    // would be accepted and its value silently dropped, because applyValue() ends in success.
    static bool knowsValueOption(const std::string& n) {
        static const char* const names[] = {
            "c",         "codec",   "c:v",       "codec:v", "vcodec",    "c:a",      "codec:a", "acodec",
            "c:s",       "codec:s", "scodec",    "b",       "b:v",       "b:a",      "ab",      "maxrate",
            "maxrate:v", "minrate", "minrate:v", "bufsize", "bufsize:v", "g",        "g:v",     "qscale",
            "qscale:v",  "q",       "q:v",       "r",       "r:v",       "s",        "s:v",     "pix_fmt",
            "pix_fmt:v", "aspect",  "aspect:v",  "tag:v",   "vtag",      "tag:a",    "atag",    "strict",
            "strict:v",  "vstrict", "strict:a",  "astrict", "vf",        "filter:v", "ac",      "ac:a",
            "ar",        "ar:a",    "vol",       "map",     "t",         "threads",  "f",       "target"};
        for (const char* k : names)
            if (n == k) return true;
        return IsColourTag(n) || PassedOption(n) != nullptr;
    }

    // The colour tags of the video encoder, as AVCodecContext names them.
    static bool IsColourTag(const std::string& n) {
        return n == "colorspace" || n == "color_primaries" || n == "color_trc" || n == "color_range";
    }

    // Options handed to an encoder or the muxer as they stand: the speed and profile settings of
    // today's encoders, and the MP4 muxer's flags. 'v' video encoder, 'a' audio encoder,
    // 'f' muxer; the name given to the libraries is the option without its stream suffix.
    struct Passed {
        const char* option;
        char to;
        const char* name;
    };
    // Matches the full option name, and returns a pointer into a static table, so the result stays
    // valid after the call.
    static const Passed* PassedOption(const std::string& n) {
        static const Passed table[] = {
            {"preset", 'v', "preset"},
            {"preset:v", 'v', "preset"},
            {"profile:v", 'v', "profile"},
            {"tune", 'v', "tune"},
            {"tune:v", 'v', "tune"},
            {"x264-params", 'v', "x264-params"},
            {"x265-params", 'v', "x265-params"},
            {"svtav1-params", 'v', "svtav1-params"},
            {"deadline", 'v', "deadline"},
            {"cpu-used", 'v', "cpu-used"},
            {"row-mt", 'v', "row-mt"},
            {"usage", 'v', "usage"},
            {"speed", 'v', "speed"},
            {"application", 'a', "application"},
            {"movflags", 'f', "movflags"},
        };
        for (const Passed& p : table)
            if (n == p.option) return &p;
        return nullptr;
    }

    // An option with a value, by what it sets: the codecs and bit rates, the picture, the sound,
    // or the output as a whole.
    Result<void> applyValue(const std::string& arg, const std::string& n, const std::string& v) {
        // The first group that knows the option settles the result, whether success or error. No
        // name belongs to two groups, so their order does not change the outcome.
        if (auto r = applyCodecOrRate(arg, n, v)) return *r;
        if (auto r = applyVideoValue(arg, n, v)) return *r;
        if (auto r = applyAudioValue(arg, n, v)) return *r;
        if (auto r = applyOutputValue(arg, n, v)) return *r;
        return {};
    }

    // Each applyXValue: nullopt when the option is not of its kind.
    std::optional<Result<void>> applyCodecOrRate(const std::string& arg, const std::string& n,
                                                 const std::string& v) {
        // The plain form sets all three kinds at once, so in "-c copy -c:a mp2" the audio ends up
        // as mp2, while in the reverse order it ends up as copy.
        if (n == "c" || n == "codec") {
            m_plan.video.codec = m_plan.audio.codec = m_plan.subtitle.codec = v;
        } else if (n == "c:v" || n == "codec:v" || n == "vcodec") {
            m_plan.video.codec = v;
        } else if (n == "c:a" || n == "codec:a" || n == "acodec") {
            m_plan.audio.codec = v;
        } else if (n == "c:s" || n == "codec:s" || n == "scodec") {
            m_plan.subtitle.codec = v;
        } else {
            // Each row ties two spellings to the field they set. The table is built on each call
            // because it points into this object's plan.
            const struct {
                const char* name;
                const char* alias;
                std::optional<int64_t>* field;
            } rates[] = {
                {"b", "b:v", &m_plan.video.bitRate},
                {"b:a", "ab", &m_plan.audio.bitRate},
                {"maxrate", "maxrate:v", &m_plan.video.maxRate},
                {"minrate", "minrate:v", &m_plan.video.minRate},
                {"bufsize", "bufsize:v", &m_plan.video.bufSize},
            };
            for (const auto& rate : rates) {
                if (n != rate.name && n != rate.alias) continue;
                auto b = ParseBitRate(v);
                if (!b) return badValue(arg, v);
                *rate.field = *b;
                return Result<void>();
            }
            return std::nullopt;
        }
        return Result<void>();
    }

    std::optional<Result<void>> applyVideoValue(const std::string& arg, const std::string& n,
                                                const std::string& v) {
        if (n == "g" || n == "g:v") {
            auto g = parseInteger(v, 0, 1000000);
            if (!g) return badValue(arg, v);
            m_plan.video.gop = static_cast<int>(*g);
        } else if (n == "qscale" || n == "qscale:v" || n == "q" || n == "q:v") {
            // Fractions are allowed here, unlike for the other numeric options in this group, but
            // not negative values.
            auto q = parseSiNumber(v);
            if (!q || *q < 0) return badValue(arg, v);
            m_plan.video.qscale = *q;
        } else if (n == "r" || n == "r:v") {
            auto r = ParseFrameRate(v);
            if (!r) return makeError("Invalid frame rate value: '" + v + "'.");
            m_plan.video.frameRate = *r;
        } else if (n == "s" || n == "s:v") {
            int w = 0, h = 0;
            if (av_parse_video_size(&w, &h, v.c_str()) < 0)
                return makeError("Invalid frame size: '" + v + "'.");
            m_plan.video.width = w;
            m_plan.video.height = h;
        } else if (n == "pix_fmt" || n == "pix_fmt:v") {
            // The name is looked up only to refuse unknown formats early; the plan keeps the text.
            if (av_get_pix_fmt(v.c_str()) == AV_PIX_FMT_NONE)
                return makeError("Unknown pixel format requested: '" + v + "'.");
            m_plan.video.pixelFormat = v;
        } else if (n == "aspect" || n == "aspect:v") {
            auto a = ParseAspect(v);
            if (!a) return makeError("Invalid aspect ratio: '" + v + "'.");
            m_plan.video.aspect = *a;
        } else if (n == "tag:v" || n == "vtag") {
            auto t = ParseTag(v);
            if (!t) return badValue(arg, v);
            m_plan.video.tag = *t;
        } else if (n == "strict" || n == "strict:v" || n == "vstrict" || n == "strict:a" || n == "astrict") {
            auto s = parseStrict(v);
            if (!s) return badValue(arg, v);
            // The unsuffixed "strict" passes both tests and sets video and audio. The audio
            // spellings fail the first test and the video spellings fail the second, so each of
            // those sets one side.
            if (n != "strict:a" && n != "astrict") m_plan.video.strict = *s;
            if (n != "strict:v" && n != "vstrict") m_plan.audio.strict = *s;
        } else if (n == "vf" || n == "filter:v") {
            m_plan.video.filters = v;
        } else if (IsColourTag(n)) {
            return applyColourTag(arg, n, v);
        } else {
            return std::nullopt;
        }
        return Result<void>();
    }

    std::optional<Result<void>> applyAudioValue(const std::string& arg, const std::string& n,
                                                const std::string& v) {
        if (n == "tag:a" || n == "atag") {
            auto t = ParseTag(v);
            if (!t) return badValue(arg, v);
            m_plan.audio.tag = *t;
        } else if (n == "ac" || n == "ac:a") {
            auto c = parseInteger(v, 1, 64);
            if (!c) return badValue(arg, v);
            m_plan.audio.channels = static_cast<int>(*c);
        } else if (n == "ar" || n == "ar:a") {
            auto r = parseInteger(v, 1, 10000000);
            if (!r) return badValue(arg, v);
            m_plan.audio.sampleRate = static_cast<int>(*r);
        } else if (n == "vol") {
            auto vol = parseInteger(v, 0, 1000000);
            if (!vol) return badValue(arg, v);
            m_plan.volume = static_cast<int>(*vol);
        } else {
            return std::nullopt;
        }
        return Result<void>();
    }

    std::optional<Result<void>> applyOutputValue(const std::string& arg, const std::string& n,
                                                 const std::string& v) {
        if (n == "map") {
            auto m = parseMap(v);
            if (!m) return makeError("Invalid stream map: '" + v + "'.");
            // Maps are collected in the order written; unlike the other options, a second one does
            // not replace the first.
            m_plan.maps.push_back(*m);
        } else if (n == "t") {
            auto t = ParseTimeUs(v);
            if (!t || *t < 0) return makeError("Invalid duration for t: '" + v + "'.");
            // A length of nothing converts nothing; say so before the job starts.
            if (*t == 0)
                return makeError("The length to convert is 0 (-t 0): the trim's start and end are the same.");
            m_plan.durationUs = *t;
        } else if (n == "threads") {
            // "auto" and "0" store the same value, 0.
            if (v == "auto") {
                m_plan.threads = 0;
            } else {
                auto t = parseInteger(v, 0, 1024);
                if (!t) return badValue(arg, v);
                m_plan.threads = static_cast<int>(*t);
            }
        } else if (n == "f") {
            // Only the format name is given, with no file name or MIME type, so a format cannot be
            // picked here by a file extension.
            if (!av_guess_format(v.c_str(), nullptr, nullptr))
                return makeError("Requested output format '" + v + "' is not a suitable output format.");
            m_plan.format = v;
        } else if (n == "target") {
            return applyTarget(v);
        } else if (const Passed* p = PassedOption(n)) {
            if (v.empty()) return badValue(arg, v);
            // The letter from the table picks which set of options receives the value. Spellings
            // with the same library name share one entry, so in "-preset fast -preset:v slow" the
            // second wins.
            auto& to = p->to == 'v'   ? m_plan.video.codecOptions
                       : p->to == 'a' ? m_plan.audio.codecOptions
                                      : m_plan.formatOptions;
            to[p->name] = v;
        } else {
            return std::nullopt;
        }
        return Result<void>();
    }

    // A colour tag by its name in the libraries ("bt709", "arib-std-b67", "tv").
    Result<void> applyColourTag(const std::string& arg, const std::string& n, const std::string& v) {
        // The lookups return a negative value for an unknown name. The number serves only as that
        // check; the plan keeps the name, in the field chosen by the conditional below.
        int known = -1;
        if (n == "colorspace")
            known = av_color_space_from_name(v.c_str());
        else if (n == "color_primaries")
            known = av_color_primaries_from_name(v.c_str());
        else if (n == "color_trc")
            known = av_color_transfer_from_name(v.c_str());
        else
            known = av_color_range_from_name(v.c_str());
        if (known < 0) return badValue(arg, v);
        auto& vs = m_plan.video;
        (n == "colorspace"        ? vs.colorspace
         : n == "color_primaries" ? vs.colorPrimaries
         : n == "color_trc"       ? vs.colorTrc
                                  : vs.colorRange) = v;
        return {};
    }

    // Splits an optional norm prefix from the kind: "pal-dvd" gives Pal and "dvd". Picture and
    // codec settings go straight into the plan, so "-r 24 -target pal-dvd" ends at 25 frames per
    // second and the reverse order at 24. Rates and sizes go to m_defaults for finishTarget().
    Result<void> applyTarget(const std::string& value) {
        Norm norm = Norm::Unknown;
        std::string kind = value;
        static const std::pair<const char*, Norm> prefixes[] = {
            {"pal-", Norm::Pal}, {"ntsc-", Norm::Ntsc}, {"film-", Norm::Film}};
        for (const auto& [prefix, n] : prefixes) {
            if (value.rfind(prefix, 0) == 0) {
                norm = n;
                kind = value.substr(std::strlen(prefix));
            }
        }
        if (kind != "vcd" && kind != "svcd" && kind != "dvd")
            return makeError("Unknown target: '" + value + "'.");
        // The callback is asked only when the target has no prefix, and it may be an empty
        // function. If the norm is still unknown after that, the target is refused, since size and
        // frame rate depend on it.
        if (norm == Norm::Unknown && m_guessNorm) norm = m_guessNorm();
        if (norm == Norm::Unknown)
            return makeError("Could not determine norm (PAL/NTSC/NTSC-Film) for target '" + value +
                             "'. Prefix the target with \"pal-\", \"ntsc-\" or \"film-\".");
        const bool pal = norm == Norm::Pal;
        // Indexed by the numeric value of Norm, so the order here must match the enum. A plain
        // "dvd" with a guessed Pal is stored as "pal-dvd".
        static const char* const normNames[] = {"", "pal-", "ntsc-", "film-"};
        m_plan.target = normNames[static_cast<int>(norm)] + kind;

        auto& vs = m_plan.video;
        // 30000/1001 is about 29.97 and 24000/1001 about 23.976. Film differs from Ntsc only in
        // this rate: the choices below test for pal alone, so both get the same picture heights
        // and gop.
        const Ratio rate = pal ? Ratio{25, 1} : norm == Norm::Ntsc ? Ratio{30000, 1001} : Ratio{24000, 1001};
        // Starts afresh so that a second target inherits no defaults from the first: "svcd" sets
        // no muxRate and would otherwise keep the one from "vcd".
        m_defaults = TargetDefaults{};
        m_defaults.gop = pal ? 15 : 18;
        m_plan.format = kind;
        vs.frameRate = rate;
        if (kind == "vcd") {
            vs.codec = "mpeg1video";
            m_plan.audio.codec = "mp2";
            vs.width = 352;
            vs.height = pal ? 288 : 240;
            // With the three rates equal, the defaults ask for a constant bit rate.
            m_defaults.videoBitRate = m_defaults.maxRate = m_defaults.minRate = 1150000;
            m_defaults.bufSize = 327680;
            m_defaults.audioBitRate = 224000;
            m_plan.audio.sampleRate = 44100;
            m_plan.audio.channels = 2;
            m_defaults.packetSize = 2324;
            // The preload set next works out to 39600 * 1000000 / 90000 = 440000 microseconds. Its
            // int64_t factor is needed because the product, 39600000000, does not fit a 32-bit
            // int.
            m_defaults.muxRate = 1411200;
            // The pack clock starts at 36000 and the first packs carry only padding.
            m_defaults.preloadUs = (36000 + 3 * 1200) * int64_t{1000000} / 90000;
        } else if (kind == "svcd") {
            vs.codec = "mpeg2video";
            m_plan.audio.codec = "mp2";
            vs.width = 480;
            vs.height = pal ? 576 : 480;
            vs.pixelFormat = "yuv420p";
            m_defaults.videoBitRate = 2040000;
            m_defaults.maxRate = 2516000;
            m_defaults.minRate = 0;
            m_defaults.bufSize = 1835008;
            m_defaults.scanOffset = true;
            m_defaults.audioBitRate = 224000;
            m_plan.audio.sampleRate = 44100;
            m_defaults.packetSize = 2324;
        } else {
            vs.codec = "mpeg2video";
            m_plan.audio.codec = "ac3";
            vs.width = 720;
            vs.height = pal ? 576 : 480;
            vs.pixelFormat = "yuv420p";
            m_defaults.videoBitRate = 6000000;
            m_defaults.maxRate = 9000000;
            m_defaults.minRate = 0;
            m_defaults.bufSize = 1835008;
            m_defaults.packetSize = 2048;
            m_defaults.muxRate = 10080000;
            m_defaults.audioBitRate = 448000;
            m_plan.audio.sampleRate = 48000;
        }
        m_hasTarget = true;
        return {};
    }

    // Fills in what the options left open, so "-b 4M -target pal-dvd" keeps 4000000 for the video
    // while the maximum rate still becomes 9000000.
    void finishTarget() {
        if (!m_hasTarget) return;
        // Tests whether a value is present, not whether it is zero: a bit rate given as 0 is kept,
        // and a default minimum rate of 0 is written to the plan.
        auto fill = [](auto& field, const auto& value) {
            if (!field && value) field = value;
        };
        auto& vs = m_plan.video;
        fill(vs.bitRate, m_defaults.videoBitRate);
        fill(vs.maxRate, m_defaults.maxRate);
        fill(vs.minRate, m_defaults.minRate);
        fill(vs.bufSize, m_defaults.bufSize);
        fill(vs.gop, m_defaults.gop);
        fill(m_plan.audio.bitRate, m_defaults.audioBitRate);
        fill(m_plan.packetSize, m_defaults.packetSize);
        fill(m_plan.muxRate, m_defaults.muxRate);
        fill(m_plan.preloadUs, m_defaults.preloadUs);
        // emplace() leaves an entry that already exists as it is, in line with the rule for the
        // other defaults.
        if (m_defaults.scanOffset) vs.codecOptions.emplace("scan_offset", "1");
    }

    // A reference, not a copy: the function must outlive the parser.
    const std::function<Norm()>& m_guessNorm;
    OutputPlan m_plan;
    TargetDefaults m_defaults;
    bool m_hasTarget = false;
};

} // namespace

// Splits at white space outside double quotes. Quotes are dropped and may sit inside a token, so
// a"b c"d becomes the single token ab cd. There is no escape, so a token cannot contain a double
// quote; single quotes are ordinary characters.
Result<std::vector<std::string>> SplitOptions(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool inToken = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a token as begun even if nothing stands between the quotes, so "" yields an
            // empty token instead of vanishing.
            inToken = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inToken) out.push_back(cur);
            cur.clear();
            inToken = false;
        } else {
            cur += c;
            inToken = true;
        }
    }
    if (quoted) return makeError("Unterminated quote in the options: " + text);
    // The last token has no white space after it to push it out.
    if (inToken) out.push_back(cur);
    return out;
}

// Accepts a much smaller set than the output side, with exact spellings and no stream suffixes. If
// an option is repeated, the last value stands.
Result<InputPlan> ParseInputOptions(const std::string& text) {
    auto args = SplitOptions(text);
    if (!args) return args.error();
    InputPlan plan;
    const auto& a = *args;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& arg = a[i];
        if (arg == "-vn") {
            plan.noVideo = true;
        } else if (arg == "-an") {
            plan.noAudio = true;
        } else if (arg == "-sn") {
            plan.noSubtitle = true;
        } else if (arg == "-ss" || arg == "-t") {
            if (i + 1 >= a.size()) return makeError("Missing argument for option '" + arg + "'.");
            const std::string& v = a[++i];
            auto t = ParseTimeUs(v);
            // ParseTimeUs() accepts negative times, so they are refused here. Zero is allowed for
            // -ss, where it means the beginning of the file, but not for -t.
            if (!t || *t < 0) return makeError("Invalid duration for " + arg.substr(1) + ": '" + v + "'.");
            if (arg == "-t" && *t == 0)
                return makeError("The length to convert is 0 (-t 0): the trim's start and end are the same.");
            (arg == "-ss" ? plan.startUs : plan.durationUs) = *t;
        } else if (arg == "-vf") {
            if (i + 1 >= a.size()) return makeError("Missing argument for option '" + arg + "'.");
            plan.filters = a[++i];
            if (plan.filters.empty()) return makeError("Invalid filter chain for -vf: ''.");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return makeError("Unrecognized option '" + arg + "'.");
        } else {
            return makeError("Unexpected text '" + arg + "' in the input options.");
        }
    }
    return plan;
}

// The parser holds guessNorm by reference, which is fine because it lives only for this call.
Result<OutputPlan> ParseOutputOptions(const std::string& text, const std::function<Norm()>& guessNorm) {
    auto args = SplitOptions(text);
    if (!args) return args.error();
    OutputParser parser(guessNorm);
    return parser.parse(*args);
}

// Takes the SI suffixes: "1.5M" gives 1500000 and "192kB" gives 1536000. The upper limit keeps the
// value within the range of llround().
std::optional<int64_t> ParseBitRate(const std::string& text) {
    auto v = parseSiNumber(text);
    if (!v || *v < 0 || *v > 1e15) return std::nullopt;
    // Rounds where parseInteger() would refuse a fraction: "128.0006k" is 128000.6 and becomes
    // 128001.
    return std::llround(*v);
}

// The last argument selects durations rather than dates: "90" gives 90000000 and "00:01:30.5"
// gives 90500000. A leading minus is accepted, so callers that need a length must check the sign.
std::optional<int64_t> ParseTimeUs(const std::string& text) {
    int64_t us = 0;
    if (text.empty() || av_parse_time(&us, text.c_str(), 1) < 0) return std::nullopt;
    return us;
}

// Accepts whole rates, fractions and the library's names: "25" gives 25/1 and "30000/1001" stays
// exact. Zero and negative rates are refused, so neither part of the result can be 0.
std::optional<Ratio> ParseFrameRate(const std::string& text) {
    AVRational r{0, 1};
    if (text.empty() || av_parse_video_rate(&r, text.c_str()) < 0 || r.num <= 0 || r.den <= 0)
        return std::nullopt;
    return Ratio{r.num, r.den};
}

// "16:9" gives 16 and 9. A ratio is reduced with 255 as the limit for either term, so a decimal
// value may come back as a close approximation.
std::optional<Ratio> ParseAspect(const std::string& text) {
    AVRational q{0, 1};
    if (text.empty() || av_parse_ratio(&q, text.c_str(), 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0)
        return std::nullopt;
    return Ratio{q.num, q.den};
}

std::optional<uint32_t> ParseTag(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 0 goes by the prefix: "0x10" is 16 and a leading zero means octal, so "010" is 8. The
    // text counts as a number only if it is used up entirely, which sends "avc1" on to the fourcc
    // below.
    long long n = std::strtoll(text.c_str(), &end, 0);
    if (end && *end == '\0' && errno == 0) {
        if (n < 0 || n > 0xFFFFFFFFLL) return std::nullopt;
        return static_cast<uint32_t>(n);
    }
    // Not a number: the first four characters are the fourcc, first character lowest.
    uint32_t tag = 0;
    // "avc1" becomes 0x31637661, with 'a' (0x61) in the lowest byte. A shorter text leaves the
    // upper bytes 0, and characters after the fourth are ignored. The cast to uint8_t keeps a byte
    // of 0x80 or more from being sign-extended over the others.
    for (size_t i = 0; i < 4 && i < text.size(); ++i)
        tag |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return tag;
}

} // namespace clipmoth::media
