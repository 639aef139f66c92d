/*
 * Asks FFmpeg's tables what they hold by name or file extension, and sets the libraries' log
 * level, which is shared by the whole process. The look-ups keep no state here; the log functions
 * share a once-only initialisation.
 */
#include "media/Libraries.h"

#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace clipmoth::media {

bool HasEncoder(const std::string& name) {
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

bool HasMuxer(const std::string& shortName) {
    return av_guess_format(shortName.c_str(), nullptr, nullptr) != nullptr;
}

bool HasFilter(const std::string& name) {
    return avfilter_get_by_name(name.c_str()) != nullptr;
}

// Works from the name alone, without opening the file: extension to muxer, muxer to codec id, id
// to encoder.
std::string DefaultEncoderFor(const std::string& fileName, StreamKind kind) {
    const AVOutputFormat* format = av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!format) return {};
    const AVMediaType type = kind == StreamKind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodecID id = av_guess_codec(format, nullptr, fileName.c_str(), nullptr, type);
    if (id == AV_CODEC_ID_NONE) return {};
    const AVCodec* encoder = avcodec_find_encoder(id);
    return encoder ? encoder->name : std::string();
}

void InitLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("CLIPMOTH_FFMPEG_LOG")) av_log_set_level(AV_LOG_QUIET);
    });
}

void ShowLibraryLog(bool show) {
    // Uses up the once flag first, so that a later InitLibraries cannot undo the level set below.
    InitLibraries();
    av_log_set_level(show ? AV_LOG_WARNING : AV_LOG_QUIET);
}

} // namespace clipmoth::media
