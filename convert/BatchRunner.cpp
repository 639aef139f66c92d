#include "convert/BatchRunner.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace clipmoth::convert {

namespace {

constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kDayUs = 86400LL * kSecondUs;
constexpr int kAutoParallel = 10;

// The media time an item's job converts: its trimmed range, else what follows the trim start.
int64_t itemLengthUs(const sources::TDVDItem& item) {
    if (item.trim.trimEnd - item.trim.trimStart > 0) return item.trim.trimEnd - item.trim.trimStart;
    if (item.source.durationUs - item.trim.trimStart > 0) return item.source.durationUs - item.trim.trimStart;
    return std::max<int64_t>(item.source.durationUs, 0);
}

// The picture size of an item's source; DVD titles give theirs in the title block.
int64_t itemPixels(const sources::TDVDItem& item) {
    int64_t w = item.source.sourceWidth, h = item.source.sourceHeight;
    if (w <= 0 || h <= 0) w = item.titleBlock.pictureWidth(), h = item.titleBlock.pictureHeight();
    return w > 0 && h > 0 ? w * h : 1;
}

int64_t steadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- pure rules ----

int ParallelJobCount(int batchCountIndex, int encoderLoad, int processorCount, int taskCount) {
    int n = batchCountIndex <= 0 ? kAutoParallel : std::min(batchCountIndex, kAutoParallel);
    // Multi-threaded encoders already use every processor; more than two of them at once only
    // thrash the machine.
    if (encoderLoad > 2 * processorCount && n > 2) n = 2;
    return std::min(n, taskCount);
}

int64_t RemainingUs(int64_t positionUs, int64_t totalUs, int64_t elapsedUs) {
    const int64_t left = totalUs - positionUs;
    if (left <= 0) return left;
    if (positionUs <= 0 || elapsedUs <= 0) return -1; // no speed yet
    return std::llround(static_cast<double>(left) * static_cast<double>(elapsedUs) /
                        static_cast<double>(positionUs));
}

std::string RemainingText(int64_t positionUs, int64_t totalUs, int64_t elapsedUs) {
    const int64_t r = RemainingUs(positionUs, totalUs, elapsedUs);
    if (r < 0 || r > kDayUs) return "??:??:??";
    return TimeText(r);
}

std::string StatusText(int64_t positionUs, int64_t totalUs, int64_t elapsedUs) {
    return "Elapsed time: " + TimeText(elapsedUs) +
           "   Remaining time: " + RemainingText(positionUs, totalUs, elapsedUs);
}

int64_t EstimateRemainingUs(const std::vector<JobTiming>& jobs, int parallel) {
    auto work = [](const JobTiming& j, int64_t mediaUs) {
        return static_cast<double>(std::max<int64_t>(mediaUs, 0)) *
               static_cast<double>(std::max<int64_t>(j.pixels, 1));
    };
    // The batch's rate of work over every job that has run, weighed by its time: media µs times
    // pixels per wall µs. A short small job and a long large one thus predict each other.
    double doneWork = 0, runUs = 0;
    for (const auto& j : jobs) {
        if (j.runningUs > 0 && j.positionUs > 0) {
            doneWork += work(j, j.positionUs);
            runUs += static_cast<double>(j.runningUs);
        }
    }
    bool anyLeft = false;
    for (const auto& j : jobs)
        anyLeft = anyLeft || !j.ended;
    if (!anyLeft) return 0;
    if (doneWork <= 0 || runUs <= 0) return -1;
    const double rate = doneWork / runUs;

    // The slots' busy-until times; running jobs hold a slot each, queued jobs take the slot
    // that frees first, in order, as the transcoder starts them.
    std::vector<double> slots;
    for (const auto& j : jobs) {
        if (j.ended || j.runningUs < 0) continue;
        const int64_t left = std::max<int64_t>(j.lengthUs - j.positionUs, 0);
        if (j.runningUs > 0 && j.positionUs > 0)
            slots.push_back(static_cast<double>(left) * static_cast<double>(j.runningUs) /
                            static_cast<double>(j.positionUs));
        else
            slots.push_back(work(j, left) / rate);
    }
    while (static_cast<int>(slots.size()) < std::max(parallel, 1))
        slots.push_back(0);
    for (const auto& j : jobs) {
        if (j.ended || j.runningUs >= 0) continue;
        auto first = std::min_element(slots.begin(), slots.end());
        *first += work(j, j.lengthUs) / rate;
    }
    // A job still closing its file has not ended: never "nothing left" before the last end.
    return std::max<int64_t>(std::llround(*std::max_element(slots.begin(), slots.end())), kSecondUs);
}

// ---- the runner ----

// What the helper thread did with each planned job, in plan order.
BatchRunner::BatchRunner(media::Transcoder& transcoder, sources::SourceList& list,
                         const profiles::Catalogue& catalogue, RunnerView& view,
                         RunnerEnvironment environment)
    : m_transcoder(transcoder), m_list(list), m_catalogue(catalogue), m_view(view),
      m_env(std::move(environment)) {
    if (m_env.processorCount <= 0) m_env.processorCount = std::max(1u, std::thread::hardware_concurrency());
}

BatchRunner::~BatchRunner() {
    *m_alive = false;
    if (m_helper.joinable()) m_helper.join();
}

void BatchRunner::connect(media::TranscoderEvents& events) {
    events.onProgress = [this](int task, int64_t position, int64_t total) {
        onProgress(task, position, total);
    };
    events.onTerminate = [this](int task, bool finished, bool failed) {
        onTerminate(task, finished, failed);
    };
}

int64_t BatchRunner::now() const {
    return m_env.nowUs ? m_env.nowUs() : steadyNowUs();
}

void BatchRunner::offThread(std::function<void()> work, std::function<void()> then) {
    if (!m_env.dispatcher) {
        work();
        then();
        return;
    }
    if (m_helper.joinable()) m_helper.join(); // it has posted its result already
    // The transcoder is the helper's while it works (the owner leaves it alone meanwhile, being
    // busy), and the owner's again when the result comes back.
    m_helper = std::thread([this, work = std::move(work), then = std::move(then),
                            dispatcher = m_env.dispatcher, alive = m_alive]() mutable {
        m_transcoder.takeControl();
        work();
        dispatcher([this, then = std::move(then), alive] {
            if (!*alive) return;
            if (m_helper.joinable()) m_helper.join();
            m_transcoder.takeControl();
            then();
        });
    });
}

std::vector<int> BatchRunner::jobOrder() const {
    std::vector<int> positions;
    positions.reserve(m_jobOrder.size());
    for (const auto id : m_jobOrder)
        positions.push_back(m_list.indexOf(id));
    return positions;
}

void BatchRunner::run(const RunSettings& settings) {
    if (m_running || m_busy || m_transcoder.working()) return;
    m_running = true;
    m_busy = true;

    // A fresh encoder load, the window made busy.
    m_view.prepareForBatch();
    m_batch = BatchContext{};
    m_batch.processorCount = m_env.processorCount;
    m_view.setRunButton(true, false);
    m_view.setBusy(true);

    // DVD titles open at the first chapter that decodes. The chapters are tried on copies.
    if (settings.panel.dvdMode && m_env.dvd.locator && m_env.dvd.decodesFrame) {
        std::vector<std::pair<sources::ItemId, sources::TDVDItem>> titles;
        for (int i = 0; i < m_list.count(); ++i) {
            const auto& item = m_list.at(i);
            if (item.checked && item.titleBlock.chapterCount() > 0) titles.emplace_back(item.id, item);
        }
        resolveDvdLocators(std::move(titles), settings);
        return;
    }
    planAndSubmit(settings);
}

void BatchRunner::resolveDvdLocators(std::vector<std::pair<sources::ItemId, sources::TDVDItem>> titles,
                                     const RunSettings& settings) {
    auto work =
        std::make_shared<std::vector<std::pair<sources::ItemId, sources::TDVDItem>>>(std::move(titles));
    auto found = std::make_shared<std::vector<std::pair<sources::ItemId, std::string>>>();
    DvdTitleHook dvd = m_env.dvd;
    offThread(
        [work, found, dvd, source = settings.dvdSource] {
            for (auto& [id, item] : *work) {
                std::string locator;
                for (int from = 1; from <= item.titleBlock.chapterCount(); ++from) {
                    locator = dvd.locator(item, source, from);
                    if (dvd.decodesFrame(locator)) break;
                }
                found->emplace_back(id, std::move(locator));
            }
        },
        [this, found, settings] {
            for (const auto& [id, locator] : *found)
                if (auto* item = m_list.find(id)) item->source.sourceName = locator;
            planAndSubmit(settings);
        });
}

void BatchRunner::planAndSubmit(const RunSettings& settings) {
    resetForBatch();
    auto plan =
        std::make_shared<std::vector<PlannedJob>>(PlanBatch(m_list, m_catalogue, settings.panel, m_batch));
    auto done = std::make_shared<Submission>();
    const bool merge = settings.panel.join;
    auto emptyRanges = std::make_shared<std::vector<std::vector<std::string>>>(emptyRangeReasons(*plan));
    // A job that cannot be fitted to its size limit is refused before anything is opened.
    auto refusals = std::make_shared<std::vector<std::string>>();
    for (const auto& job : *plan)
        refusals->push_back(job.fit() && job.fit()->plan.refused ? job.fit()->plan.message : std::string());

    // Opening the inputs and checking each job's pipeline: the transcoder only, off the owner's
    // thread when there is a helper. The owner leaves the transcoder alone until the result.
    media::Transcoder& transcoder = m_transcoder;
    offThread(
        [plan, done, merge, emptyRanges, refusals, &transcoder] {
            for (size_t j = 0; j < plan->size(); ++j) {
                Submission::Job s;
                if (!(*refusals)[j].empty())
                    s.messages.push_back("Cannot do convert, Error: " + (*refusals)[j]);
                else if (merge)
                    submitMerged(transcoder, (*plan)[j], (*emptyRanges)[j], s);
                else
                    submitSingle(transcoder, (*plan)[j], (*emptyRanges)[j].front(), s);
                done->jobs.push_back(std::move(s));
            }
        },
        [this, settings, plan, done] { acceptSubmission(settings, std::move(*plan), std::move(*done)); });
}

void BatchRunner::resetForBatch() {
    // A new task list and job order.
    m_transcoder.ClearTasks();
    m_jobOrder.clear();
    m_started.clear();
    m_tasks.clear();
    m_submitFailures = 0;
    m_cancelShown = false;
    m_batchEndUs = -1;

    // Every item's progress reset; every checked one built.
    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        item.job.progressPercent = 0;
        item.job.jobPositionUs = 0;
        item.job.jobTotalUs = 0;
        item.job.elapsedUs = 0;
        item.job.statusText.clear();
    }
    m_list.notifyAllChanged();
}

