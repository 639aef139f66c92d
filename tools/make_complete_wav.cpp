// Writes Complete.wav, the sound played when a conversion finishes: a soft two-note chime,
// 44.1 kHz 16-bit stereo, the same bytes on every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// One bell-like note: a sine with a quieter octave, a 5 ms attack and an exponential decay.
double note(double t, double freq, double decay) {
    if (t < 0) return 0;
    const double pi = 3.14159265358979323846;
    double attack = t < 0.005 ? t / 0.005 : 1.0;
    double env = attack * std::exp(-t * decay);
    return env * (0.8 * std::sin(2 * pi * freq * t) + 0.2 * std::sin(4 * pi * freq * t));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_complete_wav OUT.wav\n");
        return 2;
    }
    const int rate = 44100;
    const int channels = 2;
    const int frames = rate * 9 / 10; // 0.9 s
    std::vector<uint8_t> pcm;
    pcm.reserve(static_cast<size_t>(frames) * channels * 2);
    for (int i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        // E6 then A6, the second a little later: a rising "done".
        double v = 0.35 * note(t, 1318.5, 6.0) + 0.35 * note(t - 0.12, 1760.0, 5.0);
        double fade = i > frames - 2205 ? (frames - i) / 2205.0 : 1.0; // last 50 ms to silence
        auto s = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v * fade)) * 32767));
        for (int c = 0; c < channels; ++c)
            put16(pcm, static_cast<uint16_t>(s));
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, static_cast<uint32_t>(36 + pcm.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * 2);
    put16(out, channels * 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());

    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
