#pragma once
// One source: a video file or one DVD title. The item starts with the 3960-byte title block
// that the DVD plugin fills (little-endian, fixed offsets); the program's own fields follow as
// ordinary members. Files leave the block zero except the picture size and aspect code 999.
// Texts are UTF-8 here, whether the original record kept them 8-bit or UTF-16.
// Thread: items live on the interface thread only; worker threads never see them.
#include "common/Image.h"
#include "sources/SourceListObserver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::sources {

// A listed item's identity for its whole life in the list: given by SourceList::append, never
// reused by that list, 0 for an item not (yet) listed. Whoever keeps an item across events (the
// batch runner, the edit dialog) keeps its id, never its position or address.
using ItemId = uint64_t;

class TitleBlock {
public:
    static constexpr size_t kSize = 3960;
    static constexpr int kMaxAudio = 8;
    static constexpr int kMaxSubtitles = 32;
    static constexpr size_t kLanguageBytes = 64;

    // Offsets of the fields the program reads.
    static constexpr size_t kDuration = 0;
    static constexpr size_t kWidth = 16;
    static constexpr size_t kHeight = 20;
    static constexpr size_t kAspect = 28;
    static constexpr size_t kAudioCount = 32;
    static constexpr size_t kAudioBase = 36;
    static constexpr size_t kAudioStride = 84;
    static constexpr size_t kSubtitleCount = 708;
    static constexpr size_t kSubtitleBase = 712;
    static constexpr size_t kSubtitleStride = 76;
    static constexpr size_t kChapterCount = 3144;
    // Non-zero when the library found sectors of the title it cannot read (a damaged disc, an
    // image cut short): the title cannot be read in full. After the library's own notes.
    static constexpr size_t kDamaged = kChapterCount + 16;

    TitleBlock() { m_bytes.fill(0); }

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    void clear() { m_bytes.fill(0); }

    double titleDuration() const { return get<double>(kDuration); } // seconds
    void setTitleDuration(double v) { put(kDuration, v); }
    int32_t pictureWidth() const { return get<int32_t>(kWidth); }
    void setPictureWidth(int32_t v) { put(kWidth, v); }
    int32_t pictureHeight() const { return get<int32_t>(kHeight); }
    void setPictureHeight(int32_t v) { put(kHeight, v); }
    // 0 = 4:3, 1 = 16:9, anything else no aspect information (files: 999).
    int32_t aspectCode() const { return get<int32_t>(kAspect); }
    void setAspectCode(int32_t v) { put(kAspect, v); }

    int32_t audioCount() const { return get<int32_t>(kAudioCount); }
    void setAudioCount(int32_t v) { put(kAudioCount, v); }
    int32_t audioStreamId(int i) const { return get<int32_t>(audioAt(i) + 4); }
    void setAudioStreamId(int i, int32_t v) { put(audioAt(i) + 4, v); }
    int32_t audioChannels(int i) const { return get<int32_t>(audioAt(i) + 12); }
    void setAudioChannels(int i, int32_t v) { put(audioAt(i) + 12, v); }
    std::string audioLanguage(int i) const { return text(audioAt(i) + 20); }
    void setAudioLanguage(int i, const std::string& v) { putText(audioAt(i) + 20, v); }

    int32_t subtitleCount() const { return get<int32_t>(kSubtitleCount); }
    void setSubtitleCount(int32_t v) { put(kSubtitleCount, v); }
    int32_t subtitleStreamId(int i) const { return get<int32_t>(subtitleAt(i) + 4); }
    void setSubtitleStreamId(int i, int32_t v) { put(subtitleAt(i) + 4, v); }
    std::string subtitleLanguage(int i) const { return text(subtitleAt(i) + 12); }
    void setSubtitleLanguage(int i, const std::string& v) { putText(subtitleAt(i) + 12, v); }

    int32_t chapterCount() const { return get<int32_t>(kChapterCount); }
    void setChapterCount(int32_t v) { put(kChapterCount, v); }
    bool damaged() const { return get<int32_t>(kDamaged) != 0; }
    void setDamaged(bool v) { put(kDamaged, int32_t{v ? 1 : 0}); }
    // PAL (576 or 288 lines) or NTSC (480 or 240), from the picture height; empty when unknown.
    std::string standard() const {
        const int32_t h = pictureHeight();
        return h == 576 || h == 288 ? "PAL" : h == 480 || h == 240 ? "NTSC" : "";
    }

private:
    static size_t audioAt(int i) { return kAudioBase + kAudioStride * static_cast<size_t>(i); }
    static size_t subtitleAt(int i) { return kSubtitleBase + kSubtitleStride * static_cast<size_t>(i); }

