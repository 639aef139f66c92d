#pragma once
// DVD import: the titles of a drive, a VIDEO_TS folder or an ISO image become source items,
// the main movie (the longest title) or every title. No windows here: the caller asks the
// replace question, shows the load-mode dialog, the busy state and the progress dialog, and
// repaints; this part reads the titles through the DVD library, probes each through its locator
// and fills the items.
// Thread: ImportDvdTitles runs on the list's thread and blocks it while it reads the disc;
// AsyncDvdImport runs the same steps (ScanDvdTitles, ReadDvdTitleItem) on a worker thread and
// touches the list on the owner's thread only.
#include "common/Image.h"
#include "media/DvdSource.h"
#include "sources/DVDItem.h"
#include "sources/DVDPlugIn.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clipmoth::sources {

constexpr int kDvdThumbWidth = 64;
constexpr int kDvdThumbHeight = 49;

// The message of a source without titles, captioned "Message" with the information icon.
constexpr const char* kNoDvdTitlesMessage = media::kNoDvdTitles;
// Asked ("Tip", Yes/No) before a DVD replaces a list of video files.
constexpr const char* kDvdReplaceQuestion =
    "If you want load DVD, you must remove current video.\rAre you sure remove current video?";

// The status a title of a damaged disc shows in the list after the import: converting it fails
// where the disc cannot be read.
constexpr const char* kDamagedTitleStatus = "Damaged: this title cannot be read in full";

// True when the list holds video files, so the window asks kDvdReplaceQuestion first.
bool DvdImportAsksFirst(const SourceList& list);

// The volume label of a drive or an ISO image from its ISO 9660 primary volume descriptor,
// trailing blanks removed; empty for a folder or when there is none.
std::string VolumeLabel(const std::string& source);

// label + "_Title" + titleNumber, each of / \ : * ? " < > | in the label made "_".
std::string DvdOutputBaseName(const std::string& label, int titleNumber);

// The 64 x 49 picture of a title: black, a green panel with a grey outline, and in white
// "Title N" over the duration text.
Image DrawTitleThumbnail(int titleNumber, const std::string& durationText);

// The source video bit rate of a title (bit/s): as for files, capped at 7500000.
int64_t DvdSourceVideoBitRate(const std::string& infoText, int64_t streamBitRate);

// What the probe of one title found (the decoder's view of its locator).
struct TitleProbe {
    bool opened = false; // one picture decoded
    bool hasVideo = false;
    bool hasAudio = false;
    int64_t videoBitRate = 0; // bit/s, from DvdSourceVideoBitRate
    double frameRate = 0;
    std::string aspectText = "-1"; // stream 0's display aspect as a number text
    int64_t sampleRate = 0;
    int channels = 0;
    std::string videoCodec;
    std::string audioCodec;
};

// Opens a locator and decodes one picture. The import's default probe runs media::Prober.
using TitleProber = std::function<TitleProbe(const std::string& locator)>;
TitleProbe ProbeTitle(const std::string& locator);

struct DvdImportOptions {
    bool allTitles = true; // the stored load mode: every title, or the main movie only
    // When set, asked once the source has titles (their count given), before anything changes:
    // the load mode to use (true every title), in place of allTitles.
    std::function<bool(int titleCount)> chooseMode;
    // Before each title: the progress bar's position and maximum and the label's text.
    std::function<void(int position, int maximum, const std::string& text)> progress;
    // Asked before each title; true stops the import there (the titles added so far stay).
    std::function<bool()> cancelled;
    TitleProber probe; // empty: ProbeTitle
    // Gives a new item the current profile's output settings and size estimate
    // (profiles::ApplyProfileToItem in DVD mode), after the probe and before it is appended.
    std::function<void(TDVDItem&)> prepareItem;
};

struct DvdImportResult {
    bool noTitles = false; // nothing changed; show kNoDvdTitlesMessage
    int titleCount = 0;    // as the library enumerated them
    int added = 0;
    std::vector<int> unreadable; // numbers of the titles the library could not read at all
    bool cancelled = false;
    std::string label; // the volume label the names were made from
};

// The import after the question and the load-mode dialog: counts the titles (none: nothing
// changes), sets DVD mode and empties the list, reads the label and the longest duration, then
// reads, fills, probes and appends each title (only those of the longest duration for the main
// movie). Afterwards the first item is current. A title that cannot be read is skipped; one that
// cannot be probed is still listed; one the library found damaged is listed with
// kDamagedTitleStatus.
DvdImportResult ImportDvdTitles(DvdTitleLibrary& library, const std::string& source, SourceList& list,
                                const DvdImportOptions& options = {});

// The import's steps, which touch no list (so they may run on any thread, one at a time for a
// library).
struct DvdTitleScan {
    int count = 0;       // as the library enumerated them; 0: none
    double longest = 0;  // seconds, the main movie's duration
    std::string label;   // the volume label the names are made from
};
// Enumerates the source's titles, reads its label and the longest title's duration. The
// library's "last enumerated source" is this one afterwards.
DvdTitleScan ScanDvdTitles(DvdTitleLibrary& library, const std::string& source);

enum class DvdTitleRead { Filled, Skipped, Unreadable };
// Reads title index (0-based) of the scanned source into it, fills it and probes it (probe empty:
// ProbeTitle). Skipped: not the main movie when only that is wanted. prepareItem is the caller's.
DvdTitleRead ReadDvdTitleItem(DvdTitleLibrary& library, const std::string& source, const DvdTitleScan& scan,
                              int index, bool allTitles, const TitleProber& probe, TDVDItem& it);
// The progress label before title index of count.
std::string DvdTitleProgressText(int index, int count, bool allTitles);

// The locator of an item of a DVD source with its stored choice, read from fromChapter on.
std::string ItemLocatorText(const TDVDItem& item, const std::string& source, int fromChapter);

} // namespace clipmoth::sources
