// clipmoth-cli convert [plan flags] [--jobs N] [--priority P] FILE...: prepares the batch as `plan`
// does, then converts it through the batch runner and the transcoder, with a live progress line
// per job and one for the whole batch. Ctrl-C cancels as the cancel button does.
#include "app/cli/Commands.h"

#include "app/cli/JobFlags.h"
#include "common/TextFormat.h"
#include "convert/ConversionSession.h"
#include "edit/OldFilm.h"
#include "media/EventQueue.h"
#include "media/Transcoder.h"
#include "platform/ProgramFolder.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace clipmoth::cli {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onInterrupt(int) {
    g_interrupted.store(true);
}

// Ctrl-C, a termination request and a closed terminal ask the loop to cancel, so that running
// jobs stop and remove their partial files; the handlers are put back when the command ends.
class InterruptGuard {
public:
    InterruptGuard() {
        g_interrupted.store(false);
        struct sigaction sa = {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &sa, &m_old[i]);
    }
    ~InterruptGuard() {
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &m_old[i], nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> m_old = {};
};

// The window of the command line: messages on stderr, progress on stdout. On a terminal the
// progress is a block of live lines redrawn in place; otherwise plain lines are written when a
// job starts, crosses a tenth, or ends.
class ConsoleView : public convert::RunnerView {
public:
    explicit ConsoleView(const sources::SourceList& list)
        : m_list(list), m_live(::isatty(STDOUT_FILENO) == 1) {}

    void attach(const convert::BatchRunner& runner, std::function<std::string(int task)> noteOf) {
        m_runner = &runner;
        m_noteOf = std::move(noteOf);
    }

    // The window's closing "nothing to do" box adds nothing after a failure already told why
    // (a refused job, a skipped file).
    void showMessage(const std::string& text) override {
        if (m_explained && text == kNothingToDo) return;
        m_explained = true;
        message(text);
    }
    // The warning's text as the window shows it, the engine's reason on the next line.
    void showWarning(const std::string& text, const std::string& reason) override {
        m_explained = true;
        message(reason.empty() ? text : text + "\n" + reason);
    }
    void setExplained() { m_explained = true; }

    void jobFinished(int task, int, const std::string& outputFile) override {
        line("job " + std::to_string(task + 1) + " finished: " + outputFile);
        if (const std::string note = m_noteOf ? m_noteOf(task) : std::string(); !note.empty())
            message("job " + std::to_string(task + 1) + ": " + note);
    }
    // The tool's own words for a failed job; the reason on the next line.
    void jobFailed(int task, const std::string& outputFile, const std::string& reason) override {
        m_explained = true;
        std::string text = "job " + std::to_string(task + 1) + " failed, nothing written: " + outputFile;
        if (!reason.empty()) text += "\n" + reason;
        message(text);
    }

    void repaintList() override { draw(); }

    // Called by the loop a few times a second.
    void draw() {
        if (!m_runner || m_runner->tasks().empty()) return;
        if (m_live)
            drawLive();
        else
            drawPlain();
    }

    // The last picture of the batch, left on the screen; in plain lines, the batch's end.
    void finish() {
        if (!m_runner || m_runner->tasks().empty()) return;
        if (m_live)
            drawLive();
        else
            std::printf("%s\n", batchLine().c_str());
        std::fflush(stdout);
        m_drawn = 0;
    }

private:
    struct Row {
        std::string text;
        int percent = 0;
        std::string state; // "", "running", "finished", "failed", "stopped"
    };

    std::vector<Row> rows() const {
        std::vector<Row> out;
        const auto& tasks = m_runner->tasks();
        const int count = static_cast<int>(tasks.size());
        for (int t = 0; t < count; ++t) {
            const auto& task = tasks[static_cast<size_t>(t)];
            if (task.items.empty()) continue;
            Row r;
            // A merged job shows on its first item.
            std::string status;
            if (const auto* item = m_list.find(task.items.front())) {
                r.percent = item->job.progressPercent;
                status = item->job.statusText;
            }
            if (task.finished) {
                r.state = "finished";
                r.percent = 100;
            } else if (task.failed) {
                r.state = "failed";
            } else if (task.ended) {
                r.state = "stopped";
            } else if (task.started) {
                r.state = "running";
            }
            if (status.empty()) status = r.state.empty() ? "Waiting..." : r.state;
            char head[64];
            std::snprintf(head, sizeof head, "job %d/%d %3d%%  ", t + 1, count, r.percent);
            std::string what = FileNameOf(task.outputFile);
            if (task.items.size() > 1) what += " (" + std::to_string(task.items.size()) + " files merged)";
            r.text = head + what + "  " + status;
            out.push_back(std::move(r));
        }
        return out;
    }

