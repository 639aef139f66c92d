#pragma once
// File import: probes the chosen files and turns each accepted one into a source item filled
// with what the probe learned of the source. No windows here: the caller asks the DVD question,
// runs the file dialog, shows the busy state and repaints; this part decides and fills. The
// output settings are the caller's: it applies the current profile to each new item through
// ImportOptions::prepareItem (profiles::ApplyProfileToItem) before the item is appended.
// Thread: ImportFiles runs on the caller's thread and probes on worker threads of its own; the
// list is only touched on the caller's thread. AsyncImport (sources/AsyncImport.h) does the same
// without blocking the caller.
#include "common/Image.h"
#include "common/Result.h"
#include "sources/DVDItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    std::vector<ItemId> addedIds;   // the new items, in the order they were appended
    std::vector<ImportSkip> skipped;
};

// What a probe does beyond the facts every caller needs.
struct ProbeOptions {
    // The list's thumbnail: the probe seeks 0.1 s in, past a possibly black first picture, and
    // decodes one picture more for it. Without it (the command-line tool shows none) the probe
    // checks the first picture that decodes and leaves the thumbnail empty; every other field
    // of the item is the same.
    bool thumbnail = true;
};

struct ImportOptions {
    // Called on the caller's thread with each new item just before it is appended: the caller
    // fills the output settings from the current profile here. May be empty.
    std::function<void(TDVDItem&)> prepareItem;
    // Files probed at once; 0: the processor count.
    int threads = 0;
    ProbeOptions probe;
};

// True when the list holds DVD titles that an import of files would replace; the window asks
// "If you want load video, you must remove current DVD title.\rAre you sure remove current DVD
// title?" first and imports nothing on No.
bool ImportReplacesDvdTitles(const SourceList& list);

// The import proper, after the question and the file dialog: when the list is in DVD mode its
// items are freed; DVD mode is cleared; then every path is probed (several at once) and, in the
// order given, either appended as a new item or skipped with its reason (already listed by exact
// path, cannot be opened, no decodable video frame, a single picture). Relative paths are made
// absolute first. Never throws; a broken file only produces a skip. Does not change the current
// index: see MakeListReady.
ImportResult ImportFiles(const std::vector<std::string>& paths, SourceList& list,
                         const ImportOptions& options = {});

// After an import that left items in the list: the first item becomes current and checked.
// Returns false (nothing changed) for an empty list.
bool MakeListReady(SourceList& list);

// Probes one file (any thread) and returns the item filled with what the probe learned of the
// source, not yet appended and without output settings or output name; or the reason for the
// skip. With a thumbnail, a file whose frame after the 0.1 s seek does not decode is decoded from
// its start before it is given up.
Result<std::unique_ptr<TDVDItem>> ProbeFile(const std::string& fullPath, const ProbeOptions& options = {});

// What the list decides when a probed item is appended: the output name, numbered after the
// items already listed.
void NameForList(TDVDItem& item, int listCount);

// The absolute, normalised form of a chosen path, as items keep it in sourceName.
std::string ImportPath(const std::string& path);

// ---- the rules of the fill, pure, for the import and its tests ----

// Source video bit rate in bit/s from the prober's information text and the default video
// stream's own rate (bit/s, 0 when unknown): a stream rate in (1000, 9000000) wins; else the
// overall "bitrate: N kb/s"; without a readable number 1000 kbit/s.
int64_t SourceVideoBitRate(const std::string& infoText, int64_t streamBitRate);

// The duration's "HH:MM:SS.mmm" (12 characters) from the information text, empty when absent.
std::string ReportDurationText(const std::string& infoText);
// The size text after "File Size: " up to the end of its line, in upper case.
std::string ReportSizeText(const std::string& infoText);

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
