#include "tests/support/TestDvd.h"

#include "tests/support/TestMedia.h"

#include <cstdio>
#include <memory>

namespace clipmoth::test {

namespace {

struct DiscCache {
    TempDir dir;
    TestDisc pal;
    TestDisc ntsc;
    bool palMade = false;
    bool ntscMade = false;
};

DiscCache& cache() {
    static DiscCache c; // removed with its folder when the test process ends
    return c;
}

} // namespace

const TestDisc& TestDvd(bool pal) {
    DiscCache& c = cache();
    TestDisc& disc = pal ? c.pal : c.ntsc;
    bool& made = pal ? c.palMade : c.ntscMade;
    if (made) return disc;
    made = true;
    const std::string norm = pal ? "pal" : "ntsc";
    const std::string out = c.dir.file(norm);
    disc.label = pal ? "CLIPMOTH_PAL" : "CLIPMOTH_NTSC";
    auto r = Run({SourceDir() + "tools/make_test_dvd.sh", "--norm", norm, "--label", disc.label, out});
    if (r.exitCode != 0) {
        std::fprintf(stderr, "make_test_dvd.sh failed: %s\n", r.errors.c_str());
        return disc;
    }
    disc.folder = out + "/disc/";
    disc.iso = out + "/disc.iso";
    disc.ok = true;
    return disc;
}

} // namespace clipmoth::test
