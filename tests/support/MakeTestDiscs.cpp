// Makes the test discs in the media cache before the tests that read them start (the ctest
// fixture "test_discs"), so that parallel test processes find them made instead of each making
// them at once.
#include "tests/support/TestDvd.h"

#include <cstdio>

int main() {
    const bool pal = clipmoth::test::TestDvd(true).ok;
    const bool ntsc = clipmoth::test::TestDvd(false).ok;
    if (!pal || !ntsc) std::fprintf(stderr, "the test discs could not be made\n");
    return pal && ntsc ? 0 : 1;
}
