// clipmoth-cli dvd SOURCE: the titles of a DVD drive, VIDEO_TS folder or ISO image as the DVD
// import fills them (every title), one line per title, then one line per audio and subtitle track;
// a title the disc cannot give in full says so.
#include "app/cli/Commands.h"

#include "platform/ProgramFolder.h"
#include "sources/DVDImport.h"
#include "sources/DVDPlugIn.h"
#include "sources/TrackSelection.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace clipmoth::cli {

namespace {

// The length to the tenth of a second: "01:02:03.4".
std::string lengthText(int64_t us) {
    const int64_t tenths = (us + 50000) / 100000;
    const int64_t seconds = tenths / 10;
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(tenths % 10));
    return text;
}

// A track as the listing names it: its language ("Unknown" when the disc gives none) and its id.
std::string listedTrack(const std::string& language, int id) {
    return sources::TrackText(language, id);
}

} // namespace

int runDvd(const Args& allArgs) {
    Args args;
    bool help = false;
    for (size_t i = 0; i < allArgs.size(); ++i) {
        const std::string& a = allArgs[i];
        if (a == "--") {
            args.insert(args.end(), allArgs.begin() + static_cast<std::ptrdiff_t>(i) + 1, allArgs.end());
            break;
        }
        if (a == "--help" || a == "-h")
            help = true;
        else
            args.push_back(a);
    }
    if (args.size() != 1 || help) {
        std::fprintf(
            help ? stdout : stderr,
            "usage: clipmoth-cli dvd [--] SOURCE\n"
            "Lists the titles of a DVD drive (/dev/sr0), a folder holding VIDEO_TS, or an ISO image:\n"
            "  title N<TAB>LENGTH<TAB>chapters C<TAB>SIZE<TAB>ASPECT<TAB>PAL|NTSC[<TAB>main movie]"
            "[<TAB>damaged: cannot be read in full]\n"
            "  <TAB>audio K<TAB>LANGUAGE[0xID]<TAB>CH channels\n"
            "  <TAB>subtitle K<TAB>LANGUAGE[0xID]\n"
            "  title N<TAB>cannot be read      (a title the disc does not give at all)\n"
            "LENGTH is HH:MM:SS.t. A damaged title fails to convert where the disc cannot be read\n"
            "(convert --keep-partial keeps what can be read).\n"
            "Exit code 0 with titles, 1 when the source has none, 2 on a usage error.\n");
        return help ? 0 : 2;
    }
    sources::DVDPlugIn plugin;
    if (auto started = sources::StartDVDPlugIn(plugin, platform::ProgramFolder()); !started) {
        std::fprintf(stderr, "clipmoth-cli dvd: %s\n", started.error().full().c_str());
        return 1;
    }
    sources::SourceList list;
    const auto imported = sources::ImportDvdTitles(plugin, args[0], list);
    if (imported.noTitles || list.empty()) {
        std::fprintf(stderr, "clipmoth-cli dvd: %s\n", sources::kNoDvdTitlesMessage);
        return 1;
    }
    if (!imported.label.empty()) std::printf("label\t%s\n", imported.label.c_str());
    // Titles in the library's order, those it could not read at all in their place.
    int next = 0;
    for (int number = 1; number <= imported.titleCount; ++number) {
        const sources::TDVDItem* found = nullptr;
        if (next < list.count() && list.at(next).choice.titleNumber == number) found = &list.at(next++);
        if (!found) {
            std::printf("title %d\tcannot be read\n", number);
            continue;
        }
        const sources::TDVDItem& item = *found;
        const sources::TitleBlock& b = item.titleBlock;
        const std::string standard = b.standard().empty() ? "unknown standard" : b.standard();
        std::printf(
            "title %d\t%s\tchapters %d\t%s\t%s\t%s%s%s\n", item.choice.titleNumber,
            lengthText(item.source.durationUs).c_str(), b.chapterCount(), item.texts.sourceSizeText.c_str(),
            sources::DVDPlugIn::DVDAspectText(b.aspectCode()).c_str(), standard.c_str(),
            item.checked ? "\tmain movie" : "", b.damaged() ? "\tdamaged: cannot be read in full" : "");
        for (int a = 0; a < b.audioCount(); ++a)
            std::printf("\taudio %d\t%s\t%d channels\n", a + 1,
                        listedTrack(b.audioLanguage(a), b.audioStreamId(a)).c_str(), b.audioChannels(a));
        for (int s = 0; s < b.subtitleCount(); ++s)
            std::printf("\tsubtitle %d\t%s\n", s + 1,
                        listedTrack(b.subtitleLanguage(s), b.subtitleStreamId(s)).c_str());
    }
    return 0;
}

} // namespace clipmoth::cli