std::vector<std::vector<std::string>>
BatchRunner::emptyRangeReasons(const std::vector<PlannedJob>& plan) const {
    // An item whose trimmed range is empty (its end at or before its start) is refused with the
    // reason; converting it from the start point to the end would not be what was asked. An item
    // of unknown length (0) keeps 0 and 0: the whole file.
    std::vector<std::vector<std::string>> all;
    for (const auto& job : plan) {
        std::vector<std::string> reasons;
        for (const auto id : job.items) {
            const auto* item = m_list.find(id);
            const bool empty =
                item && item->source.durationUs > 0 && item->trim.trimEnd <= item->trim.trimStart;
            reasons.push_back(empty ? "The trimmed range of " + item->output.outputName +
                                          " is empty: it ends where it starts, at " +
                                          TimeText(item->trim.trimStart) + "."
                                    : std::string());
        }
        all.push_back(std::move(reasons));
    }
    return all;
}

void BatchRunner::submitSingle(media::Transcoder& transcoder, const PlannedJob& job, const std::string& empty,
                               Submission::Job& s) {
    if (!empty.empty()) {
        s.messages.push_back("Cannot do convert, Error: " + empty);
        return;
    }
    const auto& in = job.inputs.front();
    const auto& out = job.output();
    const int t = transcoder.AddTask(in.fileName, in);
    if (t < 0) {
        s.messages.push_back("Title open error: " + transcoder.lastErrorMessage());
    } else if (transcoder.SetOutput(t, out.fileName, out) < 0) {
        const std::string error = transcoder.lastErrorMessage();
        transcoder.RemoveTask(t);
        s.messages.push_back("Cannot do convert, Error: " + error);
    } else {
        s.task = t;
        s.accepted.push_back(0);
    }
}