    std::string batchLine() const {
        const auto p = m_runner->batchProgress();
        char head[48];
        std::snprintf(head, sizeof head, "batch   %3d%%  ", p.percent);
        return head + std::string("Elapsed time: ") + TimeText(p.elapsedUs) + "   Remaining time: " +
               (p.percent >= 100    ? TimeText(0)
                : p.remainingUs < 0 ? std::string("??:??:??")
                                    : TimeText(p.remainingUs));
    }

    void drawLive() {
        std::string out;
        if (m_drawn > 0) out += "\x1b[" + std::to_string(m_drawn) + "A";
        const auto rs = rows();
        for (const auto& r : rs)
            out += "\r\x1b[2K" + r.text + "\n";
        out += "\r\x1b[2K" + batchLine() + "\n";
        m_drawn = static_cast<int>(rs.size()) + 1;
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
    }

    void drawPlain() {
        const auto rs = rows();
        if (m_lastTenth.size() < rs.size()) m_lastTenth.resize(rs.size(), -1);
        bool changed = false;
        for (size_t k = 0; k < rs.size(); ++k) {
            // Finished jobs are announced by jobFinished; a row is written when it starts
            // running and each time it crosses a tenth.
            const int tenth = rs[k].state.empty() ? -1 : rs[k].percent / 10;
            if (tenth > m_lastTenth[k] && rs[k].state != "finished") {
                std::printf("%s\n", rs[k].text.c_str());
                changed = true;
            }
            m_lastTenth[k] = std::max(m_lastTenth[k], tenth);
        }
        if (changed) std::printf("%s\n", batchLine().c_str());
        std::fflush(stdout);
    }

    void erase() {
        if (!m_live || m_drawn == 0) return;
        std::printf("\x1b[%dA\r\x1b[J", m_drawn);
        m_drawn = 0;
    }

    void message(const std::string& text) {
        erase();
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        draw();
    }

    void line(const std::string& text) {
        erase();
        std::printf("%s\n", text.c_str());
        draw();
    }

    static constexpr const char* kNothingToDo = "Please select the files you want to rip!";

    const sources::SourceList& m_list;
    const convert::BatchRunner* m_runner = nullptr;
    std::function<std::string(int)> m_noteOf;
    bool m_explained = false;
    bool m_live;
    int m_drawn = 0;
    std::vector<int> m_lastTenth;
};

bool parseRange(const std::string& text, int lo, int hi, int& out) {
    int64_t v = 0;
    if (!ParseInt64(text, v) || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

const char* const kConvertUsage =
    "  --jobs N                      jobs at once: 0 Auto (default), 1 to 10\n"
    "  --priority P                  worker priority: 0 Idle ... 3 Normal (default) ... 5 Highest\n"
    "  --keep-partial                with --dvd: a title the disc cannot give in full keeps what can\n"
    "                                be read (by default such a title fails and leaves no file)\n"
    "  --                            every argument after it is a file name\n";

// --jobs, --priority and --keep-partial are ours; everything else goes to planArgs for the plan.
// 0, or 2 after a usage error was printed.
int splitOwnFlags(const Args& args, convert::RunSettings& settings, Args& planArgs, bool& keepPartial) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // File names from here on, whatever they look like.
        if (a == "--") {
            planArgs.insert(planArgs.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (a == "--keep-partial") {
            keepPartial = true;
            continue;
        }
        std::string value;
        bool isJobs = a == "--jobs" || a.rfind("--jobs=", 0) == 0;
        bool isPriority = a == "--priority" || a.rfind("--priority=", 0) == 0;
        if (!isJobs && !isPriority) {
            planArgs.push_back(a);
            continue;
        }
        const size_t eq = a.find('=');
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            std::fprintf(stderr, "clipmoth-cli convert: %s needs a value\n", a.c_str());
            return 2;
        }
        if (isJobs && !parseRange(value, 0, 10, settings.batchCountIndex)) {
            std::fprintf(stderr, "clipmoth-cli convert: --jobs takes 0 (Auto) or 1 to 10, not \"%s\"\n",
                         value.c_str());
            return 2;
        }
        if (isPriority && !parseRange(value, 0, 5, settings.priorityIndex)) {
            std::fprintf(stderr,
                         "clipmoth-cli convert: --priority takes 0 (Idle) to 5 (Highest), not \"%s\"\n",
                         value.c_str());
            return 2;
        }
    }
    return 0;
}

// Runs the batch to its end, drawing the progress lines; true when Ctrl-C cancelled it.
bool runToTheEnd(convert::ConversionSession& session, const convert::RunSettings& settings,
                 media::EventQueue& queue, ConsoleView& view) {
    const convert::BatchRunner& runner = session.runner();
    InterruptGuard interrupt;
    session.run(settings);
    bool interrupted = false;
    using clock = std::chrono::steady_clock;
    auto nextTick = clock::now() + std::chrono::seconds(1);
    auto nextDraw = clock::now();
    while (session.running()) {
        queue.waitAndRun(std::chrono::milliseconds(100));
        if (g_interrupted.load()) interrupted = true;
        // A batch still being built cannot be cancelled yet: ask again once it runs.
        if (interrupted && session.running() && !runner.cancelled() && !runner.busy()) session.cancel();
        const auto now = clock::now();
        if (now >= nextTick) {
            session.tick(); // repaints
            nextTick += std::chrono::seconds(1);
            nextDraw = now + std::chrono::milliseconds(250);
        } else if (now >= nextDraw) {
            view.draw();
            nextDraw = now + std::chrono::milliseconds(250);
        }
    }
    queue.runPending();
    view.finish();
    return interrupted;
}

int exitCode(const convert::BatchRunner& runner, const PreparedBatch& prepared) {
    // Files the import refused were named when they were skipped; a batch whose jobs all finished
    // still succeeds, and says once more what it left out.
    bool allFinished = !runner.tasks().empty() && runner.submitFailures() == 0;
    for (const auto& t : runner.tasks())
        if (!t.items.empty() && !t.finished) allFinished = false;
    if (!prepared.skipped.empty()) {
        std::string names;
        for (const auto& skip : prepared.skipped)
            names += (names.empty() ? "" : ", ") + skip.path;
        std::fprintf(stderr, "clipmoth-cli convert: %zu file%s skipped, not converted: %s\n",
                     prepared.skipped.size(), prepared.skipped.size() == 1 ? "" : "s", names.c_str());
    }
    return allFinished ? 0 : 1;
}

void printConvertHelp() {
    std::printf("usage: clipmoth-cli convert [flags] [--] FILE...\n%s%s"
                "Converts every checked file; a progress line per job and one for the batch.\n"
                "Ctrl-C cancels: running jobs stop and their partial files are removed.\n"
                "A file that cannot be imported is skipped and named on stderr; the others still convert.\n"
                "Exit code 0 when every job finished (also when a file was skipped), 1 when a job failed\n"
                "or none could be made, 2 on a usage error, 130 when cancelled.\n",
                kJobFlagsUsage, kConvertUsage);
}

} // namespace

int runConvert(const Args& args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        printConvertHelp();
        return 0;
    }
    convert::RunSettings settings;
    settings.batchCountIndex = 0;
    settings.priorityIndex = 3;
    Args planArgs;
    bool keepPartial = false;
    if (const int usage = splitOwnFlags(args, settings, planArgs, keepPartial)) return usage;

