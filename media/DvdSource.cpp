#include "media/DvdSource.h"

#include "media/DvdTitles.h"
#include "media/Libraries.h"
#include "media/TranscodeLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace clipmoth::media {

namespace {

constexpr size_t kSector = 2048;
constexpr size_t kSectorsPerRead = 64;
constexpr int kIoBufferSize = 64 * 1024;
constexpr int64_t kPtsRate = 90000;
// The longest audio frame of a DVD (AC-3: 1536 samples at 48 kHz, 32 ms), in 90 kHz ticks.
constexpr int64_t kAudioFrameLead = 32 * kPtsRate / 1000;

struct FileCloser {
    void operator()(dvd_file_t* p) const { DVDCloseFile(p); }
};

int64_t pesPts(const uint8_t* p) {
    return (int64_t{(p[0] >> 1) & 7} << 30) | (int64_t{p[1]} << 22) | (int64_t{p[2] >> 1} << 15) |
           (int64_t{p[3]} << 7) | (p[4] >> 1);
}

uint8_t clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// A program chain palette entry (0x00YYCrCb) as the "RRGGBB" the dvdsub decoder takes.
uint32_t paletteRgb(uint32_t ycrcb) {
    const double y = 1.164 * (((ycrcb >> 16) & 0xff) - 16.0);
    const double cr = ((ycrcb >> 8) & 0xff) - 128.0;
    const double cb = (ycrcb & 0xff) - 128.0;
    const uint32_t r = clamp8(y + 1.596 * cr), g = clamp8(y - 0.813 * cr - 0.391 * cb),
                   b = clamp8(y + 2.018 * cb);
    return (r << 16) | (g << 8) | b;
}

// One subtitle picture ready to blend: palette indices and each index's Y, Cb, Cr and alpha.
struct SubRect {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> index;
    uint8_t Y[256] = {}, U[256] = {}, V[256] = {}, A[256] = {};
};

struct Subtitle {
    int64_t start = 0; // 90 kHz
    int64_t end = INT64_MAX;
    std::vector<SubRect> rects;
};

} // namespace

struct DvdSource::Impl {
    DvdLocator loc;
    std::unique_ptr<dvd::Disc> disc;
    std::unique_ptr<dvd_file_t, FileCloser> file;
    dvd::ChapterRange range;
    std::vector<uint64_t> cellStart; // logical sector of each cell's first sector
    uint64_t totalSectors = 0;
    AVIOContext* avio = nullptr;

    uint64_t pos = 0; // bytes, logical
    std::vector<uint8_t> cache;
    uint64_t cacheFirst = 0;
    size_t cacheCount = 0;
    uint64_t nextFill = UINT64_MAX; // sector after the last one filtered, to see a jump
    // Where the range's pictures start and end (90 kHz), from the navigation packs that open its
    // first and last cells: audio muxed beside the first and last pictures but sounding before
    // or after them is dropped. Each is checked in its own cell only, as the clock may start
    // again at a cell boundary. -1: unknown.
    int64_t rangeStart = -1;
    int64_t rangeEnd = -1;
    size_t fillCell = 0; // the cell of the packs being filtered
    // False until the chosen audio stream is read on from a frame start: at the start, after a
    // jump and after one of its packets was dropped.
    bool audioInStep = false;
    bool scrambled = false;
    bool skipDamaged = false;
    std::string readFailure; // the first sector that could not be read, for the user

    av::CodecPtr subDecoder;
    std::vector<uint8_t> spu;
    int64_t spuPts = AV_NOPTS_VALUE;
    // By start time. Filled by the reading thread, burned by the decoding one (the player
    // decodes on a thread of its own).
    std::mutex subtitlesMutex;
    std::map<int64_t, Subtitle> subtitles;

    ~Impl() {
        if (avio) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
    }

    // The stages of DvdSource::open: the title's chapters and cells on the disc, the subtitle
    // decoder of the chosen stream, and the demuxer reading through this source.
    Result<void> openTitle();
    Result<void> openSubtitleDecoder();
    Result<av::InputPtr> openDemuxer(const AVIOInterruptCB* interrupt);

