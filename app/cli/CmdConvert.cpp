#include "app/cli/Commands.h"

#include <cstdio>

namespace clipmoth::cli {

int runConvert(const Args&) {
    std::fprintf(stderr, "clipmoth-cli convert: not available in this build\n");
    return 2;
}

} // namespace clipmoth::cli
