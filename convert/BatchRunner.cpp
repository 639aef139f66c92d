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
int64_t ItemLengthUs(const sources::TDVDItem& item) {
    if (item.trimEnd - item.trimStart > 0) return item.trimEnd - item.trimStart;
    if (item.durationUs - item.trimStart > 0) return item.durationUs - item.trimStart;
    return std::max<int64_t>(item.durationUs, 0);
}

int64_t SteadyNowUs() {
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
    // Throughput of every job that has run, weighed by its time: media µs per wall µs.
    double doneUs = 0, runUs = 0;
    for (const auto& j : jobs) {
        if (j.runningUs > 0 && j.positionUs > 0) {
            doneUs += static_cast<double>(j.positionUs);
            runUs += static_cast<double>(j.runningUs);
        }
    }
    bool anyLeft = false;
    for (const auto& j : jobs)
        anyLeft = anyLeft || !j.ended;
    if (!anyLeft) return 0;
    if (doneUs <= 0 || runUs <= 0) return -1;
    const double meanSpeed = doneUs / runUs;

    // The slots' busy-until times; running jobs hold a slot each, queued jobs take the slot
    // that frees first, in order, as the transcoder starts them.
    std::vector<double> slots;
    for (const auto& j : jobs) {
        if (j.ended || j.runningUs < 0) continue;
        const double speed = (j.runningUs > 0 && j.positionUs > 0)
                                 ? static_cast<double>(j.positionUs) / static_cast<double>(j.runningUs)
                                 : meanSpeed;
        slots.push_back(static_cast<double>(std::max<int64_t>(j.lengthUs - j.positionUs, 0)) / speed);
    }
    while (static_cast<int>(slots.size()) < std::max(parallel, 1))
        slots.push_back(0);
    for (const auto& j : jobs) {
        if (j.ended || j.runningUs >= 0) continue;
        auto first = std::min_element(slots.begin(), slots.end());
        *first += static_cast<double>(std::max<int64_t>(j.lengthUs, 0)) / meanSpeed;
    }
    return std::llround(*std::max_element(slots.begin(), slots.end()));
}

// ---- the runner ----

BatchRunner::BatchRunner(media::Transcoder& transcoder, sources::SourceList& list,
                         const profiles::Catalogue& catalogue, RunnerView& view,
                         RunnerEnvironment environment)
    : m_transcoder(transcoder), m_list(list), m_catalogue(catalogue), m_view(view),
      m_env(std::move(environment)) {
    if (m_env.processorCount <= 0) m_env.processorCount = std::max(1u, std::thread::hardware_concurrency());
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
    return m_env.nowUs ? m_env.nowUs() : SteadyNowUs();
}

void BatchRunner::run(const RunSettings& settings) {
    if (m_running || m_transcoder.working()) return;

    // 1-2: a fresh encoder load, the window made busy.
    m_view.prepareForBatch();
    m_batch = BatchContext{};
    m_batch.processorCount = m_env.processorCount;
    m_view.processEvents();
    m_view.setRunButton(true, false);
    m_view.setBusy(true);

    // 3: DVD titles open at the first chapter that decodes.
    if (settings.panel.dvdMode) resolveDvdLocators();

    // 4: a new task list and job order.
    m_transcoder.ClearTasks();
    m_jobOrder.clear();
    m_jobOrder.reserve(static_cast<size_t>(m_list.count()));
    m_started.clear();
    m_tasks.clear();
    m_mergeTask = -1;
    m_mergeOutput = {};
    m_mergeOutputItem = -1;
    m_submitFailures = 0;
    m_cancelShown = false;
    m_batchEndUs = -1;

    // 5: reset every item's progress; build and submit every checked one.
    const bool merge = settings.panel.join;
    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        item.progressPercent = 0;
        item.jobPositionUs = 0;
        item.jobTotalUs = 0;
        item.elapsedUs = 0;
        item.statusText.clear();
        if (!item.checked) continue;

        auto output = BuildOutputOptions(item, m_catalogue, settings.panel, m_batch);
        if (!output) continue; // profile "---" or already done: nothing to convert
        // A merged job's inputs each keep their own trimmed range; its output has no length.
        const bool accepted =
            merge ? submitMergeInput(item, i) : submitSingle(item, i, BuildInputOptions(item), *output);
        if (!accepted) continue;
        m_jobOrder.push_back(i);
        if (merge) {
            m_mergeOutput = std::move(*output);
            m_mergeOutputItem = i;
        }
    }
    if (merge) finishMerge();

    // 6: ready to start.
    m_view.setBusy(false);
    m_view.processEvents();
    m_cancelled = false;
    m_transcoder.setThreadPriority(settings.priorityIndex);
    m_lastOutputFile.clear();

    // 7: nothing to do.
    if (m_transcoder.taskCount() == 0) {
        m_tasks.clear();
        m_view.setRunButton(true, true);
        m_view.setCancelButton(false, false);
        m_view.showMessage("Please select the files you want to rip!");
        return;
    }

    // 8-10: lock the window, start, follow.
    m_view.disableControls();
    m_controlsDisabled = true;
    m_running = true;
    m_parallel = ParallelJobCount(settings.batchCountIndex, m_batch.encoderLoad, m_batch.processorCount,
                                  m_transcoder.taskCount());
    m_batchStartUs = now();
    m_transcoder.StartTask(m_parallel);
    m_timerOn = true;
    m_view.setProgressTimer(true);
}