    int fill(uint64_t sector);
    void noteFailure(uint64_t sector);
    // Whether an audio packet (at its start code) sounds within the range. A packet's time is
    // that of the first audio frame starting in it; the sound a disc muxes beside the first
    // picture usually starts a few milliseconds before it, so a packet starting less than one
    // audio frame before the range is kept: its sound runs into the picture.
    bool inRange(const uint8_t* pes) const {
        if (!(pes[7] & 0x80)) return true;
        const int64_t pts = pesPts(pes + 9);
        if (fillCell == 0 && rangeStart >= 0 && pts < rangeStart - kAudioFrameLead) return false;
        if (fillCell + 1 == range.cells.size() && rangeEnd >= 0 && pts >= rangeEnd) return false;
        return true;
    }
    void filterPack(uint8_t* p);
    bool startAudioAtFrame(uint8_t* p, size_t at, size_t payload, size_t end);
    void takeSpu(const uint8_t* data, size_t size, int64_t pts);
    void decodeSpu(size_t size);

    static int read(void* opaque, uint8_t* buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
};

int DvdSource::Impl::fill(uint64_t sector) {
    const auto it = std::upper_bound(cellStart.begin(), cellStart.end(), sector);
    const size_t cell = static_cast<size_t>(it - cellStart.begin()) - 1;
    const dvd::Cell& c = range.cells[cell];
    const uint64_t inCell = sector - cellStart[cell];
    const uint64_t left = uint64_t{c.lastSector} - c.firstSector + 1 - inCell;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kSectorsPerRead, left));
    cache.resize(kSectorsPerRead * kSector);
    const ssize_t got = DVDReadBlocks(file.get(), static_cast<int>(c.firstSector + inCell), n, cache.data());
    if (got <= 0) {
        noteFailure(sector);
        return AVERROR(EIO);
    }
    fillCell = cell;
    if (sector != nextFill) {
        spu.clear(); // a jump: a subtitle packet cut in two is dropped
        audioInStep = false;
    }
    for (ssize_t i = 0; i < got; ++i)
        filterPack(cache.data() + static_cast<size_t>(i) * kSector);
    cacheFirst = sector;
    cacheCount = static_cast<size_t>(got);
    nextFill = sector + cacheCount;
    return 0;
}

