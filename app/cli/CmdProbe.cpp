#include "app/cli/Commands.h"

#include <cstdio>

namespace clipmoth::cli {

int runProbe(const Args&) {
    std::fprintf(stderr, "clipmoth-cli probe: not available in this build\n");
    return 2;
}

} // namespace clipmoth::cli
