// Runs one job through our transcoder, for the engine-versus-ffmpeg benchmark and for trying
// option strings by hand:
//   transcode_driver [-I "INPUT OPTIONS"] -i INPUT [-I ... -i INPUT2 ...] -O "OUTPUT OPTIONS" [--join]
//                    [--serial] OUTPUT
// --serial runs the job on one worker thread instead of the pipeline of stage threads.
// Prints the error and exits with 1 when the job is refused or fails.
#include "media/EventQueue.h"
#include "media/Transcoder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace clipmoth::media;

// Exit codes: 0 when nothing failed, 1 when the job was refused or did not finish, 2 when the
// command line names no input or no output.
int main(int argc, char** argv) {
    std::vector<InputOptions> inputs;
    std::string pendingInputOptions;
    OutputOptions output;
    bool verbose = false;
    bool serial = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-I" && i + 1 < argc) {
            pendingInputOptions = argv[++i];
        } else if (a == "-i" && i + 1 < argc) {
            // The text of -I waits until the next -i takes it and is then cleared, so it applies
            // to that one input. A second -I before the -i replaces the first.
            inputs.push_back({argv[++i], pendingInputOptions});
            pendingInputOptions.clear();
        } else if (a == "-O" && i + 1 < argc) {
            output.options = argv[++i];
        } else if (a == "--join") {
            output.join = true;
        } else if (a == "--serial") {
            serial = true;
        } else if (a == "-v") {
            verbose = true;
        } else {
            output.fileName = a;
        }
    }
    if (inputs.empty() || output.fileName.empty()) {
        std::fprintf(
            stderr,
            "usage: %s [-I \"input options\"] -i INPUT ... -O \"output options\" [--join] [--serial] "
            "OUTPUT\n",
            argv[0]);
        return 2;
    }
    // Declared before the transcoder, so it is destroyed after it and the dispatcher's queue
    // outlives its user.
    EventQueue queue;
    Transcoder transcoder(queue.dispatcher());
    if (serial) transcoder.setPipelined(false);
    bool done = false;
    bool failed = false;
    TranscoderEvents events;
    events.onProgress = [&](int task, int64_t pos, int64_t total) {
        // Positions are in microseconds: 1500000 prints as 1.50.
        if (verbose) std::fprintf(stderr, "task %d: %.2f / %.2f s\n", task, pos / 1e6, total / 1e6);
    };
    events.onTerminate = [&](int task, bool finished, bool fail) {
        // A negative task number reports no single task but the end of the run, and is what ends
        // the wait loop below.
        if (task < 0) {
            done = true;
            return;
        }
        // An unfinished task makes the exit code 1 even without the fail flag; the error text
        // needs the flag.
        if (!finished) failed = true;
        if (fail) std::fprintf(stderr, "error: %s\n", transcoder.taskError(task).c_str());
    };
    transcoder.setEvents(events);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto t0 = Clock::now();
    // The first input creates the task, whose number AddInput and SetOutput then need, so this
    // order is fixed.
    int task = transcoder.AddTask(inputs[0].fileName, inputs[0]);
    if (task < 0) {
        std::fprintf(stderr, "error: %s\n", transcoder.lastErrorMessage().c_str());
        return 1;
    }
    for (size_t k = 1; k < inputs.size(); ++k) {
        if (transcoder.AddInput(task, inputs[k].fileName, inputs[k]) < 0) {
            std::fprintf(stderr, "error: %s\n", transcoder.lastErrorMessage().c_str());
            return 1;
        }
    }
    if (transcoder.SetOutput(task, output.fileName, output) < 0) {
        std::fprintf(stderr, "error: %s\n", transcoder.lastErrorMessage().c_str());
        return 1;
    }
    const auto t1 = Clock::now();
    transcoder.StartTask(1);
    // The callbacks reach this thread through the queue, so done and failed can be plain bools.
    while (!done)
        queue.waitAndRun(std::chrono::milliseconds(1000));
    const auto t2 = Clock::now();
    if (verbose)
        std::fprintf(stderr, "accepting the job %.1f ms, running it %.1f ms\n", ms(t0, t1), ms(t1, t2));
    return failed ? 1 : 0;
}
