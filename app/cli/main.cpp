// clipmoth-cli: the converter's core without windows, for scripts and checks.
#include "app/cli/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Command {
    const char* name;
    int (*run)(const clipmoth::cli::Args&);
    const char* usage;
};

// Both the dispatch in main and the help text walk this table, so a new command needs just one row
// here. The row order is the order of the help lines.
const Command kCommands[] = {
    {"profiles", clipmoth::cli::runProfiles, "profiles                      list the profile catalogue"},
    {"probe", clipmoth::cli::runProbe,
     "probe [--verbose] FILE...     describe files as the import fills them"},
    {"plan", clipmoth::cli::runPlan, "plan [flags] FILE...          print the jobs a batch would run"},
    {"convert", clipmoth::cli::runConvert, "convert [flags] FILE...       convert files"},
    {"snapshot", clipmoth::cli::runSnapshot, "snapshot FILE --at S -o OUT   save one frame with effects"},
    {"dvd", clipmoth::cli::runDvd,
     "dvd SOURCE                    list the titles of a DVD drive, folder or ISO"},
};

void usage(FILE* to) {
    std::fprintf(to, "usage: clipmoth-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : kCommands)
        std::fprintf(to, "  %s\n", c.usage);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // Requested help is a normal result: stdout and exit code 0. A missing command is a usage
        // error: stderr and exit code 2, so a script's captured output stays empty.
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            // The command gets what follows its own name: for "plan --merge a.mpg" argc is 4 and
            // args holds "--merge" and "a.mpg". With the name alone both pointers are equal and
            // args is empty.
            clipmoth::cli::Args args(argv + 2, argv + argc);
            return c.run(args);
        }
    }
    std::fprintf(stderr, "clipmoth-cli: unknown command \"%s\"\n", argv[1]);
    usage(stderr);
    return 2;
}
