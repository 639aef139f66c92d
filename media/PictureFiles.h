#pragma once
// Picture files for snapshots: a 24-bit Windows bitmap or a JPEG at the highest quality, and a
// write that never replaces or half-writes a file.
// Thread: any; nothing is shared.
#include "common/Image.h"
#include "common/Result.h"

#include <string>

namespace clipmoth::media {

// A 24-bit Windows bitmap (rows bottom-up, each padded to 4 bytes, 72 dpi) of a 24-bit picture.
std::string EncodeBmp(const Image& picture);

// A baseline JPEG at the highest quality (every quantiser 1, no chroma subsampling) of a 24-bit
// picture.
Result<std::string> EncodeJpeg(const Image& picture);

// Writes bytes to a new file at path: written beside it first and then linked into place, so a
// failure never leaves a partial file under the name and an existing file is never replaced
// ("PATH already exists; it is left as it is").
Result<void> WriteNewFile(const std::string& path, const std::string& bytes);

} // namespace clipmoth::media