void DvdSource::Impl::noteFailure(uint64_t sector) {
    if (!readFailure.empty()) return;
    // Where in the title: the failing cell's start time plus its share of the cell.
    const auto it = std::upper_bound(cellStart.begin(), cellStart.end(), sector);
    const size_t cell = static_cast<size_t>(it - cellStart.begin()) - 1;
    int64_t atUs = 0;
    for (size_t i = 0; i < cell; ++i)
        atUs += range.cells[i].durationUs;
    const dvd::Cell& c = range.cells[cell];
    const uint64_t cellSectors = uint64_t{c.lastSector} - c.firstSector + 1;
    atUs += static_cast<int64_t>(static_cast<double>(c.durationUs) *
                                 static_cast<double>(sector - cellStart[cell]) /
                                 static_cast<double>(cellSectors));
    const int64_t seconds = atUs / 1000000;
    char when[32];
    std::snprintf(when, sizeof when, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    readFailure = "The disc cannot be read in title " + std::to_string(loc.title) + " at about " + when +
                  " (sector " + std::to_string(c.firstSector + (sector - cellStart[cell])) +
                  " of title set " + std::to_string(range.titleSet) + "): it is damaged or cut short.";
}

// An AC-3 or DTS packet carries, after its stream number, the count of frames starting in it and
// where the first starts; the bytes before that are the end of a frame sent earlier. When the
// stream is read on from somewhere new, those bytes have no frame start before them: the demuxer
// would hand them on as a frame of their own, stamped with the packet's time, and every frame
// after it one frame late. So the first packet read is made to begin at its first frame: the
// leftover bytes become stuffing in the packet's header (same packet length). False drops a
// packet in which no frame starts, or whose leftover does not fit the header.
bool DvdSource::Impl::startAudioAtFrame(uint8_t* p, size_t at, size_t payload, size_t end) {
    const int sub = p[payload];
    if (audioInStep || sub < 0x80 || sub > 0x8F || payload + 4 > end) return true;
    const size_t firstFrame = (size_t{p[payload + 2]} << 8) | p[payload + 3]; // 1: right after
    if (firstFrame == 0 || payload + 3 + firstFrame > end) return false;
    const size_t leftover = firstFrame - 1;
    if (leftover == 0) return true;
    const size_t headerLength = p[at + 8];
    if (headerLength + leftover > 255) return false;
    std::memmove(p + payload + leftover, p + payload, 2); // the stream number and the frame count
    std::memset(p + payload, 0xFF, leftover);
    p[at + 8] = static_cast<uint8_t>(headerLength + leftover);
    p[payload + leftover + 2] = 0;
    p[payload + leftover + 3] = 1;
    return true;
}

// Keeps the video, the chosen audio stream and padding; every other packet becomes padding of
// the same length, so offsets and sizes do not change. The chosen subpicture stream is taken.
void DvdSource::Impl::filterPack(uint8_t* p) {
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) return;
    if (dvd::PackScrambled(p)) scrambled = true;
    size_t at = 14 + (p[13] & 7);
    while (at + 6 <= kSector && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
        const uint8_t sid = p[at + 3];
        const size_t len = (size_t{p[at + 4]} << 8) | p[at + 5];
        const size_t end = at + 6 + len;
        if (end > kSector) break;
        bool keep = true;
        if (sid == 0xBF) {
            keep = false; // navigation data
        } else if (sid == 0xBD && at + 9 <= end) {
            const size_t payload = at + 9 + p[at + 8];
            if (payload < end) {
                const int sub = p[payload];
                if (sub >= 0x20 && sub <= 0x3F) {
                    if (sub == loc.subtitleId) {
                        const int64_t pts =
                            (p[at + 7] & 0x80) && at + 14 <= end ? pesPts(p + at + 9) : AV_NOPTS_VALUE;
                        takeSpu(p + payload + 1, end - payload - 1, pts);
                    }
                    keep = false;
                } else if (sub == loc.audioId) {
                    keep = inRange(p + at) && startAudioAtFrame(p, at, payload, end);
                    audioInStep = keep;
                } else {
                    keep = false;
                }
            }
        } else if (sid >= 0xC0 && sid <= 0xDF) {
            keep = sid == loc.audioId && inRange(p + at);
        }
        if (!keep) {
            p[at + 3] = 0xBE;
            std::memset(p + at + 6, 0xFF, len);
        }
        at = end;
    }
}

void DvdSource::Impl::takeSpu(const uint8_t* data, size_t size, int64_t pts) {
    if (!subDecoder) return;
    if (pts != AV_NOPTS_VALUE) {
        spu.clear(); // a packet with a time starts a new subtitle
        spuPts = pts;
    } else if (spu.empty()) {
        return; // the middle of a subtitle whose start was not read
    }
    spu.insert(spu.end(), data, data + size);
    if (spu.size() < 2) return;
    const size_t need = (size_t{spu[0]} << 8) | spu[1];
    if (need < 4) {
        spu.clear();
        return;
    }
    if (spu.size() < need) return;
    decodeSpu(need);
    spu.clear();
}

