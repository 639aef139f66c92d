/*
 * Turns the titles of a DVD source into items of a source list. A scan comes first and yields the
 * title count, the volume label and the longest duration; reading a title then needs that scan to
 * name the item and to recognise the main movie. ImportDvdTitles runs the whole sequence in one
 * blocking pass, while the scan, the progress text and the reading of one title are also separate
 * functions, so a caller can spread them over threads. The list is changed only once the scan has
 * found a title.
 */
#include "sources/DVDImport.h"

#include "common/TextFormat.h"
#include "media/DvdLocator.h"
#include "media/Prober.h"
#include "sources/FileImport.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::sources {

namespace {

// Upper limit in bit/s: a title reported at 9800000 is recorded as 7500000, which also bounds the
// size estimate.
constexpr int64_t kMaxSourceVideoBitRate = 7500000;

// A 5 x 7 pixel font for the few characters a title picture shows; one row per byte, the
// leftmost pixel in bit 4.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// Holds just the digits, the colon and the letters of "Title"; a caption with another character
// needs a new entry, or drawText leaves a gap for it.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
};

void setPixel(Image& im, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Clips silently, so a long caption is cut at the picture's edge instead of writing outside
    // the row.
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return;
    uint8_t* p = im.row(y) + x * 3; // BGR
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

void drawText(Image& im, int x, int y, const std::string& text) {
    for (char c : text) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != c) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row] & (0x10 >> col)) setPixel(im, x + col, y + row, 255, 255, 255);
        }
        // Five columns plus one blank. The step is taken for characters without a glyph too, which
        // is how a space gets its width.
        x += 6;
    }
}

// The size text of a duration at a total rate (bit/s): kbyte/s x seconds / 1000 megabytes.
std::string sizeEstimate(int64_t durationUs, int64_t bitRate) {
    // For example, 5128000 bit/s is 641 kbyte/s, and 3600 seconds of it give 2307.6 megabytes.
    const double kbytesPerSecond = static_cast<double>(bitRate) / 1000.0 / 8.0;
    return SizeText(static_cast<double>(durationUs) / 1000000.0 * kbytesPerSecond / 1000.0);
}

} // namespace

bool DvdImportAsksFirst(const SourceList& list) {
    return list.count() > 0 && !list.dvdMode();
}

