// The transcoder's option parser on any text: a plan or a refusal, never a crash.
#include "media/TranscodeOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clipmoth::media;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseInputOptions(text);
    (void)ParseOutputOptions(text, [] { return Norm::Pal; });
    (void)ParseOutputOptions(text);
    (void)ParseBitRate(text);
    (void)ParseTimeUs(text);
    (void)ParseFrameRate(text);
    (void)ParseAspect(text);
    (void)ParseTag(text);
    return 0;
}
