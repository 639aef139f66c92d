// The profile catalogue reader on any text: it reads the profiles or refuses the file, and never
// crashes or reads out of bounds.
#include "profiles/Format.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto catalogue = clipmoth::profiles::Catalogue::parse(text);
    if (catalogue) {
        for (const auto& f : catalogue->profiles()) {
            (void)clipmoth::profiles::CategoryName(f.Category);
            (void)clipmoth::profiles::SplitCommaList(f.Resolutions);
            (void)clipmoth::profiles::SplitCommaList(f.AudioEnclist);
        }
        (void)catalogue->findByName("Lumia");
    }
    return 0;
}
