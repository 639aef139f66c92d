/*
 * Runs a script to make a PAL or an NTSC test disc, derives damaged copies from it and measures
 * the pitch of decoded audio. TestDvd keeps one record per norm for the whole process and fills it
 * on first request, either through makeCachedDisc or in the record's own temporary folder.
 * MakeScrambledCopy and MakeTruncatedImage take such a record, read its folder or image and write
 * only to dest, so the shared disc stays unchanged. A caller has to check ok first, because folder
 * and iso stay empty when the script failed.
 */
#include "tests/support/TestDvd.h"

#include "tests/support/TestMedia.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace clipmoth::test {

namespace {

struct DiscCache {
    TempDir dir; // used without a media cache
    TestDisc pal;
    TestDisc ntsc;
    bool palMade = false;
    bool ntscMade = false;
};

DiscCache& cache() {
    static DiscCache c; // removed with its folder when the test process ends
    return c;
}

// Makes a disc into a folder of the cache named by everything that decides its contents (the
// script, the norm and label, the programs it runs). The disc is made under a temporary name
// and renamed into place; when a parallel process got there first, its disc is used.
bool makeCachedDisc(const std::filesystem::path& root, const std::vector<std::string>& scriptArgs,
                    const std::string& norm, std::string& out) {
    namespace fs = std::filesystem;
    const std::string script = scriptArgs.front();
    std::vector<std::string> recipe = {"clipmoth test disc 1", ContentHash(script)};
    // The script's path is left out, since its content hash already stands for it: the same script
    // in another folder finds the same disc.
    recipe.insert(recipe.end(), scriptArgs.begin() + 1, scriptArgs.end());
    for (const char* program : {"ffmpeg", "spumux", "dvdauthor", "genisoimage"})
        recipe.push_back(ProgramIdentity(program));
    const fs::path made = root / ("disc-" + norm + "-" + TextHash(recipe));
    out = made.string();
    std::error_code ec;
    if (fs::exists(made / "disc.iso", ec)) return true;
    fs::create_directories(root, ec);
    // Inside root, so that the rename stays within one file system and moves the whole folder in
    // one step.
    const fs::path temp = root / (".tmp-disc-" + UniqueSuffix());
    auto argv = scriptArgs;
    argv.push_back(temp.string());
    auto r = Run(argv);
    if (r.exitCode != 0) {
        std::fprintf(stderr, "make_test_dvd.sh failed: %s\n", r.errors.c_str());
        fs::remove_all(temp, ec);
        return false;
    }
    fs::rename(temp, made, ec);
    if (ec) fs::remove_all(temp, ec); // another process made it meanwhile
    // Asks for the image rather than trusting ec: a rename that lost to another process still
    // counts as success.
    return fs::exists(made / "disc.iso", ec);
}

} // namespace

const TestDisc& TestDvd(bool pal) {
    DiscCache& c = cache();
    TestDisc& disc = pal ? c.pal : c.ntsc;
    bool& made = pal ? c.palMade : c.ntscMade;
    if (made) return disc;
    // Set before the attempt, so a failed disc is not tried again: later calls get the same record
    // with ok false.
    made = true;
    const std::string norm = pal ? "pal" : "ntsc";
    disc.label = pal ? "CLIPMOTH_PAL" : "CLIPMOTH_NTSC";
    const std::vector<std::string> scriptArgs = {SourceDir() + "tools/make_test_dvd.sh", "--norm", norm, "--label",
                                                 disc.label};
    std::string out;
    if (const auto mediaCache = MediaCacheDir(); !mediaCache.empty()) {
        if (!makeCachedDisc(mediaCache, scriptArgs, norm, out)) return disc;
    } else {
        out = c.dir.file(norm);
        auto argv = scriptArgs;
        argv.push_back(out);
        auto r = Run(argv);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "make_test_dvd.sh failed: %s\n", r.errors.c_str());
            return disc;
        }
    }
    disc.folder = out + "/disc/";
    disc.iso = out + "/disc.iso";
    disc.ok = true;
    return disc;
}

namespace {
void scramble(const std::filesystem::path& vob) {
    std::fstream f(vob, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> pack(2048);
    for (std::streamoff at = 0; f.read(reinterpret_cast<char*>(pack.data()), 2048); at += 2048) {
        // An MPEG-2 pack header has 14 bytes plus 0 to 7 stuffing bytes, counted in the low three
        // bits of byte 13.
        size_t pos = 14 + (pack[13] & 7);
        while (pos + 7 <= 2048 && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
            const uint8_t sid = pack[pos + 3];
            // Video, MPEG audio and private stream 1 (AC-3, subtitles) have their scrambling bits
            // here; system headers and padding do not.
            if ((sid >= 0xC0 && sid <= 0xEF) || sid == 0xBD) pack[pos + 6] |= 0x10;
            // The length counts what follows the first 6 bytes: at 14 with length 2028, pos
            // becomes 2048 and the loop ends.
            pos += 6 + ((size_t{pack[pos + 4]} << 8) | pack[pos + 5]);
        }
        f.seekp(at);
        f.write(reinterpret_cast<const char*>(pack.data()), 2048);
        // A file stream needs a seek between writing and reading again.
        f.seekg(at + 2048);
    }
}
} // namespace

bool MakeScrambledCopy(const TestDisc& disc, const std::string& dest) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(disc.folder, dest, fs::copy_options::recursive, ec);
    if (ec) return false;
    for (const auto& e : fs::directory_iterator(fs::path(dest) / "VIDEO_TS"))
        if (e.path().extension() == ".VOB") scramble(e.path());
    return true;
}

bool MakeTruncatedImage(const TestDisc& disc, const std::string& dest, double fraction) {
    std::ifstream in(disc.iso, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t sectors = bytes.size() / 2048;
    // Rounds down to whole sectors: 1001 sectors at 0.4 keep 400, or 819200 bytes. The fraction
    // must lie within 0 and 1.
    const size_t keep = static_cast<size_t>(static_cast<double>(sectors) * fraction) * 2048;
    std::ofstream out(dest, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(keep));
    return static_cast<bool>(out);
}

double ToneFrequency(const std::string& file) {
    auto r = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:a:0", "-f", "s16le", "-ac", "1",
                  "-ar", "48000", "-"});
    const size_t n = r.output.size() / 2;
    // The middle half: encoders fade in and pad at the ends.
    const size_t from = n / 4, to = n - n / 4;
    // Needs more than 0.1 s in the middle; empty output from a failed run also ends here.
    if (to <= from + 4800) return 0;
    auto sample = [&](size_t i) {
        return static_cast<int16_t>(static_cast<uint8_t>(r.output[2 * i]) |
                                    (static_cast<uint8_t>(r.output[2 * i + 1]) << 8));
    };
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((sample(i - 1) < 0) != (sample(i) < 0)) ++crossings;
    // A tone crosses zero twice per period: 440 crossings in 24000 samples (0.5 s) give 440 Hz.
    return crossings / 2.0 / (static_cast<double>(to - from) / 48000.0);
}

} // namespace clipmoth::test
