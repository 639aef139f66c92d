#pragma once
// Saving a snapshot: a 24-bit bitmap or a JPEG at the highest quality, under the name the person
// confirmed in the save dialog (which asked before an existing file is replaced). The file is
// written beside its name first and then moved over it, so a failure leaves no partial picture
// and keeps an existing file as it was.
// Thread: any.
#include "preview/Snapshot.h"

namespace clipmoth::preview {

Result<void> WriteSnapshotFile(const std::string& path, const Image& picture, PictureKind kind);

} // namespace clipmoth::preview
