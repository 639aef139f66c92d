/*
 * Turns the IFO tables that libdvdread parses into plain title descriptions and lists of sector
 * ranges. Disc::open sets up the reader and the disc-wide IFO; a title index then leads through
 * that IFO's title table to a title set, whose own IFO is opened on first use and kept in Impl.
 * chapterPgc resolves a chapter to its program chain, the step readTitle and chapterRange both
 * build on, and the two read probes start from chapterRange's cells. NavStartPts and PackScrambled
 * stand apart: they parse the bytes of one 2048-byte pack and keep no state.
 */
#include "media/DvdTitles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
}

namespace clipmoth::media::dvd {

namespace {

// These deleters hand the handles back to libdvdread. Files and IFO handles come from a reader, so
// they have to be closed before it.
struct ReaderCloser {
    void operator()(dvd_reader_t* p) const { DVDClose(p); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* p) const { ifoClose(p); }
};
struct FileCloser {
    void operator()(dvd_file_t* p) const { DVDCloseFile(p); }
};
using ReaderPtr = std::unique_ptr<dvd_reader_t, ReaderCloser>;
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoCloser>;
using FilePtr = std::unique_ptr<dvd_file_t, FileCloser>;

// Each nibble is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
int bcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0f);
}

// A playback time: hours, minutes and seconds in BCD, then the frame number within the second
// (BCD, low six bits) at the rate in the two high bits (1: 25 fps, 3: 29.97 fps).
int64_t timeUs(const dvd_time_t& t) {
    const int64_t seconds = int64_t{bcd(t.hour)} * 3600 + bcd(t.minute) * 60 + bcd(t.second);
    // The mask drops the rate bits before the BCD decoding: 0xD2 leaves 0x12, frame 12, and its
    // two high bits are 3.
    const int frames = bcd(t.frame_u & 0x3f);
    const bool ntsc = ((t.frame_u & 0xc0) >> 6) == 3;
    // Integer division makes an NTSC frame 33366 us, so 12 frames add 400392 us; at 25 fps they
    // add 480000 us.
    const int64_t frameUs = ntsc ? 1001000 / 30 : 40000;
    return seconds * 1000000 + frames * frameUs;
}

std::string languageText(int langType, uint16_t code) {
    const char a = static_cast<char>(code >> 8), b = static_cast<char>(code & 0xff);
    if (langType != 1 || a < 'a' || a > 'z' || b < 'a' || b > 'z') return "???";
    return LanguageName(a, b);
}

// The first stream id of a coding format; the caller adds the track's stream number to it. Formats
// not listed share the AC-3 base.
int audioBase(int format) {
    switch (format) {
    case 0:
        return 0x80; // AC-3
    case 2:
    case 3:
        return 0xC0; // MPEG-1 / MPEG-2 audio
    case 4:
        return 0xA0; // LPCM
    case 6:
        return 0x88; // DTS
    default:
        return 0x80;
    }
}

// opaque is the address of Impl::lastError, as passed to DVDOpen2. Each error replaces the one
// before it, so the string holds the latest; lower levels are dropped, and vsnprintf cuts longer
// messages to 511 characters.
void silentLog(void* opaque, dvd_logger_level_t level, const char* fmt, va_list args) {
    if (level != DVD_LOGGER_LEVEL_ERROR || !opaque) return;
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    *static_cast<std::string*>(opaque) = buf;
}

} // namespace

