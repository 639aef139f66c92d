#include "media/TranscodePasses.h"

#include <cerrno>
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
}

namespace clipmoth::media {

bool HasTwoPasses(const AVCodec* codec) {
    // The encoders that take their statistics through stats_out/stats_in (libvpx, libaom, the
    // MPEG-4 family) are left to one pass with the check: opening mpeg4 for a first pass in a
    // job corrupted the heap here, and that is not understood yet.
    return WritesOwnStats(codec);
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
