#include "media/TranscodePasses.h"

#include "media/MpegPassPlan.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

namespace clipmoth::media {

namespace {

// The encoders built on libavcodec's own MPEG-style rate control: their second pass reads the
// first pass's lines (one per picture) through stats_in.
bool usesMpegRateControl(const std::string& name) {
    static const std::set<std::string> names = {"mpeg4", "msmpeg4",    "msmpeg4v2",  "h263", "h263p",
                                                 "flv",   "mpeg1video", "mpeg2video"};
    return names.count(name) != 0;
}

// Refuses a second pass of the MPEG-style rate control that it would refuse itself (libavcodec 59
// then frees its rate expression twice and the process aborts): the encoder's own plan, worked
// out on the first pass's lines with the values it will open with. The plan must also hold at 99 %
// of the rates, a margin for the rounding of a search that ends on a threshold.
Result<void> checkMpegPass(const std::string& stats, const AVCodecContext* enc, const AVDictionary* opts) {
    auto rc = MpegRateControlOf(enc, opts);
    if (!rc) return rc.error();
    const auto holds = [&](double share) -> Result<bool> {
        MpegRateControl at = *rc;
        at.bitRate = static_cast<int64_t>(static_cast<double>(rc->bitRate) * share);
        at.maxRate = static_cast<int64_t>(static_cast<double>(rc->maxRate) * share);
        at.minRate = static_cast<int64_t>(static_cast<double>(rc->minRate) * share);
        at.bufferSize = static_cast<int>(static_cast<double>(rc->bufferSize) * share);
        auto v = PlanMpegPass(stats, at);
        if (!v) return v.error();
        return v->accepted;
    };
    const auto fits = [&](double share) -> Result<bool> {
        auto a = holds(share);
        if (!a || !*a) return a;
        return holds(share * 0.99);
    };
    auto now = fits(1);
    if (!now) return now.error();
    if (rc->bitRate > 0 && *now) return {};
    // The least rate it takes: doubled until the plan holds, then halved down to a percent.
    double lo = 1, hi = 2;
    bool found = false;
    for (int i = 0; i < 16 && !found && rc->bitRate > 0; ++i, hi *= 2) {
        auto f = fits(hi);
        if (!f) return f.error();
        if (*f)
            found = true;
        else
            lo = hi;
    }
    if (found) {
        hi /= 2;
        while (hi - lo > 0.01 * lo) {
            const double mid = (lo + hi) / 2;
            auto f = fits(mid);
            if (!f) return f.error();
            (*f ? hi : lo) = mid;
        }
    }
    const std::string needs =
        found ? "at least " +
                    std::to_string(static_cast<int64_t>(static_cast<double>(rc->bitRate) * hi / 1000) + 1) +
                    " kbit/s"
              : "a higher rate";
    return makeError("The file cannot be made to fit: its encoder needs " + needs +
                     " for this picture at this frame size, and the size limit leaves " +
                     std::to_string(enc->bit_rate / 1000) +
                     " kbit/s. Choose a larger size, a smaller frame or another video encoder.");
}

} // namespace

bool HasTwoPasses(const AVCodec* codec, const AVDictionary* opts) {
    if (!codec) return false;
    const std::string name = codec->name;
    if (name == "libvpx" || name == "libvpx-vp9") {
        // Under the realtime deadline libvpx writes no first-pass statistics, and its second pass
        // runs at the good deadline whatever it is given: many times a realtime pass's time. A
        // realtime job keeps its one pass, with the check.
        const AVDictionaryEntry* e = av_dict_get(opts, "deadline", nullptr, 0);
        if (!e) e = av_dict_get(opts, "quality", nullptr, 0); // libvpx's other name for it
        return !(e && (!std::strcmp(e->value, "realtime") || !std::strcmp(e->value, "rt")));
    }
    return WritesOwnStats(codec) || name == "libaom-av1" || usesMpegRateControl(name);
}

bool WritesOwnStats(const AVCodec* codec) {
    return codec && (!std::strcmp(codec->name, "libx264") || !std::strcmp(codec->name, "libx265"));
}

Result<std::unique_ptr<PassStats>> PassStats::create() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "clipmoth-pass-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return makeError("Cannot make a folder for the first pass's statistics in " + base.string() + ".",
                         std::strerror(errno));
    auto stats = std::unique_ptr<PassStats>(new PassStats());
    stats->m_folder = pattern;
    stats->m_file = pattern + "/video.log";
    return stats;
}

PassStats::~PassStats() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

Result<void> ConfigurePass(AVCodecContext* enc, const AVCodec* codec, AVDictionary** opts, int pass,
                           const std::string& statsFile) {
    if (pass != 1 && pass != 2) return {};
    const std::string name = codec->name;
    enc->flags |= pass == 1 ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
    if (name == "libx264") {
        av_dict_set(opts, "stats", statsFile.c_str(), 0);
        // x264's second pass corrects its aim against a buffer of twice the rate (times the root
        // of the length) per unit of tolerance: on a short job at a high rate it lands 5 to 10 %
        // under it. A tenth of that tolerance lands within 1 % (both passes get it, unless the
        // options set their own).
        const AVDictionaryEntry* own = av_dict_get(*opts, "x264-params", nullptr, 0);
        std::string params = own ? own->value : "";
        if (params.find("ratetol") == std::string::npos) {
            params += params.empty() ? "ratetol=0.1" : ":ratetol=0.1";
            av_dict_set(opts, "x264-params", params.c_str(), 0);
        }
        return {};
    }
    if (name == "libx265") {
        const std::string params = "pass=" + std::to_string(pass) + ":stats=" + statsFile;
        av_dict_set(opts, "x265-params", params.c_str(), 0);
        return {};
    }
    if (pass == 1) return {};
    std::ifstream in(statsFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) return makeError("The first pass left no statistics for the second.");
    if (usesMpegRateControl(name)) {
        auto r = checkMpegPass(text.str(), enc, *opts);
        if (!r) return r;
    }
    enc->stats_in = av_strdup(text.str().c_str());
    if (!enc->stats_in) return makeError("Out of memory.");
    return {};
}

void FreeStatsIn(AVCodecContext* enc) {
    if (enc) av_freep(&enc->stats_in);
}

StatsWriter::~StatsWriter() {
    if (m_file) std::fclose(m_file);
}

Result<void> StatsWriter::open(const std::string& file) {
    m_file = std::fopen(file.c_str(), "wb");
    if (!m_file) return makeError("Cannot write the first pass's statistics.", std::strerror(errno));
    return {};
}

Result<void> StatsWriter::take(const AVCodecContext* enc) {
    if (!m_file || !enc->stats_out || !*enc->stats_out) return {};
    if (m_last == enc->stats_out) return {};
    m_last = enc->stats_out;
    if (std::fputs(enc->stats_out, m_file) < 0)
        return makeError("Cannot write the first pass's statistics.", std::strerror(errno));
    return {};
}

Result<void> StatsWriter::close() {
    if (!m_file) return {};
    const int rc = std::fclose(m_file);
    m_file = nullptr;
    if (rc != 0) return makeError("Cannot write the first pass's statistics.", std::strerror(errno));
    return {};
}

} // namespace clipmoth::media
