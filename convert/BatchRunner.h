#pragma once
// The batch conversion runner: builds one job per checked source item, hands the jobs to the
// transcoder, starts them with a bounded number at once, follows their progress in the items,
// reports failures through the view and, when every job has ended, hands the number of finished
// items to the completion action. Also merge into one file and cancel.
//
// Items are followed by their ids: a row deleted or cleared while its job runs only loses its
// progress display; the job goes on and the runner never touches a missing item.
//
// Thread: the runner's state and the items are touched on the owner's (interface) thread only,
// the same thread on which the dispatcher delivers the transcoder's events, so neither needs a
// lock. With a dispatcher in the environment, the slow steps (trying DVD chapters, opening every
// input and checking every job, waiting for cancelled jobs) run on one helper thread that works
// only on copies and on the transcoder, which the owner leaves alone meanwhile; their results
// come back through the dispatcher. Without one they run on the owner's thread (tests).
#include "common/Dispatcher.h"
#include "convert/OptionBuilder.h"
#include "convert/PlanBatch.h"
#include "convert/RunnerView.h"
#include "media/Transcoder.h"
#include "profiles/Format.h"
#include "sources/DVDItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::convert {

// What the convert button reads from the windows at the moment it is pressed.
struct RunSettings {
    PanelChoices panel;      // the builder's choices; panel.join is "Merge into one file"
    int batchCountIndex = 0; // ComboBox2: 0 "Auto" (10 at once), 1 .. 10
    int priorityIndex = 3;   // grpPriority: 0 "Idle" .. 5 "Highest"
    // The DVD the titles are read from, as chosen when the batch starts (a drive, a VIDEO_TS
    // folder or an image); copied here so the helper thread reads nothing of the window's.
    std::string dvdSource;
};

// DVD titles are opened through a locator that names the first chapter to read; before a batch
// the runner finds, for every checked title, the first chapter from which a frame decodes.
// Both are called on the helper thread (with copies of the item and of the run's DVD source)
// when there is a dispatcher, so they must read nothing else that the owner may change.
struct DvdTitleHook {
    // The item's DVD locator on dvdSource (RunSettings::dvdSource) starting at fromChapter (1-based).
    std::function<std::string(const sources::TDVDItem& item, const std::string& dvdSource, int fromChapter)>
        locator;
    // True when the locator opens and one video frame decodes.
    std::function<bool(const std::string& locator)> decodesFrame;
};

// What the runner takes from the machine; tests replace both.
struct RunnerEnvironment {
    int processorCount = 0;         // 0: ask the system
    std::function<int64_t()> nowUs; // monotonic clock in µs; empty: the steady clock
    DvdTitleHook dvd;               // empty: DVD items keep their sourceName
    // Runs the helper thread's results on the owner's thread; empty: no helper thread, the slow
    // steps block the caller.
    Dispatcher dispatcher;
};

// One job of the current batch as the runner follows it.
struct RunnerTask {
    std::vector<sources::ItemId> items; // its inputs' items (one, or all merged items)
    int64_t expectedUs = 0;             // media time it will convert, from the items' trims (µs)
    int64_t positionUs = 0;             // last reported position (µs)
    int64_t totalUs = 0;                // last reported total, 0 before the first report (µs)
    int64_t pixels = 1;                 // picture size of its sources (the largest)
    int64_t startedAtUs = -1;           // clock time of its first progress report
    int64_t endedAtUs = -1;             // clock time of its termination
    bool started = false;
    bool ended = false;
    bool finished = false;
    bool failed = false;
    std::string outputFile;
};

// The whole batch at a glance, for a progress line.
struct BatchProgress {
    int percent = 0;          // of the batch's media time converted, each job weighed by its length
    int64_t elapsedUs = 0;    // wall time since the batch started
    int64_t remainingUs = -1; // -1 while no job has measured its speed yet
    bool ended = false;       // every job has ended
    bool cancelled = false;   // the cancel button stopped it
    int jobs = 0;             // jobs of the batch
    int failedJobs = 0;       // jobs that ended failed
};

// A job as the batch estimate sees it.
struct JobTiming {
    int64_t lengthUs = 0;   // media time it converts
    int64_t positionUs = 0; // media time converted so far
    int64_t runningUs = -1; // wall time it has run (until its end); -1 not started
    bool ended = false;     // finished, failed or stopped: nothing left to do
    int64_t pixels = 1;     // picture size of its source: its work per media µs
};

// Wall time until every job has ended: each running job at its own measured speed (media µs per
// wall µs), jobs not yet started (or not yet measured) from their own work (length times picture
// size) at the batch's measured rate of work, scheduled in order on `parallel` slots as the
// transcoder starts them. -1 when no job has a measured speed yet; at least one second while any
// job is left, 0 only once every job has ended.
int64_t EstimateRemainingUs(const std::vector<JobTiming>& jobs, int parallel);

// The parallel job count: "Auto" (index 0) counts as 10; an encoder load above twice the
// processor count limits a count above 2 to 2; never more than the task count.
int ParallelJobCount(int batchCountIndex, int encoderLoad, int processorCount, int taskCount);