    template <typename T> T get(size_t off) const {
        static_assert(std::endian::native == std::endian::little, "the title block is little-endian");
        T v;
        std::memcpy(&v, m_bytes.data() + off, sizeof v);
        return v;
    }
    template <typename T> void put(size_t off, T v) { std::memcpy(m_bytes.data() + off, &v, sizeof v); }
    std::string text(size_t off) const {
        const char* p = reinterpret_cast<const char*>(m_bytes.data() + off);
        return std::string(p, strnlen(p, kLanguageBytes));
    }
    void putText(size_t off, const std::string& v) {
        std::memset(m_bytes.data() + off, 0, kLanguageBytes);
        std::memcpy(m_bytes.data() + off, v.data(), std::min(v.size(), kLanguageBytes - 1));
    }

    std::array<uint8_t, kSize> m_bytes;
};

// The DVD title choice and the positions chosen in the track lists (the track selection writes
// them; the list positions hold for files too).
struct TrackChoice {
    int32_t titleNumber = 0;
    int32_t fromChapter = 0;
    int32_t toChapter = 0;
    int32_t audioId = 0;
    int32_t subtitleId = 0;
    int32_t audioChannels = 0;
    bool deinterlace = false;
    int32_t audioListPos = 0;
    int32_t subtitleListPos = 0;
};

// What the import found in the source.
struct SourceFacts {
    // The file's path; for a DVD title empty until the batch runner writes its locator here.
    std::string sourceName;
    std::string sourceKind; // "MP4", "DVD"
    int64_t durationUs = 0;
    bool hasAudio = false;
    bool hasVideo = false;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int64_t sourceVideoBitRate = 0; // bit/s
    double sourceFrameRate = 0;
    double sourceNominalFrameRate = 0; // the rate every picture's time falls on; 0 unknown
    int64_t sourceSampleRate = 0;   // Hz
    int64_t sourceAudioBitRate = 0; // bit/s
    int32_t sourceChannels = 0;
    std::string sourceAspectText;
    std::string sourceAudioCodec;
    std::string sourceVideoCodec;
    // The picture's transfer characteristic ("smpte2084" PQ, "arib-std-b67" HLG, "bt709"; empty
    // when unstated) and luma bit depth: an HDR picture is tone-mapped for 8-bit targets.
    std::string sourceColorTransfer;
    int32_t sourceBitDepth = 8;
};

// What the item is converted to: its profile, output file name and parameters (the profile
// chooser and the parameter panel write them).
struct OutputSettings {
    std::string profileName;
    int32_t profileIndex = 0;
    std::string outputName;     // the option builder makes the output path from it
    std::string outputBaseName; // the same text, as the list shows it
    std::string outputExt;      // with its point: ".mp4"
    int32_t outputWidth = 0;    // -1 as the source
    int32_t outputHeight = 0;   // -1 as the source
    std::string aspectText;
    int64_t videoBitRate = 0; // bit/s, -1 automatic
    double frameRate = 0;     // -1 Smart Fit
    int64_t sampleRate = 0;   // Hz, -1 as the source
    int64_t audioBitRate = 0; // bit/s, -1 automatic
    int32_t channels = 0;     // -1 automatic
    std::string audioEncoder;
    std::string videoEncoder;
    int32_t volume = 0; // -1 "Keep original"
    // Fit to size: the finished file is at most this many bytes (two passes, then checked); 0: no
    // limit. Set by the panel's "Fit N MB", a profile's size limit or the tool's --max-size.
    int64_t maxSizeBytes = 0;
};

// The texts the list shows in the item's row, and its small picture.
struct ListTexts {
    std::string durationText;
    std::string sourceSizeText;
    std::string outputSizeText;
    std::string stateText;
    Image thumbnail; // 50 x 38 for files, 64 x 49 for DVD titles
};

// The conversion job's progress, as the list draws it.
struct JobProgress {
    int32_t progressPercent = 0;
    int64_t jobPositionUs = 0;
    int64_t jobTotalUs = 0;
    int64_t elapsedUs = 0;
    std::string statusText; // over the progress bar; empty when idle or finished
};

