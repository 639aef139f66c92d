// Probing speed: our prober in-process against the ffprobe program, over the same set of files
// made with the ffmpeg program. Prints the time ratios at the end (below 1: we are faster).
//
//   prober_bench [--seconds=N] [google benchmark flags]
#include "bench/RatioReporter.h"
#include "media/Prober.h"
#include "profiles/Format.h"
#include "sources/FileImport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Makes a set of short clips in a temporary folder, times four ways of examining the whole set,
// and prints three of the times relative to the fourth, the ffprobe program. MediaSet owns the
// folder and the list of paths; the benchmarks reach it through g_media, which main sets before
// running them. runQuiet starts the outside programs, both for making clips and for the ffprobe
// runs. RatioReporter collects the times by function name, and main looks them up there after the
// runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program with its output thrown away; true when it exited with 0.
bool runQuiet(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is replaced too, so the child cannot wait on or take keys from the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers refer to the strings in argv, which therefore must not change until the spawn
    // is done.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The spawn call finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program, and returns an error number instead of setting errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct MediaSet {
    fs::path dir;
    std::vector<std::string> files;

    // Also clears up after a make() that stopped halfway. dir is empty when no folder was created;
    // the error code keeps remove_all from throwing in a destructor.
    ~MediaSet() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    bool make(int seconds) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char tmpl[] = "/tmp/clipmoth-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        // Goes into both the picture and the sound source, so the two streams are equally long.
        const std::string d = std::to_string(seconds);
        struct Clip {
            const char* name;
            std::vector<std::string> args;
        } clips[] = {
            {"h264.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac"}},
            {"mpeg4.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
            {"h264.mkv", {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "libvorbis"}},
            {"wmv2.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}},
            {"flv1.flv", {"-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"}},
            {"mpeg2.mpg", {"-c:v", "mpeg2video", "-b:v", "3M", "-c:a", "mp2"}},
            {"mpeg2.ts", {"-c:v", "mpeg2video", "-b:v", "3M", "-c:a", "ac3"}},
            {"h263.3gp", {"-s", "176x144", "-c:v", "h263", "-c:a", "aac", "-ar", "8000", "-ac", "1"}},
        };
        for (const auto& c : clips) {
            std::vector<std::string> argv = {"ffmpeg",
                                             "-nostdin",
                                             "-y",
                                             "-loglevel",
                                             "error",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc2=size=640x360:rate=25:duration=" + d,
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=frequency=440:duration=" + d};
            // ffmpeg applies options to the file that follows them, so the codec options must
            // stand after the inputs and before the output path.
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const std::string out = (dir / c.name).string();
            argv.push_back(out);
            // One clip that cannot be made fails the whole set, so the ratios always cover the
            // same eight files.
            if (!runQuiet(argv)) {
                std::fprintf(stderr, "ffmpeg could not make %s\n", c.name);
                return false;
            }
            files.push_back(out);
        }
        return true;
    }
};

// Benchmark functions receive only their State, so the set reaches them through this pointer. It
// does not own the set, which lives in main.
MediaSet* g_media = nullptr;

// What ffprobe -show_format -show_streams learns: open, read the stream parameters, describe.
void BM_ProberOpen(benchmark::State& state) {
    // One iteration covers the whole set, so the reported time is for eight files;
    // SetItemsProcessed below turns it into a rate per file.
    for (auto _ : state) {
        for (const auto& f : g_media->files) {
            clipmoth::media::Prober p;
            // RatioReporter leaves out a run marked with an error, so no ratio is printed from it.
            if (!p.open(f)) state.SkipWithError("open failed");
            benchmark::DoNotOptimize(p.fileInfoText());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_media->files.size()));
}

// What the import does per file: open, seek 0.1 s, two pictures, the thumbnail.
void BM_ImportProbe(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& f : g_media->files) {
            auto item = clipmoth::sources::ProbeFile(f);
            if (!item) state.SkipWithError(("skipped: " + item.error().full()).c_str());
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_media->files.size()));
}

// The command-line tool's import probe: no thumbnail, so no seek and no second picture.
void BM_ImportProbeNoThumbnail(benchmark::State& state) {
    clipmoth::sources::ProbeOptions options;
    options.thumbnail = false;
    for (auto _ : state) {
        for (const auto& f : g_media->files) {
            auto item = clipmoth::sources::ProbeFile(f, options);
            if (!item) state.SkipWithError(("skipped: " + item.error().full()).c_str());
            benchmark::DoNotOptimize(item);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_media->files.size()));
}

void BM_FfprobeProgram(benchmark::State& state) {
    for (auto _ : state) {
        // The time includes starting the process and waiting for its exit, once per file.
        for (const auto& f : g_media->files)
            if (!runQuiet({"ffprobe", "-v", "error", "-show_format", "-show_streams", f}))
                state.SkipWithError("ffprobe failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_media->files.size()));
}

// Wall time is needed because the work of a child process is not in this program's own CPU time.
// Keep the four units equal: the reporter stores times in the run's unit, and main divides them
// directly.
BENCHMARK(BM_ProberOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportProbe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportProbeNoThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfprobeProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // The program's own flag is taken out here, and the rest, with the program name still
        // first, goes to the benchmark library. "--seconds=0" or a value that is not a number
        // gives 1.
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::max(1, std::atoi(argv[i] + 10));
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    MediaSet media;
    std::fprintf(stderr, "making %d-second clips with the ffmpeg program...\n", seconds);
    if (!media.make(seconds)) return 1;
    g_media = &media;

    clipmoth::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The reporter's keys are bare function names, without the suffixes that UseRealTime and
    // MinTime add to the printed ones. The entry is missing when a filter flag left ffprobe out or
    // its run failed; no ratios are printed then.
    const auto ff = reporter.times.find("BM_FfprobeProgram");
    if (ff != reporter.times.end() && ff->second > 0) {
        std::printf("\n%zu files; time per set relative to the ffprobe program:\n", media.files.size());
        for (const char* name : {"BM_ProberOpen", "BM_ImportProbe", "BM_ImportProbeNoThumbnail"}) {
            auto it = reporter.times.find(name);
            // A benchmark that was filtered out or failed is passed over. With 40 ms against 400
            // ms for ffprobe, the line shows 0.100.
            if (it != reporter.times.end())
                std::printf("  %-26s ratio %.3f\n", name, it->second / ff->second);
        }
    }
    return 0;
}
