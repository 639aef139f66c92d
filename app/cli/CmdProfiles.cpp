#include "app/cli/Commands.h"

#include <cstdio>

namespace clipmoth::cli {

int runProfiles(const Args&) {
    std::fprintf(stderr, "clipmoth-cli profiles: not available in this build\n");
    return 2;
}

} // namespace clipmoth::cli
