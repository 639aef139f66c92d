#include "app/cli/Commands.h"

#include <cstdio>

namespace clipmoth::cli {

int runPlan(const Args&) {
    std::fprintf(stderr, "clipmoth-cli plan: not available in this build\n");
    return 2;
}

} // namespace clipmoth::cli
