// Plays one file through our preview player without a window, for the player benchmark:
//   player_drive FILE [--box WxH]          plays to the end; prints frames shown and dropped, the
//                                          largest sound-picture offset and the CPU seconds
//   player_drive FILE --seeks N [--seed S] seeks N times to random places (waiting, as the position
//                                          bar's drag does) and prints the median and largest time
//                                          from the request to the new picture shown
// Pictures are taken from the display slot as the preview's display takes them (not painted).
// Run with SDL_AUDIODRIVER=dummy on a machine without a sound device.
#include "media/EventQueue.h"
#include "media/Player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace clipmoth::media;
using namespace std::chrono_literals;

namespace {

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int boxW = 290, boxH = 166;
    int seeks = 0;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--box" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &boxW, &boxH) != 2) return 2;
        } else if (a == "--seeks" && i + 1 < argc) {
            seeks = std::atoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
        } else {
            file = a;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: %s FILE [--box WxH] [--seeks N [--seed S]]\n", argv[0]);
        return 2;
    }

    EventQueue queue;
    Player player(queue.dispatcher());
    bool ended = false;
    int64_t taken = 0;
    PlayerEvents events;
    events.onState = [&](PlayState s) {
        if (s == PlayState::psEnd) ended = true;
    };
    events.onFrame = [&] {
        if (player.takePicture()) ++taken;
    };
    player.setEvents(events);
    player.setDisplaySize(boxW, boxH);

    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (!player.open(file)) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }

    if (seeks > 0) {
        // Wait for the first picture, then pause as the drag does and seek.
        while (taken == 0 && secondsSince(t0) < 10)
            queue.waitAndRun(10ms);
        player.pause();
        std::mt19937 rng(seed);
        const int64_t length = std::max<int64_t>(player.durationUs(), 1);
        std::uniform_int_distribution<int64_t> where(0, length - 1);
        std::vector<double> ms;
        for (int i = 0; i < seeks; ++i) {
            const int64_t target = where(rng);
            const auto s0 = std::chrono::steady_clock::now();
            player.seek(target, kSeekKeyFrame, true);
            ms.push_back(secondsSince(s0) * 1000);
            queue.runPending();
        }
        std::sort(ms.begin(), ms.end());
        const double median =
            ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
        std::printf("seeks=%d median_ms=%.1f max_ms=%.1f\n", seeks, median, ms.back());
        return 0;
    }

    while (!ended && secondsSince(t0) < 3600)
        queue.waitAndRun(50ms);
    const double wall = secondsSince(t0);
    const double cpu = cpuSeconds() - cpu0;
    const PlayerStats st = player.stats();
    player.close(true);
    queue.runPending();
    std::printf("shown=%lld dropped=%lld replaced=%lld max_av_ms=%.1f cpu_s=%.2f wall_s=%.2f clock=%s\n",
                static_cast<long long>(st.framesShown), static_cast<long long>(st.framesDropped),
                static_cast<long long>(st.framesReplaced), st.maxAvOffsetUs / 1000.0, cpu, wall,
                st.audioClock ? "sound" : "wall");
    return 0;
}