// The remaining-time text of one job: "??:??:??" before the first position, when negative or
// above 24 hours; otherwise the time text. Times in µs.
int64_t RemainingUs(int64_t positionUs, int64_t totalUs, int64_t elapsedUs);
std::string RemainingText(int64_t positionUs, int64_t totalUs, int64_t elapsedUs);
// "Elapsed time: %s   Remaining time: %s".
std::string StatusText(int64_t positionUs, int64_t totalUs, int64_t elapsedUs);

class BatchRunner {
public:
    BatchRunner(media::Transcoder& transcoder, sources::SourceList& list,
                const profiles::Catalogue& catalogue, RunnerView& view, RunnerEnvironment environment = {});
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Routes the transcoder's progress and termination events to this runner; the owner adds
    // the video hooks and hands the events to the transcoder.
    void connect(media::TranscoderEvents& events);

    ~BatchRunner(); // waits for the helper thread

    // The convert button (`RUN_ButtonClick`). Ignored while a batch is built, runs or is
    // cancelled. With a dispatcher it returns while the jobs are still being opened and checked
    // (the view's busy state is on until then).
    void run(const RunSettings& settings);
    // The cancel button (`cancel_ButtonClick`): stops every job and waits for them (off the
    // owner's thread with a dispatcher); items not finished go back to 0; no completion action.
    void cancel();
    // `FFEncoderProgress` and `FFEncoderTerminate`.
    void onProgress(int task, int64_t positionUs, int64_t totalUs);
    void onTerminate(int task, bool finished, bool failed);
    // `Timer1Timer`: the owner calls it every second while the progress timer is on.
    void tick();

    // The full output path of the job that finished last; empty at the start of each batch.
    const std::string& lastOutputFile() const { return m_lastOutputFile; }
    bool cancelled() const { return m_cancelled; }
    // True when the cancel button stopped the current (or last) batch.
    bool stoppedByUser() const { return m_stoppedByUser; }
    // True from run() until the batch's final termination event (or until it turned out to have
    // no job).
    bool running() const { return m_running; }
    // True while the helper thread works (building the batch or waiting for a cancel).
    bool busy() const { return m_busy; }
    bool progressTimerOn() const { return m_timerOn; }
    // Messages shown while submitting this batch (opening or output failures).
    int submitFailures() const { return m_submitFailures; }

    // The current batch's jobs, by task index, and the job order (slot k: the item accepted
    // k-th; jobOrder gives its list position now, -1 when it has left the list).
    const std::vector<RunnerTask>& tasks() const { return m_tasks; }
    const std::vector<sources::ItemId>& jobOrderIds() const { return m_jobOrder; }
    std::vector<int> jobOrder() const;
    const std::vector<int>& startedJobs() const { return m_started; }
    int parallelCount() const { return m_parallel; }
    int encoderLoad() const { return m_batch.encoderLoad; }
    BatchProgress batchProgress() const;

private:
    // What the helper thread's submission of a batch hands back to the owner.
    struct Submission {
        struct Job {
            int task = -1;                     // the transcoder's task, -1 when none was kept
            std::vector<size_t> accepted;      // inputs of the plan job the transcoder took
            size_t outputFrom = 0;             // the input whose output record the task uses
            std::vector<std::string> messages; // failures, in the order they happened
        };
        std::vector<Job> jobs;
    };
    void startBuilding(const RunSettings& settings);
    void resolveDvdLocators(std::vector<std::pair<sources::ItemId, sources::TDVDItem>> titles,
                            const RunSettings& settings);
    void planAndSubmit(const RunSettings& settings);
    void resetForBatch(); // a new task list and job order, every item's progress cleared
    // Per job, per item: why its trimmed range refuses it (empty when it does not).
    std::vector<std::vector<std::string>> emptyRangeReasons(const std::vector<PlannedJob>& plan) const;
    // On the helper thread: one job's inputs and output into the transcoder, failures into `s`.
    static void submitSingle(media::Transcoder& transcoder, const PlannedJob& job, const std::string& empty,
                             Submission::Job& s);
    static void submitMerged(media::Transcoder& transcoder, const PlannedJob& job,
                             const std::vector<std::string>& empty, Submission::Job& s);
    void acceptSubmission(const RunSettings& settings, std::vector<PlannedJob> plan, Submission done);
    void finishCancel();
    void endBatch();
    // Runs work on the helper thread (or at once without a dispatcher), then `then` on the owner's.
    void offThread(std::function<void()> work, std::function<void()> then);
    int slotOfItem(sources::ItemId id) const;
    bool isStarted(int task) const;
    int64_t now() const;

    media::Transcoder& m_transcoder;
    sources::SourceList& m_list;
    const profiles::Catalogue& m_catalogue;
    RunnerView& m_view;
    RunnerEnvironment m_env;

    std::vector<sources::ItemId> m_jobOrder;
    std::vector<int> m_started;
    std::vector<RunnerTask> m_tasks;
    BatchContext m_batch;
    std::string m_lastOutputFile;
    bool m_cancelled = false;
    bool m_stoppedByUser = false;
    bool m_running = false;
    bool m_busy = false;
    bool m_endPending = false; // the final event came while a cancel was still waiting
    bool m_timerOn = false;
    bool m_cancelShown = false;
    bool m_controlsDisabled = false;
    int m_parallel = 0;
    int m_submitFailures = 0;
    int64_t m_batchStartUs = 0;
    int64_t m_batchEndUs = -1;
    std::thread m_helper;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // false once destroyed
};

} // namespace clipmoth::convert