void BatchRunner::submitMerged(media::Transcoder& transcoder, const PlannedJob& job,
                               const std::vector<std::string>& empty, Submission::Job& s) {
    // A merged job's inputs each keep their own trimmed range; the output is set once every
    // input is in, with the options of the last input accepted, so a last item that cannot be
    // opened never leaves the job without an output.
    int task = -1;
    for (size_t k = 0; k < job.inputs.size(); ++k) {
        const auto& in = job.inputs[k];
        if (!empty[k].empty()) {
            s.messages.push_back("Cannot do convert, Error: " + empty[k]);
            continue;
        }
        bool ok;
        if (task >= 0) {
            ok = transcoder.AddInput(task, in.fileName, in) >= 0;
        } else {
            task = transcoder.AddTask(in.fileName, in);
            ok = task >= 0;
        }
        if (!ok) {
            s.messages.push_back("Title open error: " + transcoder.lastErrorMessage());
            continue;
        }
        s.accepted.push_back(k);
        s.outputFrom = k;
    }
    if (task < 0) return;
    const auto& out = job.outputs[s.outputFrom];
    if (transcoder.SetOutput(task, out.fileName, out) < 0) {
        const std::string error = transcoder.lastErrorMessage();
        transcoder.RemoveTask(task);
        s.messages.push_back("Cannot do convert, Error: " + error);
    } else {
        s.task = task;
    }
}

