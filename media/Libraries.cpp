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

void InitLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("CLIPMOTH_FFMPEG_LOG")) av_log_set_level(AV_LOG_QUIET);
    });
}

} // namespace clipmoth::media
