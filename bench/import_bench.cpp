// The file import of 100 short files: probing on worker threads (the processor count) against
// probing them one after another, each into a fresh list. Prints the ratio parallel / serial
// (below 1: the parallel import is faster; the aim is 0.6 or less on two processors).
//
//   import_bench [--files=N] [google benchmark flags]
#include "bench/RatioReporter.h"
#include "sources/FileImport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct FileSet {
    fs::path dir;
    std::vector<std::string> files;

    ~FileSet() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // One short H.264 clip with sound, made with the ffmpeg program, copied under n names: the
    // import probes every name as a file of its own.
    bool make(int n) {
        char tmpl[] = "/tmp/clipmoth-import-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        const std::string first = (dir / "clip000.mp4").string();
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi "
                                    "-i sine=frequency=440 -t 2 "
                                    "-c:v libx264 -preset veryfast -c:a aac -shortest '" +
                                    first + "'";
        if (std::system(command.c_str()) != 0) return false;
        files.push_back(first);
        for (int i = 1; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "clip%03d.mp4", i);
            const fs::path copy = dir / name;
            std::error_code ec;
            fs::copy_file(first, copy, ec);
            if (ec) return false;
            files.push_back(copy.string());
        }
        return true;
    }
};

FileSet* g_files = nullptr;

void importWith(benchmark::State& state, int threads) {
    for (auto _ : state) {
        clipmoth::sources::SourceList list;
        clipmoth::sources::ImportOptions options;
        options.threads = threads;
        const auto result = clipmoth::sources::ImportFiles(g_files->files, list, options);
        if (result.added != static_cast<int>(g_files->files.size()))
            state.SkipWithError("a file was skipped");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_files->files.size()));
}

void BM_ImportSerial(benchmark::State& state) {
    importWith(state, 1);
}
void BM_ImportParallel(benchmark::State& state) {
    importWith(state, 0);
}

BENCHMARK(BM_ImportSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImportParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    int count = 100;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            count = std::max(1, std::atoi(argv[i] + 8));
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    FileSet files;
    std::fprintf(stderr, "making %d files with the ffmpeg program...\n", count);
    if (!files.make(count)) return 1;
    g_files = &files;

    clipmoth::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto serial = reporter.times.find("BM_ImportSerial");
    const auto parallel = reporter.times.find("BM_ImportParallel");
    if (serial != reporter.times.end() && parallel != reporter.times.end() && serial->second > 0)
        std::printf("\n%zu files on %u processors: parallel / serial wall time ratio %.3f\n",
                    files.files.size(), std::max(1u, std::thread::hardware_concurrency()),
                    parallel->second / serial->second);
    return 0;
}