void BatchRunner::acceptSubmission(const RunSettings& settings, std::vector<PlannedJob> plan,
                                   Submission done) {
    for (size_t j = 0; j < plan.size() && j < done.jobs.size(); ++j) {
        const PlannedJob& job = plan[j];
        const Submission::Job& s = done.jobs[j];
        for (const auto& message : s.messages) {
            ++m_submitFailures;
            m_view.showMessage(message);
        }
        for (const size_t k : s.accepted)
            m_jobOrder.push_back(job.items[k]);
        if (s.task < 0) continue;
        if (static_cast<int>(m_tasks.size()) <= s.task) m_tasks.resize(static_cast<size_t>(s.task) + 1);
        RunnerTask& task = m_tasks[static_cast<size_t>(s.task)];
        task = RunnerTask{};
        for (const size_t k : s.accepted) {
            task.items.push_back(job.items[k]);
            if (const auto* item = m_list.find(job.items[k])) {
                task.expectedUs += itemLengthUs(*item);
                task.pixels = std::max(task.pixels, itemPixels(*item));
            }
        }
        task.outputFile = job.outputs[s.outputFrom].fileName;
        // A job fitted to a size reads its inputs twice: a first pass, then the encode.
        if (job.outputs[s.outputFrom].maxSizeBytes > 0) task.expectedUs *= 2;
        if (const auto* item = m_list.find(job.items[s.outputFrom])) m_view.jobAccepted(s.task, *item);
    }

    // Ready to start.
    m_view.setBusy(false);
    m_busy = false;
    m_cancelled = false;
    m_stoppedByUser = false;
    m_transcoder.setThreadPriority(settings.priorityIndex);
    m_lastOutputFile.clear();

    // Nothing to do.
    if (m_transcoder.taskCount() == 0) {
        m_tasks.clear();
        m_running = false;
        m_view.setRunButton(true, true);
        m_view.setCancelButton(false, false);
        m_view.backToIdle();
        // Every checked item refused: each reason was shown already; the hint is for an empty
        // selection only.
        if (m_submitFailures == 0) m_view.showMessage("Please select the files you want to rip!");
        return;
    }

    // 8-10: lock the window, start, follow.
    m_view.disableControls();
    m_controlsDisabled = true;
    m_parallel = ParallelJobCount(settings.batchCountIndex, m_batch.encoderLoad, m_batch.processorCount,
                                  m_transcoder.taskCount());
    m_batchStartUs = now();
    m_transcoder.StartTask(m_parallel);
    m_timerOn = true;
    m_view.setProgressTimer(true);
}