void BatchRunner::resolveDvdLocators() {
    if (!m_env.dvd.locator || !m_env.dvd.decodesFrame) return;
    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        if (!item.checked) continue;
        const int chapters = item.titleBlock.chapterCount();
        for (int from = 1; from <= chapters; ++from) {
            item.sourceName = m_env.dvd.locator(item, from);
            m_view.processEvents();
            if (m_env.dvd.decodesFrame(item.sourceName)) break;
        }
    }
}

bool BatchRunner::submitSingle(sources::TDVDItem& item, int itemIndex, const media::InputOptions& input,
                               const media::OutputOptions& output) {
    const int t = m_transcoder.AddTask(input.fileName, input);
    if (t < 0) {
        ++m_submitFailures;
        m_view.showMessage("Title open error: " + m_transcoder.lastErrorMessage());
        return false;
    }
    if (m_transcoder.SetOutput(t, output.fileName, output) < 0) {
        const std::string error = m_transcoder.lastErrorMessage();
        m_transcoder.RemoveTask(t);
        ++m_submitFailures;
        m_view.showMessage("Cannot do convert, Error: " + error);
        return false;
    }
    if (static_cast<int>(m_tasks.size()) <= t) m_tasks.resize(static_cast<size_t>(t) + 1);
    RunnerTask& task = m_tasks[static_cast<size_t>(t)];
    task = RunnerTask{};
    task.items = {itemIndex};
    task.expectedUs = ItemLengthUs(item);
    task.outputFile = output.fileName;
    m_view.jobAccepted(t, item);
    return true;
}

bool BatchRunner::submitMergeInput(sources::TDVDItem& item, int itemIndex) {
    const media::InputOptions merged = BuildMergedInputOptions(item);
    bool ok;
    if (m_mergeTask >= 0) {
        ok = m_transcoder.AddInput(m_mergeTask, merged.fileName, merged) >= 0;
    } else {
        m_mergeTask = m_transcoder.AddTask(merged.fileName, merged);
        ok = m_mergeTask >= 0;
    }
    if (!ok) {
        ++m_submitFailures;
        m_view.showMessage("Title open error: " + m_transcoder.lastErrorMessage());
        return false;
    }
    if (static_cast<int>(m_tasks.size()) <= m_mergeTask) m_tasks.resize(static_cast<size_t>(m_mergeTask) + 1);
    RunnerTask& task = m_tasks[static_cast<size_t>(m_mergeTask)];
    task.items.push_back(itemIndex);
    task.expectedUs += ItemLengthUs(item);
    return true;
}

void BatchRunner::finishMerge() {
    // The output is set once every input is in, with the options of the last item accepted, so a
    // last checked item that cannot be opened or has nothing to build never leaves the merged job
    // without an output.
    if (m_mergeTask < 0) return;
    if (m_transcoder.SetOutput(m_mergeTask, m_mergeOutput.fileName, m_mergeOutput) < 0) {
        const std::string error = m_transcoder.lastErrorMessage();
        m_transcoder.RemoveTask(m_mergeTask);
        m_tasks.clear();
        m_mergeTask = -1;
        ++m_submitFailures;
        m_view.showMessage("Cannot do convert, Error: " + error);
        return;
    }
    m_tasks[static_cast<size_t>(m_mergeTask)].outputFile = m_mergeOutput.fileName;
    m_view.jobAccepted(m_mergeTask, m_list.at(m_mergeOutputItem));
}