std::string LanguageName(char a, char b) {
    static const struct {
        const char* code;
        const char* name;
    } kNames[] = {
        {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},    {"cs", "Czech"},
        {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},      {"en", "English"},
        {"es", "Spanish"},    {"et", "Estonian"},   {"fi", "Finnish"},    {"fr", "French"},
        {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},   {"hu", "Hungarian"},
        {"id", "Indonesian"}, {"is", "Icelandic"},  {"it", "Italian"},    {"ja", "Japanese"},
        {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},    {"nl", "Dutch"},
        {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
        {"ru", "Russian"},    {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sr", "Serbian"},
        {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},
        {"vi", "Vietnamese"}, {"zh", "Chinese"},
    };
    for (const auto& n : kNames)
        if (n.code[0] == a && n.code[1] == b) return n.name;
    return std::string{a, b};
}

bool PackScrambled(const uint8_t* pack) {
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) return false;
    // The pack header is 14 bytes plus the stuffing bytes counted in the low three bits of byte
    // 13, so the first packet starts at 14 to 21.
    size_t pos = 14 + (pack[13] & 7);
    // The bound covers the flags byte at pos + 6, the furthest one read here. A length of zero
    // still advances by 6, so the walk ends.
    while (pos + 7 <= 2048 && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
        const uint8_t sid = pack[pos + 3];
        const size_t len = (size_t{pack[pos + 4]} << 8) | pack[pos + 5];
        const bool media = (sid >= 0xC0 && sid <= 0xEF) || sid == 0xBD;
        const uint8_t flags = pack[pos + 6];
        // The top bits 10 mark an MPEG-2 packet header; the two bits below them are its scrambling
        // control, where zero means not scrambled.
        if (media && (flags & 0xC0) == 0x80 && (flags & 0x30)) return true;
        pos += 6 + len;
    }
    return false;
}

int64_t NavStartPts(const uint8_t* pack) {
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) return -1;
    size_t pos = 14 + (pack[13] & 7);
    // The system header, then the presentation control packet: private stream 2, substream 0.
    if (pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1 && pack[pos + 3] == 0xBB)
        pos += 6 + ((size_t{pack[pos + 4]} << 8) | pack[pos + 5]);
    // The size test has to come first, because the system header's length was taken from the pack
    // and may point beyond its end.
    if (pos + 7 + 20 > 2048 || pack[pos] != 0 || pack[pos + 1] != 0 || pack[pos + 2] != 1 ||
        pack[pos + 3] != 0xBF || pack[pos + 6] != 0)
        return -1;
    // Skips the 6-byte packet header and the substream byte. The time is then a big-endian 32-bit
    // value at offset 12: 00 01 5F 90 is 90000, one second. The 64-bit result keeps large values
    // apart from -1.
    const uint8_t* pci = pack + pos + 7;
    // Its general part: block number, category, user operations, then the start time.
    return (int64_t{pci[12]} << 24) | (int64_t{pci[13]} << 16) | (int64_t{pci[14]} << 8) | pci[15];
}

// Member order matters. Members are destroyed in reverse, so the IFO handles close before the
// reader, and lastError outlives the reader that logs into it. The object lives on the heap and is
// not moved, which keeps the address of lastError valid.
struct Disc::Impl {
    std::string lastError;
    ReaderPtr reader;
    IfoPtr vmg;
    std::vector<IfoPtr> vts; // by title set number; null until read

    // Opens a title set's IFO on first use and keeps ownership; the returned pointer stays valid
    // as long as the Impl, even when vts grows. The slot index is the set number itself, so slot 0
    // stays unused. A failed open leaves the slot null, and the next call tries again.
    ifo_handle_t* titleSetIfo(int titleSet) {
        if (titleSet < 1 || titleSet > 99) return nullptr;
        if (vts.size() <= static_cast<size_t>(titleSet)) vts.resize(static_cast<size_t>(titleSet) + 1);
        if (!vts[titleSet]) vts[titleSet].reset(ifoOpen(reader.get(), titleSet));
        return vts[titleSet].get();
    }

    const title_info_t* titleEntry(int index) const {
        if (!vmg || !vmg->tt_srpt || index < 0 || index >= vmg->tt_srpt->nr_of_srpts) return nullptr;
        return &vmg->tt_srpt->title[index];
    }

    // The program chain and program of one chapter (1-based), or null.
    const pgc_t* chapterPgc(ifo_handle_t* ifo, int vtsTitle, int chapter, int* pgn) const {
        if (!ifo->vts_ptt_srpt || !ifo->vts_pgcit || vtsTitle < 1 ||
            vtsTitle > ifo->vts_ptt_srpt->nr_of_srpts)
            return nullptr;
        const ttu_t& t = ifo->vts_ptt_srpt->title[vtsTitle - 1];
        if (chapter < 1 || chapter > t.nr_of_ptts) return nullptr;
        // The chapter table names a program chain and a program inside it, both counted from 1,
        // hence the range tests and the - 1 on each lookup.
        const int pgcn = t.ptt[chapter - 1].pgcn;
        if (pgcn < 1 || pgcn > ifo->vts_pgcit->nr_of_pgci_srp) return nullptr;
        const pgc_t* pgc = ifo->vts_pgcit->pgci_srp[pgcn - 1].pgc;
        if (!pgc || !pgc->program_map || !pgc->cell_playback) return nullptr;
        *pgn = t.ptt[chapter - 1].pgn;
        // pgn is written before this test, so callers may use it only when the result is not null.
        if (*pgn < 1 || *pgn > pgc->nr_of_programs) return nullptr;
        return pgc;
    }
};

