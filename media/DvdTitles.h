#pragma once
// The titles of a DVD (a drive, a folder holding VIDEO_TS, or an ISO image) as libdvdread reads
// them from the IFO files: duration, chapters, picture, audio and subpicture streams, and the
// cells a chapter range plays. Shared by the DVD plugin (Data/libdvddec.so) and the locator's
// reader, so it depends on libdvdread and the standard library only.
// Thread: one owner thread per Disc.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct dvd_reader_s;

namespace clipmoth::media::dvd {

// Stream ids as they appear in the program stream: AC-3 0x80+n, DTS 0x88+n, LPCM 0xA0+n,
// MPEG audio 0xC0+n; subpictures 0x20+n.
struct AudioTrack {
    int id = 0;
    int channels = 0;
    std::string language; // "English", the code when the name is not known, "???" without one
};

struct SubtitleTrack {
    int id = 0;
    std::string language;
};

struct Cell {
    uint32_t firstSector = 0; // sectors of 2048 bytes in the title set's VOB files
    uint32_t lastSector = 0;  // inclusive
    int64_t durationUs = 0;
};

struct TitleInfo {
    int titleSet = 0;
    int vtsTitle = 0; // number of the title inside its title set
    int chapters = 0;
    int angles = 0;
    double durationSeconds = 0;
    int width = 0;
    int height = 0;
    int aspectCode = 2; // 0 = 4:3, 1 = 16:9, 2 = not stated
    bool pal = true;
    std::vector<AudioTrack> audio;        // those the title's program chain enables, at most 8
    std::vector<SubtitleTrack> subtitles; // at most 32
};

// What a chapter range plays: its cells in program-chain order (first angle only), their total
// duration, and the subpicture palette of the first program chain (16 x 0x00YYCrCb).
struct ChapterRange {
    int titleSet = 0;
    std::vector<Cell> cells;
    int64_t durationUs = 0;
    std::array<uint32_t, 16> palette{};
};

// The language name of a two-letter ISO 639 code ("en" -> "English"); the code itself when it is
// not in the table.
std::string LanguageName(char a, char b);

class Disc {
public:
    // Null when the path holds no readable DVD (no disc, no VIDEO_TS.IFO, a damaged image).
    // error gets libdvdread's last complaint.
    static std::unique_ptr<Disc> open(const std::string& path, std::string* error = nullptr);
    ~Disc();

    int titleCount() const;
    // index is 0-based. False when the title's title set cannot be read.
    bool readTitle(int index, TitleInfo& out);
    // Chapters from and to are 1-based and inclusive. False for a range outside the title or a
    // title that cannot be read.
    bool chapterRange(int index, int from, int to, ChapterRange& out);
    // True when the video of the title's first cell is scrambled (CSS): such a disc is not read.
    bool titleScrambled(int index);
    // False when a sector at the start or the end of one of the title's cells cannot be read: an
    // image or a VOB file cut short, or a disc damaged there. Damage between those points shows
    // only when the title is read. why (may be null) tells the first sector that failed.
    bool titleReadsInFull(int index, std::string* why = nullptr);

    dvd_reader_s* reader() const;

private:
    struct Impl;
    explicit Disc(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The start presentation time (90 kHz) of the video object unit a navigation pack begins; -1
// when the pack is no navigation pack.
int64_t NavStartPts(const uint8_t* pack);

// True when one 2048-byte pack holds a video or audio packet marked as scrambled.
bool PackScrambled(const uint8_t* pack);

} // namespace clipmoth::media::dvd