void DvdSource::Impl::decodeSpu(size_t size) {
    av::PacketPtr pkt = av::makePacket();
    if (!pkt || av_new_packet(pkt.get(), static_cast<int>(size)) < 0) return;
    std::memcpy(pkt->data, spu.data(), size);
    pkt->pts = spuPts;
    AVSubtitle s{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(subDecoder.get(), &s, &got, pkt.get());
    if (ret < 0 || !got) return;
    Subtitle sub;
    sub.start = spuPts + int64_t{s.start_display_time} * 90;
    if (s.end_display_time > s.start_display_time && s.end_display_time != UINT32_MAX)
        sub.end = spuPts + int64_t{s.end_display_time} * 90;
    std::lock_guard lock(subtitlesMutex);
    // A subtitle without an end lasts until the next one.
    for (auto& [start, earlier] : subtitles)
        if (start < sub.start && earlier.end == INT64_MAX) earlier.end = sub.start;
    for (unsigned i = 0; i < s.num_rects; ++i) {
        const AVSubtitleRect* r = s.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1]) continue;
        SubRect out;
        out.x = r->x;
        out.y = r->y;
        out.w = r->w;
        out.h = r->h;
        out.index.resize(static_cast<size_t>(r->w) * static_cast<size_t>(r->h));
        for (int y = 0; y < r->h; ++y)
            std::memcpy(out.index.data() + static_cast<size_t>(y) * static_cast<size_t>(r->w),
                        r->data[0] + static_cast<ptrdiff_t>(y) * r->linesize[0], static_cast<size_t>(r->w));
        const auto* pal = reinterpret_cast<const uint32_t*>(r->data[1]);
        for (int k = 0; k < std::min(r->nb_colors, 256); ++k) {
            const double R = (pal[k] >> 16) & 0xff, G = (pal[k] >> 8) & 0xff, B = pal[k] & 0xff;
            out.A[k] = static_cast<uint8_t>(pal[k] >> 24);
            out.Y[k] = clamp8(16 + 0.257 * R + 0.504 * G + 0.098 * B);
            out.U[k] = clamp8(128 - 0.148 * R - 0.291 * G + 0.439 * B);
            out.V[k] = clamp8(128 + 0.439 * R - 0.368 * G - 0.071 * B);
        }
        sub.rects.push_back(std::move(out));
    }
    avsubtitle_free(&s);
    if (!sub.rects.empty()) subtitles[sub.start] = std::move(sub);
}

int DvdSource::Impl::read(void* opaque, uint8_t* buf, int size) {
    auto* d = static_cast<Impl*>(opaque);
    const uint64_t total = d->totalSectors * kSector;
    if (d->pos >= total) return AVERROR_EOF;
    const uint64_t sector = d->pos / kSector;
    if (d->cacheCount == 0 || sector < d->cacheFirst || sector >= d->cacheFirst + d->cacheCount) {
        int r = d->fill(sector);
        // Stepping over damage: a read at a time, never past the end of the failing cell at once,
        // so that the next cell is tried from its first sector.
        uint64_t at = sector;
        while (r == AVERROR(EIO) && d->skipDamaged) {
            const auto it = std::upper_bound(d->cellStart.begin(), d->cellStart.end(), at);
            const uint64_t cellEnd = it == d->cellStart.end() ? d->totalSectors : *it;
            const uint64_t next = std::min<uint64_t>(at + kSectorsPerRead, cellEnd);
            at = next;
            if (at >= d->totalSectors) {
                d->pos = total;
                return AVERROR_EOF;
            }
            d->pos = at * kSector;
            r = d->fill(at);
        }
        if (r < 0) return r;
    }
    const uint64_t cacheEnd = (d->cacheFirst + d->cacheCount) * kSector;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), cacheEnd - d->pos));
    std::memcpy(buf, d->cache.data() + (d->pos - d->cacheFirst * kSector), n);
    d->pos += n;
    return static_cast<int>(n);
}

int64_t DvdSource::Impl::seek(void* opaque, int64_t offset, int whence) {
    auto* d = static_cast<Impl*>(opaque);
    const int64_t total = static_cast<int64_t>(d->totalSectors * kSector);
    int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return total;
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = static_cast<int64_t>(d->pos) + offset;
        break;
    case SEEK_END:
        to = total + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    d->pos = static_cast<uint64_t>(to);
    return to;
}