int BatchRunner::slotOfItem(int itemIndex) const {
    for (size_t k = 0; k < m_jobOrder.size(); ++k)
        if (m_jobOrder[k] == itemIndex) return static_cast<int>(k);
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
        auto& item = m_list.at(m_jobOrder[static_cast<size_t>(task)]);
        item.progressPercent = static_cast<int32_t>(positionUs * 100 / totalUs);
        item.jobPositionUs = positionUs;
        item.jobTotalUs = totalUs;
    }
    if (task < static_cast<int>(m_tasks.size())) {
        m_tasks[static_cast<size_t>(task)].positionUs = positionUs;
        m_tasks[static_cast<size_t>(task)].totalUs = totalUs;
    }
}

void BatchRunner::onTerminate(int task, bool finished, bool failed) {
    if (!m_running) return;
    if (task < 0) {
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
        int itemIndex = -1;
        if (task < static_cast<int>(m_jobOrder.size())) {
            itemIndex = m_jobOrder[static_cast<size_t>(task)];
            auto& item = m_list.at(itemIndex);
            item.progressPercent = 100;
            item.statusText.clear();
        }
        m_lastOutputFile = output;
        m_view.jobFinished(task, itemIndex, output);
    } else if (failed) {
        // Jobs stopped by the cancel button end neither finished nor failed.
        m_view.showWarning("Title " + m_transcoder.outputOptions(task).fileName +
                           " can not be convert, click 'Ok' button continue.");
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
    m_view.processEvents();
    m_running = false;
    m_batchEndUs = now();
    if (m_lastOutputFile.empty()) m_cancelled = true;
    if (m_cancelled) return;
    int finishedCount = 0;
    for (int i = 0; i < m_list.count(); ++i) {
        const auto& item = m_list.at(i);
        if (item.checked && item.progressPercent == 100) ++finishedCount;
    }
    m_view.completionAction(finishedCount);
}

void BatchRunner::cancel() {
    if (!m_running || m_cancelled) return;
    m_view.setCancelButton(m_cancelShown, false);
    m_cancelled = true;
    m_view.setBusy(true);
    m_transcoder.stop();
    m_view.setBusy(false);
    m_timerOn = false;
    m_view.setProgressTimer(false);

    if (m_controlsDisabled) {
        m_controlsDisabled = false;
        m_view.restoreControls();
    }
    m_view.processEvents();

    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        if (item.checked && item.progressPercent < 100) {
            item.progressPercent = 0;
            item.statusText.clear();
        }
    }
    m_view.repaintList();
}

void BatchRunner::tick() {
    if (!m_timerOn || !m_transcoder.working()) return;
    for (int i = 0; i < m_list.count(); ++i) {
        auto& item = m_list.at(i);
        if (!item.checked || item.progressPercent >= 100) continue;
        if (m_started.empty()) continue;
        const int slot = slotOfItem(i);
        if (isStarted(slot)) {
            item.elapsedUs += kSecondUs;
            item.statusText = StatusText(item.jobPositionUs, item.jobTotalUs, item.elapsedUs);
        } else {
            item.statusText = "Waiting...";
        }
    }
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
        j.lengthUs = task.totalUs > 0 ? task.totalUs : task.expectedUs;
        j.positionUs = std::min(task.positionUs, j.lengthUs);
        j.ended = task.ended || (!m_running && m_batchEndUs >= 0);
        if (task.started) j.runningUs = (task.ended ? task.endedAtUs : t) - task.startedAtUs;
        if (task.finished) j.positionUs = j.lengthUs;
        all += static_cast<double>(j.lengthUs);
        done += static_cast<double>(j.ended ? j.lengthUs : j.positionUs);
        jobs.push_back(j);
    }
    p.percent = all > 0 ? static_cast<int>(done * 100 / all) : 0;
    p.remainingUs = EstimateRemainingUs(jobs, m_parallel);
    return p;
}

} // namespace clipmoth::convert
