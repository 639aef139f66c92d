#pragma once
// The rules of a snapshot: the picture's saved size (a DVD title stretched to its display aspect,
// a file with non-square pixels stretched to its sample aspect), the proposed name and folder,
// the save dialog's filter and the extension of the name chosen, and the picture file written.
// Pure functions, any thread.
#include "common/Image.h"
#include "common/Result.h"

#include <ctime>
#include <functional>
#include <string>

namespace clipmoth::preview {

// The save dialog's filter: entry 1 JPEG, entry 2 BMP.
constexpr const char* kSnapshotFilter = "JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp";
constexpr int kJpegFilter = 1;
constexpr int kBmpFilter = 2;
constexpr const char* kSnapshotError = "Error, picture has not been saved.";
constexpr const char* kSnapshotErrorCaption = "Tips";

// The width a frame is saved with, its height kept. aspectText is the DVD title's aspect text
// ("TV(4:3)", "HDTV(16:9)", "Unknown"); a known one gives round(height x W / H) rounded down to
// an even number. For "Unknown" (every file) the frame's sample aspect decides: non-square pixels
// give round(width x sarNum / sarDen) rounded down to an even number; square pixels, or none
// stated, keep the width. A text that cannot be read keeps the width too.
int SnapshotWidth(int width, int height, const std::string& aspectText, int sarNum, int sarDen);

// A picture resampled to a new size with the Hermite filter (a smooth cubic of support 1);
// keeps its bytes per pixel. The same picture when the size is unchanged or not positive.
Image ResampleHermite(const Image& in, int width, int height);

// The frame as it is saved: stretched to SnapshotWidth.
Image StretchForSnapshot(const Image& frame, const std::string& aspectText, int sarNum, int sarDen);

// "Title" + (itemIndex + 1) + "(YYYY-MM-DD HH.MM.SS)" of the local time.
std::string ProposedSnapshotName(int itemIndex, const std::tm& localTime);

// The snapshot folder with a trailing "/".
std::string SnapshotFolder(const std::string& snapDir);

// The name confirmed in the dialog with the chosen filter's extension: an ending ".jpg" or
// ".bmp" (any letter case) is replaced, any other name keeps every character and gets the
// extension appended.
std::string WithSnapshotExtension(const std::string& chosen, int filterIndex);

// True when the name's extension is ".bmp" (any letter case): saved as a bitmap, else as JPEG.
bool IsBitmapName(const std::string& name);

enum class PictureKind { Bmp, Jpeg };
// Writes a 24-bit picture as a bitmap or as a JPEG at quality 100.
using PictureWriter =
    std::function<Result<void>(const std::string& path, const Image& picture, PictureKind kind)>;

} // namespace clipmoth::preview