DvdSource::DvdSource(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DvdSource::~DvdSource() = default;

const DvdLocator& DvdSource::locator() const {
    return m_impl->loc;
}

int64_t DvdSource::durationUs() const {
    return m_impl->range.durationUs;
}

Result<std::unique_ptr<DvdSource>> DvdSource::open(const std::string& text, const AVIOInterruptCB* interrupt,
                                                   av::InputPtr& ctx) {
    InitLibraries();
    auto parsed = ParseDvdLocator(text);
    if (!parsed) return makeError("Invalid DVD locator.", text);
    auto d = std::make_unique<Impl>();
    d->loc = *parsed;
    if (auto r = d->openTitle(); !r) return r.error();
    if (auto r = d->openSubtitleDecoder(); !r) return r.error();
    auto demuxer = d->openDemuxer(interrupt);
    if (!demuxer) return demuxer.error();
    ctx = std::move(*demuxer);
    return std::unique_ptr<DvdSource>(new DvdSource(std::move(d)));
}

Result<void> DvdSource::Impl::openTitle() {
    std::string why;
    disc = dvd::Disc::open(loc.source, &why);
    if (!disc || disc->titleCount() <= 0) return makeError(kNoDvdTitles, why.empty() ? loc.source : why);
    const int index = loc.title - 1;
    if (index >= disc->titleCount())
        return makeError("DVD title " + std::to_string(loc.title) + " not found.", loc.source);
    dvd::TitleInfo title;
    if (!disc->readTitle(index, title))
        return makeError("Cannot read DVD title " + std::to_string(loc.title) + ".", loc.source);
    const int to = std::min(loc.toChapter, title.chapters);
    if (loc.fromChapter > to || !disc->chapterRange(index, loc.fromChapter, to, range))
        return makeError("DVD title " + std::to_string(loc.title) + " has no chapter " +
                             std::to_string(loc.fromChapter) + ".",
                         loc.source);
    if (disc->titleScrambled(index)) return makeError(kNoDvdTitles, "the title is encrypted");
    file.reset(DVDOpenFile(disc->reader(), range.titleSet, DVD_READ_TITLE_VOBS));
    if (!file) return makeError(kNoDvdTitles, "cannot open the title's VOB files");
    for (const auto& c : range.cells) {
        cellStart.push_back(totalSectors);
        totalSectors += uint64_t{c.lastSector} - c.firstSector + 1;
    }
    uint8_t nav[kSector];
    if (DVDReadBlocks(file.get(), static_cast<int>(range.cells.front().firstSector), 1, nav) == 1)
        rangeStart = dvd::NavStartPts(nav);
    const dvd::Cell& last = range.cells.back();
    if (DVDReadBlocks(file.get(), static_cast<int>(last.firstSector), 1, nav) == 1) {
        const int64_t start = dvd::NavStartPts(nav);
        if (start >= 0 && last.durationUs > 0) rangeEnd = start + last.durationUs * kPtsRate / 1000000;
    }
    return {};
}

Result<void> DvdSource::Impl::openSubtitleDecoder() {
    if (!loc.subtitleId) return {};
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    av::CodecPtr dec(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!dec) return makeError("Cannot set up the DVD subtitle decoder.");
    std::string palette;
    for (uint32_t entry : range.palette) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", paletteRgb(entry));
        if (!palette.empty()) palette += ',';
        palette += hex;
    }
    av_opt_set(dec->priv_data, "palette", palette.c_str(), 0);
    dec->pkt_timebase = AVRational{1, static_cast<int>(kPtsRate)};
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return makeError("Cannot set up the DVD subtitle decoder.");
    subDecoder = std::move(dec);
    return {};
}

Result<av::InputPtr> DvdSource::Impl::openDemuxer(const AVIOInterruptCB* interrupt) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return makeError("Out of memory.");
    avio = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Impl::read, nullptr, &Impl::seek);
    if (!avio) {
        av_free(buffer);
        return makeError("Out of memory.");
    }
    LogCapture capture;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return makeError("Out of memory.");
    raw->pb = avio;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (interrupt) raw->interrupt_callback = *interrupt;
    int ret = avformat_open_input(&raw, "", av_find_input_format("mpeg"), nullptr);
    if (ret < 0)
        return makeError("Cannot read DVD title " + std::to_string(loc.title) + ".", capture.text(ret));
    av::InputPtr opened(raw);
    ret = avformat_find_stream_info(raw, nullptr);
    if (scrambled) return makeError(kNoDvdTitles, "the title is encrypted");
    if (ret < 0)
        return makeError("Cannot read DVD title " + std::to_string(loc.title) + ".", capture.text(ret));
    bool video = false;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVCodecParameters* par = raw->streams[i]->codecpar;
        video = video || par->codec_type == AVMEDIA_TYPE_VIDEO;
        // The audio is presented with the channels asked for; the decoder downmixes.
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (loc.audioChannels == 1 || loc.audioChannels == 2) &&
            par->ch_layout.nb_channels > loc.audioChannels) {
            av_channel_layout_uninit(&par->ch_layout);
            av_channel_layout_default(&par->ch_layout, loc.audioChannels);
        }
    }
    if (!video)
        return makeError("Cannot read DVD title " + std::to_string(loc.title) + ".", "no video stream");
    // The title's time 0 is its first picture, as the disc counts its cells and chapters. The
    // sound kept from just before that picture would otherwise move the start up to an audio
    // frame earlier, and every time asked of the title would then find the picture before.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || st->start_time == AV_NOPTS_VALUE) continue;
        raw->start_time = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        break;
    }
    if (range.durationUs > 0) {
        raw->duration = range.durationUs;
        raw->bit_rate = static_cast<int64_t>(static_cast<double>(totalSectors * kSector) * 8e6 /
                                             static_cast<double>(range.durationUs));
    }
    return opened;
}

