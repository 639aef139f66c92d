/*
 * Encodes a picture as BMP or JPEG in memory and only then touches the disk, so an encoding error
 * leaves the target alone. A new name is written directly; an existing one is replaced through a
 * temporary file and a rename.
 */
#include "preview/SnapshotFile.h"

#include "media/PictureFiles.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace clipmoth::preview {

namespace {

// The encoders take 24-bit pictures.
Image to24(const Image& in) {
    if (in.bytesPerPixel == 3) return in;
    Image out = Image::blank(in.width, in.height, 3);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.row(y)[x * 3 + c] = in.row(y)[x * in.bytesPerPixel + c];
    return out;
}

} // namespace

Result<void> WriteSnapshotFile(const std::string& path, const Image& picture, PictureKind kind) {
    if (picture.empty()) return makeError("no picture to save");
    const Image pic = to24(picture);
    std::string bytes;
    if (kind == PictureKind::Bmp) {
        bytes = media::EncodeBmp(pic);
    } else {
        auto jpeg = media::EncodeJpeg(pic);
        if (!jpeg) return jpeg.error();
        bytes = std::move(*jpeg);
    }
    std::error_code ec;
    // An error from exists also counts as "not there" and takes this direct path.
    if (!std::filesystem::exists(path, ec)) return media::WriteNewFile(path, bytes);
    // Replacing a file the person chose to replace: the new picture is complete before it moves in.
    const std::string fresh = path + ".new" + std::to_string(::getpid());
    if (auto written = media::WriteNewFile(fresh, bytes); !written) return written;
    std::filesystem::rename(fresh, path, ec);
    if (ec) {
        std::filesystem::remove(fresh, ec);
        return makeError("cannot replace " + path, ec.message());
    }
    return {};
}

} // namespace clipmoth::preview
