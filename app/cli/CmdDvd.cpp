// clipmoth-cli dvd SOURCE: the titles of a DVD drive, VIDEO_TS folder or ISO image as the DVD
// import fills them (every title), one line per title, then one line per audio and subtitle track.
#include "app/cli/Commands.h"

#include "platform/ProgramFolder.h"
#include "sources/DVDImport.h"
#include "sources/DVDPlugIn.h"
#include "sources/TrackSelection.h"

#include <cstdio>

namespace clipmoth::cli {

int runDvd(const Args& args) {
    if (args.size() != 1 || args[0] == "--help" || args[0] == "-h") {
        const bool help = !args.empty() && (args[0] == "--help" || args[0] == "-h");
        std::fprintf(
            help ? stdout : stderr,
            "usage: clipmoth-cli dvd SOURCE\n"
            "Lists the titles of a DVD drive (/dev/sr0), a folder holding VIDEO_TS, or an ISO image:\n"
            "  title N<TAB>DURATION<TAB>chapters C<TAB>SIZE<TAB>ASPECT[<TAB>main movie]\n"
            "  <TAB>audio K<TAB>LANGUAGE[0xID]<TAB>CH channels\n"
            "  <TAB>subtitle K<TAB>LANGUAGE[0xID]\n"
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
    for (int i = 0; i < list.count(); ++i) {
        const sources::TDVDItem& item = list.at(i);
        const sources::TitleBlock& b = item.titleBlock;
        std::printf("title %d\t%s\tchapters %d\t%s\t%s%s\n", item.titleNumber, item.durationText.c_str(),
                    b.chapterCount(), item.sourceSizeText.c_str(),
                    sources::DVDPlugIn::DVDAspectText(b.aspectCode()).c_str(),
                    item.checked ? "\tmain movie" : "");
        for (int a = 0; a < b.audioCount(); ++a)
            std::printf("\taudio %d\t%s\t%d channels\n", a + 1,
                        sources::TrackText(b.audioLanguage(a), b.audioStreamId(a)).c_str(),
                        b.audioChannels(a));
        for (int s = 0; s < b.subtitleCount(); ++s)
            std::printf("\tsubtitle %d\t%s\n", s + 1,
                        sources::TrackText(b.subtitleLanguage(s), b.subtitleStreamId(s)).c_str());
    }
    return 0;
}

} // namespace clipmoth::cli
