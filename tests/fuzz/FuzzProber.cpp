// The prober on small files of any content: it opens them or says why not, describes what it
// opened, seeks and decodes a picture or two, as the import does, and never crashes or hangs.
#include "common/Image.h"
#include "media/Prober.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string scratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("clipmoth-fuzz-probe-" + std::to_string(::getpid())))
            .string();
    return path;
}

} // namespace

// The libraries' complaints about broken input would drown the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0; // small inputs only: the point is the parsing, not the decoding
    const std::string path = scratchPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    clipmoth::media::Prober prober;
    if (prober.open(path)) {
        (void)prober.fileInfoText();
        (void)prober.defaultVideoStream();
        (void)prober.defaultAudioStream();
        prober.seek(100000);
        clipmoth::Image picture;
        if (prober.decodeNextVideoFrame()) prober.copyPicture(picture, 3);
        if (prober.decodeNextVideoFrame()) prober.copyPicture(picture, 4);
    }
    prober.close();
    std::filesystem::remove(path);
    return 0;
}
