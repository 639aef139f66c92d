// Data/libdvddec.so: the DVD title library the program loads at start-up. It lists the titles of
// a drive, a folder or an ISO image and fills the 3960-byte title block of a source item.
// Entry points (C calling convention, 32-bit results, 8-bit strings):
//   int DVDInitialize(int argument)        non-zero when ready
//   int DVDEnumTitle(const char* path)     the number of titles, 0 when none can be read
//   int DVDGetTitle(int index, void* item) fills the title block at item; non-zero on success
//   int DVDGetLibVersion(void)
// DVDGetTitle reads from the source of the last DVDEnumTitle. The calls may come from any thread;
// one lock serialises them.
#include "media/DvdTitles.h"
#include "sources/DVDItem.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

using clipmoth::media::dvd::Disc;
using clipmoth::media::dvd::TitleInfo;
using clipmoth::sources::TitleBlock;

// Where the library keeps its own notes in the block: title set, title inside it, angle count.
constexpr size_t kOwnTitleSet = TitleBlock::kChapterCount + 4;
constexpr size_t kOwnVtsTitle = kOwnTitleSet + 4;
constexpr size_t kOwnAngles = kOwnVtsTitle + 4;

std::mutex g_lock;
bool g_initialized = false;
std::unique_ptr<Disc> g_disc;

void putInt(uint8_t* block, size_t offset, int32_t v) {
    std::memcpy(block + offset, &v, sizeof v);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int DVDInitialize(int /*argument*/) {
    std::lock_guard lock(g_lock);
    g_initialized = true;
    return 1;
}

__attribute__((visibility("default"))) int DVDEnumTitle(const char* path) {
    std::lock_guard lock(g_lock);
    g_disc.reset();
    if (!g_initialized || !path || !*path) return 0;
    auto disc = Disc::open(path);
    if (!disc) return 0;
    const int count = disc->titleCount();
    // A scrambled (CSS) disc is not read: when every title is scrambled there is nothing to offer.
    bool anyClear = false;
    for (int i = 0; i < count && !anyClear; ++i)
        anyClear = !disc->titleScrambled(i);
    if (count <= 0 || !anyClear) return 0;
    g_disc = std::move(disc);
    return count;
}

__attribute__((visibility("default"))) int DVDGetTitle(int index, void* item) {
    std::lock_guard lock(g_lock);
    if (!g_disc || !item) return 0;
    TitleInfo t;
    if (!g_disc->readTitle(index, t)) return 0;
    TitleBlock block;
    block.setTitleDuration(t.durationSeconds);
    block.setPictureWidth(t.width);
    block.setPictureHeight(t.height);
    block.setAspectCode(t.aspectCode);
    const int audio = std::min<int>(static_cast<int>(t.audio.size()), TitleBlock::kMaxAudio);
    block.setAudioCount(audio);
    for (int i = 0; i < audio; ++i) {
        block.setAudioStreamId(i, t.audio[i].id);
        block.setAudioChannels(i, t.audio[i].channels);
        block.setAudioLanguage(i, t.audio[i].language);
    }
    const int subs = std::min<int>(static_cast<int>(t.subtitles.size()), TitleBlock::kMaxSubtitles);
    block.setSubtitleCount(subs);
    for (int i = 0; i < subs; ++i) {
        block.setSubtitleStreamId(i, t.subtitles[i].id);
        block.setSubtitleLanguage(i, t.subtitles[i].language);
    }
    block.setChapterCount(t.chapters);
    block.setDamaged(!g_disc->titleReadsInFull(index));
    putInt(block.data(), kOwnTitleSet, t.titleSet);
    putInt(block.data(), kOwnVtsTitle, t.vtsTitle);
    putInt(block.data(), kOwnAngles, t.angles);
    std::memcpy(item, block.data(), TitleBlock::kSize);
    return 1;
}

__attribute__((visibility("default"))) int DVDGetLibVersion(void) {
    return 0x00010000;
}

} // extern "C"