int BatchRunner::slotOfItem(sources::ItemId id) const {
    for (size_t k = 0; k < m_jobOrder.size(); ++k)
        if (m_jobOrder[k] == id) return static_cast<int>(k);
    return -1;
}

bool BatchRunner::isStarted(int task) const {
    return task >= 0 && std::find(m_started.begin(), m_started.end(), task) != m_started.end();
}

void BatchRunner::onProgress(int task, int64_t positionUs, int64_t totalUs) {
    // Reports queued before a cancel must not bring the reset items back.
    if (!m_running || m_cancelled || task < 0) return;
    if (!isStarted(task)) {
        m_started.push_back(task);
        if (task < static_cast<int>(m_tasks.size())) {
            // A queued job starts when a slot frees: the latest end before its first report is
            // closer to its real start than the report itself.
            int64_t startedAt = m_batchStartUs;
            for (const auto& t : m_tasks)
                if (t.ended) startedAt = std::max(startedAt, t.endedAtUs);
            m_tasks[static_cast<size_t>(task)].started = true;
            m_tasks[static_cast<size_t>(task)].startedAtUs = startedAt;
        }
    }
    if (!m_cancelShown) {
        m_cancelShown = true;
        m_view.setCancelButton(true, true);
        m_view.setRunButton(false, false);
    }
    if (totalUs > 0 && task < static_cast<int>(m_jobOrder.size())) {
        const int row = m_list.indexOf(m_jobOrder[static_cast<size_t>(task)]);
        if (row >= 0) {
            auto& item = m_list.at(row);
            item.job.progressPercent = static_cast<int32_t>(positionUs * 100 / totalUs);
            item.job.jobPositionUs = positionUs;
            item.job.jobTotalUs = totalUs;
            // All converted, the file still being closed: nothing remains; the timer, which
            // leaves items at 100 alone, would keep the last estimate.
            if (item.job.progressPercent >= 100 && !item.job.statusText.empty())
                item.job.statusText = StatusText(totalUs, totalUs, item.job.elapsedUs);
            m_list.notifyChanged(row);
        }
    }
    if (task < static_cast<int>(m_tasks.size())) {
        m_tasks[static_cast<size_t>(task)].positionUs = positionUs;
        m_tasks[static_cast<size_t>(task)].totalUs = totalUs;
    }
}

void BatchRunner::onTerminate(int task, bool finished, bool failed) {
    if (!m_running) return;
    if (task < 0) {
        // A cancel still waiting for the jobs ends the batch when it is done.
        if (m_busy)
            m_endPending = true;
        else
            endBatch();
        return;
    }
    if (task < static_cast<int>(m_tasks.size())) {
        RunnerTask& t = m_tasks[static_cast<size_t>(task)];
        t.ended = true;
        t.endedAtUs = now();
        t.finished = finished;
        t.failed = failed;
    }
    if (finished) {
        const std::string output = m_transcoder.outputOptions(task).fileName;
        int row = -1;
        if (task < static_cast<int>(m_jobOrder.size())) {
            row = m_list.indexOf(m_jobOrder[static_cast<size_t>(task)]);
            if (row >= 0) {
                auto& item = m_list.at(row);
                item.job.progressPercent = 100;
                item.job.statusText.clear();
                m_list.notifyChanged(row);
            }
        }
        m_lastOutputFile = output;
        m_view.jobFinished(task, row, output);
    } else if (failed) {
        // Jobs stopped by the cancel button end neither finished nor failed.
        m_view.jobFailed(task, m_transcoder.outputOptions(task).fileName, m_transcoder.taskError(task));
    }
}

