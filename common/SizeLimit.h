#pragma once
// Size limits written as text, as the command line, the catalogue and the panel give them.
#include <cstdint>
#include <optional>
#include <string>

namespace clipmoth {

// A number (decimals allowed) with "K", "M" or "G" (powers of 1000) or "KiB", "MiB", "GiB"
// (powers of 1024); a bare number is bytes; "B" may follow K, M and G ("25MB"), and one blank
// may stand before the unit. Letter case is ignored. Nothing for an empty, zero, negative or
// malformed text.
std::optional<int64_t> ParseSizeLimit(const std::string& text);

} // namespace clipmoth
