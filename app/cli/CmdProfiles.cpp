// clipmoth-cli profiles [--catalogue PATH]: the catalogue as the chooser holds it (sorted and
// compacted), one profile per line, tab-separated:
//   index  page  Name  Ext  WidthxHeight  VideoEncoder  AudioEncoder
#include "app/cli/Commands.h"
#include "platform/ProgramFolder.h"
#include "profiles/Format.h"

#include <cstdio>
#include <string>

namespace clipmoth::cli {

int runProfiles(const Args& args) {
    std::string path = platform::ProgramFolder() + "format.dat";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--catalogue" && i + 1 < args.size()) {
            path = args[++i];
        } else {
            std::fprintf(stderr, "usage: clipmoth-cli profiles [--catalogue PATH]\n");
            return 2;
        }
    }

    const auto catalogue = profiles::Catalogue::load(path);
    if (!catalogue) {
        std::fprintf(stderr, "%s\n", catalogue.error().message.c_str());
        if (!catalogue.error().detail.empty())
            std::fprintf(stderr, "(%s)\n", catalogue.error().detail.c_str());
        return 1;
    }
    for (int i = 0; i < catalogue->count(); ++i) {
        const profiles::TFormat& p = catalogue->at(i);
        std::printf("%d\t%s\t%s\t%s\t%dx%d\t%s\t%s\n", i, profiles::CategoryName(p.Category), p.Name.c_str(),
                    p.Ext.c_str(), p.Width, p.Height, p.VideoEncoder.c_str(), p.AudioEncoder.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace clipmoth::cli
