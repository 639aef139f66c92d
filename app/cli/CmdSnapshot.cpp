#include "app/cli/Commands.h"

#include <cstdio>

namespace clipmoth::cli {

int runSnapshot(const Args&) {
    std::fprintf(stderr, "clipmoth-cli snapshot: not available in this build\n");
    return 2;
}

} // namespace clipmoth::cli