    auto flags = ParseJobFlags(planArgs);
    if (!flags) {
        std::fprintf(stderr, "clipmoth-cli convert: %s\nusage: clipmoth-cli convert [flags] FILE...\n%s%s",
                     flags.error().full().c_str(), kJobFlagsUsage, kConvertUsage);
        return 2;
    }
    if (keepPartial && flags->dvd.empty()) {
        std::fprintf(stderr, "clipmoth-cli convert: --keep-partial needs --dvd\n");
        return 2;
    }
    flags->keepPartial = keepPartial;
    bool badValue = false;
    auto preparedResult = PrepareBatch(
        *flags, platform::ProgramFolder(),
        [](const sources::ImportSkip& skip) {
            std::fprintf(stderr, "skipped %s: %s\n", skip.path.c_str(), skip.reason.c_str());
        },
        &badValue);
    if (!preparedResult) {
        std::fprintf(stderr, "clipmoth-cli convert: %s\n", preparedResult.error().full().c_str());
        return badValue ? 2 : 1;
    }
    PreparedBatch& prepared = *preparedResult;
    for (const std::string& note : prepared.notes)
        std::fprintf(stderr, "%s\n", note.c_str());
    settings.panel = prepared.choices();
    // Partial files that an earlier run killed on the way left in this output folder.
    media::RemoveStaleOutputParts(settings.panel.outputFolder);

    media::EventQueue queue;
    ConsoleView view(prepared.list);
    if (!prepared.skipped.empty()) view.setExplained();
    convert::SessionOptions options;
    options.oldFilmTexture = edit::OldFilm::TexturePathIn(platform::ProgramFolder());
    if (!prepared.dvdSource.empty()) options.environment.dvd = DvdHook();
    settings.dvdSource = prepared.dvdSource;
    convert::ConversionSession session(queue.dispatcher(), prepared.list, prepared.catalogue, view,
                                       std::move(options));
    const convert::BatchRunner& runner = session.runner();
    session.transcoder().setKeepDamaged(keepPartial);
    view.attach(runner, [&session](int task) { return session.transcoder().taskNote(task); });

    if (runToTheEnd(session, settings, queue, view)) {
        std::fprintf(stderr, "clipmoth-cli convert: cancelled\n");
        return 130;
    }
    return exitCode(runner, prepared);
}

} // namespace clipmoth::cli
