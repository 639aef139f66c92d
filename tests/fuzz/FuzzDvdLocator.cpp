// The DVD locator parser on any text: a locator or nothing, and what it reads builds the same
// locator again.
#include "media/DvdLocator.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clipmoth::media;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)IsDvdLocator(text);
    const auto locator = ParseDvdLocator(text);
    if (locator) {
        const auto again = ParseDvdLocator(BuildDvdLocator(*locator));
        if (!again || !(*again == *locator)) __builtin_trap();
    }
    return 0;
}