// Only a regular file or a block device is opened; for a folder, or after any failure, the label
// is empty and the import goes on without one.
std::string VolumeLabel(const std::string& source) {
    struct stat st {};
    if (source.empty() || ::stat(source.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return {};
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    uint8_t pvd[2048];
    // Sector 16 of 2048 bytes starts at byte 32768, so a source shorter than 34816 bytes gives a
    // short read and no label.
    const ssize_t got = ::pread(fd, pvd, sizeof pvd, 16 * 2048);
    ::close(fd);
    // The primary volume descriptor: type 1, "CD001", then the volume identifier at 40 (32 bytes).
    if (got != static_cast<ssize_t>(sizeof pvd) || pvd[0] != 1 ||
        std::string_view(reinterpret_cast<char*>(pvd + 1), 5) != "CD001")
        return {};
    std::string label(reinterpret_cast<char*>(pvd + 40), 32);
    // The identifier is padded to its fixed width; only the end is trimmed, so spaces inside a
    // label stay.
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0'))
        label.pop_back();
    return label;
}

// "MY:DISC" and title 3 give "MY_DISC_Title3"; an empty label gives "_Title3".
std::string DvdOutputBaseName(const std::string& label, int titleNumber) {
    std::string name = label;
    for (char& c : name)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return name + "_Title" + std::to_string(titleNumber);
}

Image DrawTitleThumbnail(int titleNumber, const std::string& durationText) {
    Image im = Image::blank(kDvdThumbWidth, kDvdThumbHeight, 3);
    for (int y = 5; y < 44; ++y)
        for (int x = 5; x < 59; ++x)
            setPixel(im, x, y, 0, 100, 0);
    drawText(im, 15, 11, "Title " + std::to_string(titleNumber));
    drawText(im, 11, 25, durationText);
    // The border is drawn last, over the text. An eight-character duration starting at column 11
    // ends at column 57, just inside the right border at 58.
    for (int x = 5; x < 59; ++x) {
        setPixel(im, x, 5, 200, 200, 200);
        setPixel(im, x, 43, 200, 200, 200);
    }
    for (int y = 5; y < 44; ++y) {
        setPixel(im, 5, y, 200, 200, 200);
        setPixel(im, 58, y, 200, 200, 200);
    }
    return im;
}

int64_t DvdSourceVideoBitRate(const std::string& infoText, int64_t streamBitRate) {
    return std::min(SourceVideoBitRate(infoText, streamBitRate), kMaxSourceVideoBitRate);
}

TitleProbe ProbeTitle(const std::string& locator) {
    TitleProbe t;
    media::Prober p;
    if (!p.open(locator)) return t;
    // Opened means that a picture was decoded, not just that the locator opened; ReadDvdTitleItem
    // relies on this to try the next chapter. The stream details below are filled in either way.
    t.opened = p.decodeNextVideoFrame();
    t.hasVideo = !p.videoStreams().empty();
    t.hasAudio = !p.audioStreams().empty();
    const media::VideoStreamInfo* video = t.hasVideo ? &p.videoStreams().front() : nullptr;
    t.videoBitRate = DvdSourceVideoBitRate(p.fileInfoText(), video ? video->bitRate : 0);
    if (video && video->frameRateDen)
        t.frameRate = static_cast<double>(video->frameRateNum) / static_cast<double>(video->frameRateDen);
    t.aspectText = FormatNumber(p.stream0DisplayAspect());
    if (t.hasAudio) {
        t.sampleRate = p.audioStreams().front().sampleRate;
        t.channels = p.audioStreams().front().channels;
        t.audioCodec = ToLower(p.audioStreams().front().codecName);
    }
    if (video) t.videoCodec = ToLower(video->codecName);
    return t;
}

DvdTitleScan ScanDvdTitles(DvdTitleLibrary& library, const std::string& source) {
    DvdTitleScan scan;
    // A negative count from the library is treated like zero: no titles.
    scan.count = std::max(library.EnumDVDTitles(source), 0);
    if (scan.count < 1) return scan;
    scan.label = VolumeLabel(source);
    // The longest duration; a later title replaces it only when strictly longer.
    for (int i = 0; i < scan.count; ++i) {
        TDVDItem scratch;
        if (library.ReadDVDTitle(i, scratch) && scratch.titleBlock.titleDuration() > scan.longest)
            scan.longest = scratch.titleBlock.titleDuration();
    }
    return scan;
}

// The index is zero-based and counts finished titles: the first of five shows "Add: 0 / 5", the
// last "Add: 4 / 5".
std::string DvdTitleProgressText(int index, int count, bool allTitles) {
    return allTitles ? "Add: " + std::to_string(index) + " / " + std::to_string(count) : "Add: 1 / 1";
}

// Unreadable and unwanted titles return before the probe, so time is spent only on titles that
// will be listed. Unless the result is Filled, the caller must drop the item.
DvdTitleRead ReadDvdTitleItem(DvdTitleLibrary& library, const std::string& source, const DvdTitleScan& scan,
                              int index, bool allTitles, const TitleProber& probe, TDVDItem& it) {
    if (!library.ReadDVDTitle(index, it)) return DvdTitleRead::Unreadable;
    const TitleBlock& b = it.titleBlock;
    const double seconds = b.titleDuration();
    // Exact comparison works because the scan stored this same value, unrounded. Titles that tie
    // all pass: 5400, 5400 and 300 seconds give two items.
    if (!allTitles && seconds != scan.longest) return DvdTitleRead::Skipped;

    const int number = index + 1;
    it.source.durationUs = std::llround(seconds * 1e6);
    it.texts.durationText = TimeText(it.source.durationUs);
    it.checked = seconds == scan.longest;
    it.texts.thumbnail = DrawTitleThumbnail(number, it.texts.durationText);
    it.source.sourceWidth = b.pictureWidth();
    it.source.sourceHeight = b.pictureHeight();
    it.output.outputBaseName = DvdOutputBaseName(scan.label, number);
    it.output.outputName = it.output.outputBaseName;
    it.source.sourceKind = "DVD";
    it.trim.trimStart = 0;
    it.trim.trimEnd = it.source.durationUs;
    it.texts.stateText = "Ready";
    if (b.damaged()) it.job.statusText = kDamagedTitleStatus;
    it.choice.audioListPos = 1;
    it.choice.subtitleListPos = 0;
    it.choice.titleNumber = number;
    it.choice.fromChapter = 1;
    it.choice.toChapter = b.chapterCount();
    it.choice.audioId = b.audioCount() > 0 ? b.audioStreamId(0) : 0;
    it.choice.subtitleId = 0;
    // More than two channels become stereo: 6 gives 2, 1 stays 1, and a title without audio gets
    // 0.
    it.choice.audioChannels = b.audioCount() > 0 ? (b.audioChannels(0) < 3 ? b.audioChannels(0) : 2) : 0;
    it.choice.deinterlace = false;

    it.output.volume = -1;

    // The probe: the first chapter from which the title opens and one picture decodes.
    const TitleProber& run = probe ? probe : TitleProber(&ProbeTitle);
    TitleProbe found;
    // Each try overwrites the last, so if no chapter opens, the final chapter's result is kept and
    // the item is still Filled. The overrides change only the local locator, not the item's
    // choices.
    for (int k = 1; k <= b.chapterCount(); ++k) {
        media::DvdLocator loc = ItemLocator(it, source, k);
        loc.subtitleId = 0;
        loc.audioChannels = 2;
        loc.deinterlace = false;
        found = run(media::BuildDvdLocator(loc));
        if (found.opened) break;
    }
    it.source.hasVideo = found.hasVideo;
    it.source.hasAudio = found.hasAudio;
    it.source.sourceVideoBitRate = found.videoBitRate;
    it.source.sourceFrameRate = found.frameRate;
    it.source.sourceAspectText = found.aspectText;
    it.source.sourceSampleRate = found.sampleRate;
    it.source.sourceChannels = found.channels;
    it.source.sourceVideoCodec = found.videoCodec;
    it.source.sourceAudioCodec = found.audioCodec;
    // An assumed rate, taken from the probed channel count and not from the reduced choice above:
    // 2 channels count as 128000, 6 as 384000.
    it.source.sourceAudioBitRate = found.channels < 3 ? 128000 : 384000;
    it.texts.sourceSizeText =
        sizeEstimate(it.source.durationUs, it.source.sourceAudioBitRate + it.source.sourceVideoBitRate);
    return DvdTitleRead::Filled;
}

DvdImportResult ImportDvdTitles(DvdTitleLibrary& library, const std::string& source, SourceList& list,
                                const DvdImportOptions& options) {
    DvdImportResult result;
    const DvdTitleScan scan = ScanDvdTitles(library, source);
    const int count = scan.count;
    result.titleCount = count;
    if (count < 1) {
        result.noTitles = true;
        return result;
    }
    // The mode is settled before the list is cleared, so the old items are still there while the
    // question is asked.
    const bool allTitles = options.chooseMode ? options.chooseMode(count) : options.allTitles;
    list.setDvdMode(true);
    list.clear();
    result.label = scan.label;

    for (int i = 0; i < count; ++i) {
        // Checked between titles only; items already appended stay in the list.
        if (options.cancelled && options.cancelled()) {
            result.cancelled = true;
            break;
        }
        if (options.progress) options.progress(allTitles ? i : 1, allTitles ? count : 1,
                                               DvdTitleProgressText(i, count, allTitles));
        auto item = SourceList::createItem();
        const DvdTitleRead read = ReadDvdTitleItem(library, source, scan, i, allTitles, options.probe, *item);
        if (read == DvdTitleRead::Unreadable) result.unreadable.push_back(i + 1);
        // An item that was not filled is freed here with its unique_ptr and never reaches the
        // list.
        if (read != DvdTitleRead::Filled) continue;
        if (options.prepareItem) options.prepareItem(*item);
        list.append(std::move(item));
        ++result.added;
    }
    // The list can be empty even though titles were counted, for instance when none could be read.
    if (list.count() > 0) list.setCurrentIndex(0);
    return result;
}

std::string ItemLocatorText(const TDVDItem& item, const std::string& source, int fromChapter) {
    return media::BuildDvdLocator(ItemLocator(item, source, fromChapter));
}

} // namespace clipmoth::sources