Disc::Disc(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Disc::~Disc() = default;

dvd_reader_s* Disc::reader() const {
    return m_impl->reader.get();
}

std::unique_ptr<Disc> Disc::open(const std::string& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    static const dvd_logger_cb logger{&silentLog};
    impl->reader.reset(DVDOpen2(&impl->lastError, &logger, path.c_str()));
    if (!impl->reader) {
        if (error) *error = impl->lastError.empty() ? "cannot open " + path : impl->lastError;
        return nullptr;
    }
    // Number 0 asks libdvdread for the video manager's IFO, the one with the disc's title table.
    impl->vmg.reset(ifoOpen(impl->reader.get(), 0));
    // titleCount dereferences both pointers without a test and relies on this one.
    if (!impl->vmg || !impl->vmg->tt_srpt) {
        if (error) *error = impl->lastError.empty() ? "no readable VIDEO_TS.IFO" : impl->lastError;
        return nullptr;
    }
    return std::unique_ptr<Disc>(new Disc(std::move(impl)));
}

int Disc::titleCount() const {
    return m_impl->vmg->tt_srpt->nr_of_srpts;
}

// Fills a local TitleInfo and moves it to out at the end, so out is unchanged on failure. The
// stream lists come from the program chain of chapter 1.
bool Disc::readTitle(int index, TitleInfo& out) {
    const title_info_t* entry = m_impl->titleEntry(index);
    if (!entry) return false;
    ifo_handle_t* ifo = m_impl->titleSetIfo(entry->title_set_nr);
    if (!ifo || !ifo->vtsi_mat) return false;
    int pgn = 0;
    const pgc_t* pgc = m_impl->chapterPgc(ifo, entry->vts_ttn, 1, &pgn);
    if (!pgc) return false;

    TitleInfo t;
    t.titleSet = entry->title_set_nr;
    t.vtsTitle = entry->vts_ttn;
    t.chapters = ifo->vts_ptt_srpt->title[entry->vts_ttn - 1].nr_of_ptts;
    t.angles = entry->nr_of_angles;

    // The title's length: every program chain its chapters play, each counted once.
    int64_t total = 0;
    const pgc_t* last = nullptr;
    for (int c = 1; c <= t.chapters; ++c) {
        int p = 0;
        const pgc_t* g = m_impl->chapterPgc(ifo, entry->vts_ttn, c, &p);
        // Chapters usually share a chain, whose playback time covers them all. With chapters 1 to
        // 3 in one chain and 4 in the next, each chain's time is added once.
        if (g && g != last) total += timeUs(g->playback_time);
        if (g) last = g;
    }
    t.durationSeconds = static_cast<double>(total) / 1e6;

    const video_attr_t& v = ifo->vtsi_mat->vts_video_attr;
    t.pal = v.video_format == 1;
    const int fullHeight = t.pal ? 576 : 480;
    static const int kWidths[4] = {720, 704, 352, 352};
    t.width = kWidths[v.picture_size & 3];
    t.height = v.picture_size == 3 ? fullHeight / 2 : fullHeight;
    // The disc codes 4:3 as 0 and 16:9 as 3; other values become 2, not stated.
    t.aspectCode = v.display_aspect_ratio == 0 ? 0 : v.display_aspect_ratio == 3 ? 1 : 2;

    const int audioStreams = std::min<int>(ifo->vtsi_mat->nr_of_vts_audio_streams, 8);
    for (int i = 0; i < audioStreams; ++i) {
        const uint16_t control = pgc->audio_control[i];
        // The top bit says that the chain enables this stream; the low three bits of the high byte
        // are its number. An AC-3 stream with control 0x8100 gets id 0x81.
        if (!(control & 0x8000)) continue;
        const audio_attr_t& a = ifo->vtsi_mat->vts_audio_attr[i];
        AudioTrack track;
        track.id = audioBase(a.audio_format) + ((control >> 8) & 7);
        // The disc stores the channel count less one.
        track.channels = a.channels + 1;
        track.language = languageText(a.lang_type, a.lang_code);
        t.audio.push_back(std::move(track));
    }
    const int subStreams = std::min<int>(ifo->vtsi_mat->nr_of_vts_subp_streams, 32);
    for (int i = 0; i < subStreams; ++i) {
        const uint32_t control = pgc->subp_control[i];
        if (!(control & 0x80000000u)) continue;
        const subp_attr_t& s = ifo->vtsi_mat->vts_subp_attr[i];
        SubtitleTrack track;
        // The control word holds a stream number per display shape, and a 16:9 title takes the
        // wide one. For 0x80010000 that gives id 0x21, while other titles get 0x20.
        const uint32_t number = t.aspectCode == 1 ? (control >> 16) & 0x1f : (control >> 24) & 0x1f;
        track.id = 0x20 + static_cast<int>(number);
        track.language = languageText(s.type, s.lang_code);
        t.subtitles.push_back(std::move(track));
    }
    out = std::move(t);
    return true;
}

bool Disc::chapterRange(int index, int from, int to, ChapterRange& out) {
    const title_info_t* entry = m_impl->titleEntry(index);
    if (!entry || from < 1 || to < from) return false;
    ifo_handle_t* ifo = m_impl->titleSetIfo(entry->title_set_nr);
    if (!ifo) return false;
    ChapterRange r;
    r.titleSet = entry->title_set_nr;
    for (int c = from; c <= to; ++c) {
        int pgn = 0;
        const pgc_t* pgc = m_impl->chapterPgc(ifo, entry->vts_ttn, c, &pgn);
        if (!pgc) return false;
        // The palette is taken from the first chapter's chain and serves the whole range, even if
        // later chapters play other chains.
        if (c == from) std::memcpy(r.palette.data(), pgc->palette, sizeof pgc->palette);
        const int first = pgc->program_map[pgn - 1];
        // program_map holds each program's first cell, counted from 1, so a program ends before
        // the next one starts and the last runs to the chain's end. With a map of 1, 4, 6 and 8
        // cells, program 2 plays cells 4 to 5 and program 3 cells 6 to 8.
        const int last = pgn < pgc->nr_of_programs ? pgc->program_map[pgn] - 1 : pgc->nr_of_cells;
        for (int cell = first; cell <= last && cell <= pgc->nr_of_cells; ++cell) {
            const cell_playback_t& cp = pgc->cell_playback[cell - 1];
            // Of an angle block only the first angle plays.
            if (cp.block_type == BLOCK_TYPE_ANGLE_BLOCK && cp.block_mode != BLOCK_MODE_FIRST_CELL) continue;
            // titleScrambled subtracts these unsigned sectors, which would wrap around if an
            // inverted cell got through.
            if (cp.last_sector < cp.first_sector) continue;
            // Inside the loop, out is this cell and hides the output parameter, which is assigned
            // only once the whole range has resolved.
            Cell out{cp.first_sector, cp.last_sector, timeUs(cp.playback_time)};
            r.durationUs += out.durationUs;
            r.cells.push_back(out);
        }
    }
    // Success implies at least one cell; titleScrambled calls front() on the strength of it.
    if (r.cells.empty()) return false;
    out = std::move(r);
    return true;
}

// Samples the start of chapter 1 only. False also covers a title that cannot be resolved, opened
// or read, so it does not prove the video is unscrambled.
bool Disc::titleScrambled(int index) {
    ChapterRange r;
    if (!chapterRange(index, 1, 1, r)) return false;
    FilePtr file(DVDOpenFile(m_impl->reader.get(), r.titleSet, DVD_READ_TITLE_VOBS));
    if (!file) return false;
    // The first packs of a cell are the navigation pack and a few of video; 16 sectors reach past them.
    std::vector<uint8_t> buf(16 * 2048);
    const uint32_t first = r.cells.front().firstSector;
    // Keeps a short cell from being read past its end: sectors 100 to 104 give a count of 5.
    const size_t count = std::min<size_t>(16, r.cells.front().lastSector - first + 1);
    const ssize_t got = DVDReadBlocks(file.get(), static_cast<int>(first), count, buf.data());
    // A failed read returns a negative count, which skips the loop; after a short read only the
    // packs that arrived are examined.
    for (ssize_t i = 0; i < got; ++i)
        if (PackScrambled(buf.data() + i * 2048)) return true;
    return false;
}

// Probes instead of reading everything: two single-sector reads per cell over all chapters,
// stopping at the first failure. why is left untouched when the title itself cannot be resolved.
bool Disc::titleReadsInFull(int index, std::string* why) {
    const title_info_t* entry = m_impl->titleEntry(index);
    if (!entry) return false;
    ifo_handle_t* ifo = m_impl->titleSetIfo(entry->title_set_nr);
    if (!ifo || !ifo->vts_ptt_srpt || entry->vts_ttn < 1 || entry->vts_ttn > ifo->vts_ptt_srpt->nr_of_srpts)
        return false;
    ChapterRange r;
    if (!chapterRange(index, 1, ifo->vts_ptt_srpt->title[entry->vts_ttn - 1].nr_of_ptts, r)) return false;
    FilePtr file(DVDOpenFile(m_impl->reader.get(), r.titleSet, DVD_READ_TITLE_VOBS));
    if (!file) {
        if (why) *why = "the title's VOB files cannot be opened";
        return false;
    }
    std::vector<uint8_t> buf(2048);
    for (const Cell& c : r.cells) {
        for (const uint32_t sector : {c.firstSector, c.lastSector}) {
            // Anything but exactly one block counts as a failure, whether an error or an empty
            // read.
            if (DVDReadBlocks(file.get(), static_cast<int>(sector), 1, buf.data()) == 1) continue;
            if (why) *why = "sector " + std::to_string(sector) + " of title set " + std::to_string(r.titleSet) +
                            " cannot be read";
            return false;
        }
    }
    return true;
}

} // namespace clipmoth::media::dvd