struct TrimRange {
    int64_t trimStart = 0; // µs from the source's start
    int64_t trimEnd = 0;   // µs
};

// The crop, in pixels of the source picture, right and bottom exclusive, within the picture.
// The edit dialog shows it as a selection over its scaled picture (edit/EditGeometry.h).
struct ItemCrop {
    bool cropActive = false; // the crop differs from the whole picture: the conversion crops
    int32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    // A crop was chosen at all (a fresh item has none).
    bool stored() const { return cropLeft != cropRight && cropTop != cropBottom; }
};

// The picture effects, in the engine's order, and flip or mirror.
struct ItemEffects {
    int32_t brightness = 0;
    int32_t mosaic = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t blur = 0;
    int32_t sharpen = 0;
    int32_t emboss = 0;
    int32_t noise = 0;
    int32_t oldFilm = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    // Turned upside down / mirrored left to right (at most one of the two), after the crop.
    bool flip = false;
    bool mirror = false;
    bool hasEffects = false; // written by the option builder: anyEffect() when it built the job

    // Any effect value, flip or mirror set: the picture is changed by the frame hook.
    bool anyEffect() const {
        return brightness || mosaic || contrast || saturation || blur || sharpen || emboss || noise ||
               oldFilm || red || green || blue || flip || mirror;
    }
};

// The fields keep their names inside the records: the tool's --set and its probe output, and the
// effect table, know them by those names.
struct TDVDItem {
    TitleBlock titleBlock;
    ItemId id = 0;        // set by SourceList::append
    bool checked = false; // takes part in the next conversion

    TrackChoice choice;
    SourceFacts source;
    OutputSettings output;
    ListTexts texts;
    JobProgress job;
    TrimRange trim;
    ItemCrop crop;
    ItemEffects effects;
};

// The ordered, owning list of source items with its current index and DVD mode. Every change
// made through it is told to its observers (SourceListObserver). A writer that changes item
// fields through at() or find() tells them with notifyChanged.
class SourceList {
public:
    SourceList() = default;
    SourceList(SourceList&&) = default; // observers move along
    SourceList& operator=(SourceList&&) = default;
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;

    int count() const { return static_cast<int>(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    TDVDItem& at(int i) { return *m_items.at(static_cast<size_t>(i)); }
    const TDVDItem& at(int i) const { return *m_items.at(static_cast<size_t>(i)); }

    // The item with this id, or null when it is not (or no longer) listed.
    TDVDItem* find(ItemId id);
    const TDVDItem* find(ItemId id) const;
    // The position of the item with this id, or -1.
    int indexOf(ItemId id) const;

    // A zero-filled item, not yet in the list.
    static std::unique_ptr<TDVDItem> createItem() { return std::make_unique<TDVDItem>(); }
    // Gives the item a fresh id and appends it: rowsInserted.
    TDVDItem& append(std::unique_ptr<TDVDItem> item);
    void removeAt(int i); // rowsRemoved; nothing when i is outside
    void clear();         // rowsRemoved of every row; the current index is left as it was

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int i); // unchecked; readers check. currentChanged when it differs
    TDVDItem* current();         // null when the index is outside the list

    // Removes the current item; returns false (list unchanged) when the index is outside.
    // Afterwards an index past the end becomes count - 1 (-1 for an empty list).
    bool removeCurrent();

    void markAll(bool checked);
    void toggleChecked(int i);

    bool dvdMode() const { return m_dvdMode; }
    void setDvdMode(bool v) { m_dvdMode = v; }

    // True when an item with exactly this source path is listed.
    bool containsSource(const std::string& path) const;

    // Observers are not owned; one must be removed before it is destroyed.
    void addObserver(SourceListObserver* observer);
    void removeObserver(SourceListObserver* observer);
    // Rows first .. last (clamped to the list) had fields changed: rowsChanged.
    void notifyChanged(int first, int last);
    void notifyChanged(int row) { notifyChanged(row, row); }
    void notifyAllChanged() { notifyChanged(0, count() - 1); }

private:
    template <typename F> void tell(F&& f) {
        const auto observers = m_observers; // one may remove itself meanwhile
        for (SourceListObserver* o : observers)
            f(*o);
    }

    std::vector<std::unique_ptr<TDVDItem>> m_items;
    std::vector<SourceListObserver*> m_observers;
    ItemId m_nextId = 1;
    int m_current = -1;
    bool m_dvdMode = false;
};

} // namespace clipmoth::sources