void BatchRunner::endBatch() {
    m_timerOn = false;
    m_view.setProgressTimer(false);
    m_view.setRunButton(true, true);
    m_view.setCancelButton(false, false);
    if (m_controlsDisabled) {
        m_controlsDisabled = false;
        m_view.restoreControls();
    }
    m_view.repaintList();
    m_running = false;
    m_batchEndUs = now();
    if (m_lastOutputFile.empty()) m_cancelled = true;
    m_view.backToIdle();
    if (m_cancelled) return;
    int finishedCount = 0;
    for (int i = 0; i < m_list.count(); ++i) {
        const auto& item = m_list.at(i);
        if (item.checked && item.job.progressPercent == 100) ++finishedCount;
    }
    m_view.completionAction(finishedCount);
}

void BatchRunner::cancel() {
    if (!m_running || m_cancelled || m_busy) return;
    m_view.setCancelButton(m_cancelShown, false);
    m_cancelled = true;
    m_stoppedByUser = true;
    m_busy = true;
    m_view.setBusy(true);
    media::Transcoder& transcoder = m_transcoder;
    offThread([&transcoder] { transcoder.stop(); }, [this] { finishCancel(); });
}

void BatchRunner::finishCancel() {
    m_view.setBusy(false);
    m_busy = false;
    m_timerOn = false;
    m_view.setProgressTimer(false);

    if (m_controlsDisabled) {
        m_controlsDisabled = false;
        m_view.restoreControls();
    }

    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        if (item.checked && item.job.progressPercent < 100) {
            item.job.progressPercent = 0;
            item.job.statusText.clear();
        }
    }
    m_list.notifyAllChanged();
    m_view.repaintList();
    if (m_endPending) {
        m_endPending = false;
        endBatch();
    }
}

void BatchRunner::tick() {
    if (!m_timerOn || !m_transcoder.working()) return;
    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        if (!item.checked || item.job.progressPercent >= 100) continue;
        if (m_started.empty()) continue;
        const int slot = slotOfItem(item.id);
        if (isStarted(slot)) {
            item.job.elapsedUs += kSecondUs;
            item.job.statusText = StatusText(item.job.jobPositionUs, item.job.jobTotalUs, item.job.elapsedUs);
        } else {
            item.job.statusText = "Waiting...";
        }
    }
    m_list.notifyAllChanged();
    m_view.repaintList();
}

BatchProgress BatchRunner::batchProgress() const {
    BatchProgress p;
    if (m_tasks.empty()) return p;
    const int64_t t = m_running ? now() : (m_batchEndUs >= 0 ? m_batchEndUs : now());
    p.elapsedUs = std::max<int64_t>(t - m_batchStartUs, 0);

    std::vector<JobTiming> jobs;
    double all = 0, done = 0;
    for (const auto& task : m_tasks) {
        if (task.items.empty()) continue; // an index the transcoder never gave out
        JobTiming j;
        // Each job weighs what the batch expected of it from the start, so a job's first report
        // of its own total cannot move the whole batch back; its position is read as a share.
        j.lengthUs = task.expectedUs > 0 ? task.expectedUs : task.totalUs;
        if (task.totalUs > 0 && task.expectedUs > 0)
            j.positionUs = static_cast<int64_t>(static_cast<double>(std::min(task.positionUs, task.totalUs)) *
                                                static_cast<double>(task.expectedUs) /
                                                static_cast<double>(task.totalUs));
        else
            j.positionUs = std::min(task.positionUs, j.lengthUs);
        j.pixels = task.pixels;
        j.ended = task.ended || (!m_running && m_batchEndUs >= 0);
        if (task.started) j.runningUs = (task.ended ? task.endedAtUs : t) - task.startedAtUs;
        if (task.finished) j.positionUs = j.lengthUs;
        all += static_cast<double>(j.lengthUs);
        // A failed or stopped job counts what it converted, not its whole length.
        done += static_cast<double>(j.positionUs);
        jobs.push_back(j);
        ++p.jobs;
        if (task.failed) ++p.failedJobs;
    }
    p.percent = all > 0 ? static_cast<int>(done * 100 / all) : 0;
    p.ended = !m_running && m_batchEndUs >= 0;
    p.cancelled = m_stoppedByUser;
    p.remainingUs = p.ended ? 0 : EstimateRemainingUs(jobs, m_parallel);
    return p;
}

} // namespace clipmoth::convert
