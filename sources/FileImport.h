#pragma once
// File import: probes the chosen files and turns each accepted one into a source item filled
// from the probe and the current profile. No windows here: the caller asks the DVD question,
// runs the file dialog, shows the busy state and repaints; this part decides and fills.
// Thread: the interface thread (the list is only touched there).
#include "common/Image.h"
#include "profiles/Format.h"
#include "sources/DVDItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::media {
class Prober;
}

namespace clipmoth::sources {

// Thumbnail size of a file item.
constexpr int kFileThumbWidth = 50;
constexpr int kFileThumbHeight = 38;

struct ImportSkip {
    std::string path;   // as chosen
    std::string reason; // fit for a message or a log line, e.g. "already listed"
};

struct ImportResult {
    int added = 0;                  // items appended to the list
    bool replacedDvdTitles = false; // the list held DVD titles and was emptied first
    std::vector<ImportSkip> skipped;
};

struct ImportOptions {
    // Called before each file and before each append, so the interface can process pending
    // events while a long import runs. May be empty.
    std::function<void()> processEvents;
};

// True when the list holds DVD titles that an import of files would replace; the window asks
// "If you want load video, you must remove current DVD title.\rAre you sure remove current DVD
// title?" first and imports nothing on No.
bool ImportReplacesDvdTitles(const SourceList& list);

// The import proper, after the question and the file dialog: when the list is in DVD mode its
// items are freed; DVD mode is cleared; then every path, in order, is probed and either appended
// as a new item or skipped with its reason (already listed by exact path, cannot be opened, no
// decodable video frame, a single picture). Relative paths are made absolute first. Never throws;
// a broken file only produces a skip. Does not change the current index: see MakeListReady.
ImportResult ImportFiles(const std::vector<std::string>& paths, SourceList& list,
                         const profiles::TFormat& profile, int profileIndex,
                         const ImportOptions& options = {});

// After an import that left items in the list: the first item becomes current and checked.
// Returns false (nothing changed) for an empty list.
bool MakeListReady(SourceList& list);

// Probes one file and returns the filled item, not yet appended; listCount is the number of items
// already listed (it numbers the output name). On a skip returns null and sets reason.
std::unique_ptr<TDVDItem> ProbeFileItem(const std::string& fullPath, int listCount,
                                        const profiles::TFormat& profile, int profileIndex,
                                        std::string& reason);

// ---- the rules of the fill, pure, for the import and its tests ----

// Source video bit rate in bit/s from the prober's information text and the default video
// stream's own rate (bit/s, 0 when unknown): a stream rate in (1000, 9000000) wins; else the
// overall "bitrate: N kb/s"; without a readable number 1000 kbit/s.
int64_t SourceVideoBitRate(const std::string& infoText, int64_t streamBitRate);

// The duration's "HH:MM:SS.mmm" (12 characters) from the information text, empty when absent.
std::string ReportDurationText(const std::string& infoText);
// The size text after "File Size: " up to the end of its line, in upper case.
std::string ReportSizeText(const std::string& infoText);

// Estimated output size text: profile rates, or the source rates where the profile gives -1.
std::string OutputSizeText(int64_t durationUs, int64_t profileAudioBitRate, int64_t profileVideoBitRate,
                           int64_t sourceAudioBitRate, int64_t sourceVideoBitRate);

// "a.b.mp4" with 3 items listed gives "a_b_mp4_Output_4" (folder dropped, every "." made "_").
std::string OutputBaseName(const std::string& path, int listCount);

// The extension in upper case without its point, empty when the name has none.
std::string SourceKindOf(const std::string& path);

// Number text of the video stream's display aspect: -1 (no video) gives "0"; 0 gives width / height.
std::string SourceAspectText(double stream0Aspect, int width, int height);

// A 24-bit thumbnail: black, the picture shrunk (area filter) to fit with its aspect kept, centred.
// An empty picture gives an empty image.
Image MakeThumbnail(const Image& picture, int width = kFileThumbWidth, int height = kFileThumbHeight);

} // namespace clipmoth::sources
