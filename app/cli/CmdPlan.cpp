// clipmoth-cli plan [flags] FILE...: prepares the batch as the window would and prints, for every
// job the convert button would submit, its input and output records, without converting.
#include "app/cli/Commands.h"
#include "app/cli/JobFlags.h"

#include "common/TextFormat.h"
#include "convert/PlanBatch.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace clipmoth::cli {

namespace {

// The input hook is tested first, so a record with both hooks set prints "input".
const char* hookText(const media::OutputOptions& o) {
    if (o.videoInputHook) return "input";
    if (o.videoOutputHook) return "output";
    return "none";
}

} // namespace

// Job records go to stdout. Skips, notes and errors go to stderr, so a script can read the jobs
// without filtering.
int runPlan(const Args& args) {
    // Help is recognised only as the first argument; further back, as an option of its own, it
    // reaches ParseJobFlags and is refused as unknown.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("usage: clipmoth-cli plan [flags] [--] FILE...\n%s"
                    "Prints for each job: job N, input: FILE, input-options=[...], output: PATH,\n"
                    "options=[...], hook: none|input|output, join: 0|1. Skipped files go to stderr.\n"
                    "With a size limit: fit: LIMIT bytes, LENGTH: video RATE (max RATE), audio RATE, frame WxH,\n"
                    "and a note: line for each thing lowered to fit; or refused: WHY for a job that cannot fit.\n"
                    "Exit code 0 with at least one job, 1 when nothing could be built or every job was refused,\n"
                    "2 on a usage error.\n",
                    kJobFlagsUsage);
        return 0;
    }
    auto flags = ParseJobFlags(args);
    if (!flags) {
        std::fprintf(stderr, "clipmoth-cli plan: %s\nusage: clipmoth-cli plan [flags] FILE...\n%s",
                     flags.error().full().c_str(), kJobFlagsUsage);
        return 2;
    }
    // PrepareBatch raises this for a flag value it refuses. It separates exit code 2 from 1, which
    // covers failures of the catalogue, the files or the disc.
    bool badValue = false;
    auto prepared = PrepareBatch(
        *flags, platform::ProgramFolder(),
        [](const sources::ImportSkip& skip) {
            // This runs while PrepareBatch is still working, so the skipped files are named even
            // when no file is left and the batch fails.
            std::fprintf(stderr, "skipped %s: %s\n", skip.path.c_str(), skip.reason.c_str());
        },
        &badValue);
    if (!prepared) {
        std::fprintf(stderr, "clipmoth-cli plan: %s\n", prepared.error().full().c_str());
        return badValue ? 2 : 1;
    }

    for (const std::string& note : prepared->notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    // This rewrites sourceName of the checked DVD titles, so it must run before the list goes to
    // PlanBatch. Without a DVD source it returns at once.
    ResolveDvdLocators(*prepared);
    convert::BatchContext batch;
    // hardware_concurrency may return 0 when the count is unknown; the planner then gets 1.
    batch.processorCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto jobs = convert::PlanBatch(prepared->list, prepared->catalogue, prepared->choices(), batch);
    if (jobs.empty()) {
        std::fprintf(stderr, "clipmoth-cli plan: nothing to build (no checked item, or every one is done or "
                             "has no profile)\n");
        return 1;
    }
    size_t refused = 0;
    for (size_t n = 0; n < jobs.size(); ++n) {
        const auto& job = jobs[n];
        std::printf("job %zu\n", n + 1);
        for (const auto& in : job.inputs) {
            std::printf("input: %s\n", in.fileName.c_str());
            std::printf("input-options=[%s]\n", in.options.c_str());
        }
        const auto& output = job.output();
        std::printf("output: %s\n", output.fileName.c_str());
        std::printf("options=[%s]\n", output.options.c_str());
        std::printf("hook: %s\n", hookText(output));
        std::printf("join: %d\n", output.join ? 1 : 0);
        // A job without a size limit has no fit and ends after its join line.
        if (const auto& fit = job.fit()) {
            const auto& p = fit->plan;
            if (p.refused) {
                ++refused;
                std::printf("refused: %s\n", p.message.c_str());
                // The job's input and output records are already printed at this point; only the
                // fit and note lines are left out.
                continue;
            }
            // The rates are cut to whole kbit/s, not rounded: 1234567 bit/s prints as 1234.
            std::printf("fit: %lld bytes, %s: video %lld kbit/s (max %lld), audio %lld kbit/s, frame %dx%d\n",
                        static_cast<long long>(fit->limitBytes), TimeText(fit->lengthUs).c_str(),
                        static_cast<long long>(p.videoBitRate / 1000), static_cast<long long>(p.maxRate / 1000),
                        static_cast<long long>(p.audioBitRate / 1000), p.width, p.height);
            for (const auto& note : p.notes)
                std::printf("note: %s\n", note.c_str());
        }
    }
    // The list is not empty here, so equal counts mean that every job was refused. With two of
    // three refused the exit code is still 0.
    if (refused == jobs.size()) {
        std::fprintf(stderr, "clipmoth-cli plan: no job fits its size limit\n");
        return 1;
    }
    return 0;
}

} // namespace clipmoth::cli