void DvdSource::prepareDecoder(AVCodecContext* dec) const {
    const int channels = m_impl->loc.audioChannels;
    if (dec->codec_type != AVMEDIA_TYPE_AUDIO || (channels != 1 && channels != 2) || !dec->priv_data) return;
    // AC-3 and DTS decoders mix down themselves; others are mixed by the filter graph.
    av_opt_set(dec->priv_data, "downmix", channels == 1 ? "mono" : "stereo", 0);
}

void DvdSource::burnSubtitles(AVFrame* frame, AVRational timeBase) {
    std::lock_guard lock(m_impl->subtitlesMutex);
    auto& subs = m_impl->subtitles;
    if (subs.empty()) return;
    int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return;
    const int64_t t = av_rescale_q(pts, timeBase, AVRational{1, static_cast<int>(kPtsRate)});
    // Subtitles long gone are let go; a seek back reads them again.
    for (auto it = subs.begin(); it != subs.end();)
        it = it->second.end < t - 10 * kPtsRate ? subs.erase(it) : std::next(it);
    const Subtitle* shown = nullptr;
    for (const auto& [start, s] : subs)
        if (start <= t && t < s.end) shown = &s;
    if (!shown) return;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) ||
        !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || desc->nb_components < 3 || desc->comp[0].depth != 8)
        return;
    if (av_frame_make_writable(frame) < 0) return;
    const int cw = desc->log2_chroma_w, ch = desc->log2_chroma_h;
    for (const SubRect& r : shown->rects) {
        for (int y = std::max(0, r.y); y < std::min(frame->height, r.y + r.h); ++y) {
            const uint8_t* idx = r.index.data() + static_cast<size_t>(y - r.y) * static_cast<size_t>(r.w);
            uint8_t* Y = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            const bool chromaRow = (y & ((1 << ch) - 1)) == 0;
            uint8_t* U = frame->data[1] + static_cast<ptrdiff_t>(y >> ch) * frame->linesize[1];
            uint8_t* V = frame->data[2] + static_cast<ptrdiff_t>(y >> ch) * frame->linesize[2];
            for (int x = std::max(0, r.x); x < std::min(frame->width, r.x + r.w); ++x) {
                const uint8_t k = idx[x - r.x];
                const int a = r.A[k];
                if (!a) continue;
                Y[x] = static_cast<uint8_t>((Y[x] * (255 - a) + r.Y[k] * a) / 255);
                if (chromaRow && (x & ((1 << cw) - 1)) == 0) {
                    uint8_t& u = U[x >> cw];
                    uint8_t& v = V[x >> cw];
                    u = static_cast<uint8_t>((u * (255 - a) + r.U[k] * a) / 255);
                    v = static_cast<uint8_t>((v * (255 - a) + r.V[k] * a) / 255);
                }
            }
        }
    }
}

void DvdSource::setSkipDamaged(bool skip) {
    m_impl->skipDamaged = skip;
}

const std::string& DvdSource::readFailure() const {
    return m_impl->readFailure;
}

std::string DvdSource::videoFilters() const {
    return m_impl->loc.deinterlace ? "yadif=mode=send_frame:parity=auto:deint=all" : "";
}

} // namespace clipmoth::media
