#include "media/Transcoder.h"

#include "media/Libraries.h"
#include "media/TranscodePipeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clipmoth::media {

namespace {

enum class TaskState { Queued, Running, Finished, Failed, Stopped };

struct TaskInput {
    std::string fileName;
    InputOptions options;
    InputPlan plan;
    std::unique_ptr<InputFile> opened; // from AddTask/AddInput until SetOutput has checked the job
};

struct Task {
    std::vector<TaskInput> inputs;
    bool hasOutput = false;
    OutputOptions output;
    OutputPlan plan;
    TaskState state = TaskState::Queued; // guarded by Impl::mutex once the task list is started
    std::string error;
    std::string note; // guarded by Impl::mutex
};

// What the dispatched calls need; it outlives the transcoder while calls are queued.
// Touched on the owner's thread only, apart from the atomic flag.
struct Shared {
    bool alive = true;
    TranscoderEvents events;
    std::atomic<bool> working{false};
    std::atomic<int> generation{0};
};

// Tasks whose inputs stay open from their check to their run.
constexpr int kInputsKeptOpen = 2;

// Fit to size: encodes again after the first at most this often, each time aiming this share
// below the limit beyond the overshoot measured.
constexpr int kFitRetries = 2;
constexpr double kFitRetryMargin = 0.03;

// Nice values for 0 "Idle" ... 5 "Highest", relative to the process's own.
constexpr int kNiceSteps[] = {19, 10, 5, 0, -5, -10};

bool exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

} // namespace

struct Transcoder::Impl {
    Dispatcher dispatcher;
    // The thread whose control calls are accepted; another thread's call is a data race on the
    // task list in the making, so it stops the program with the call's name instead.
    std::atomic<std::thread::id> controller{std::this_thread::get_id()};
    void checkControl(const char* call) const {
        if (controller.load() == std::this_thread::get_id()) return;
        std::fprintf(stderr, "Transcoder::%s called from a thread that does not control the transcoder\n",
                     call);
        std::abort();
    }

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::string lastError; // owner's thread

    mutable std::mutex mutex; // guards everything below
    std::vector<std::shared_ptr<Task>> tasks;
    int maxParallel = 1;
    std::vector<std::thread> runners;
    int activeRunners = 0;
    std::vector<pid_t> runnerTids;
    JobHooks hookTemplate; // the hooks of the events set when the tasks were started
    int priority = 3;
    int baseNice = 0;
    // On one processor the stage threads would only take turns.
    bool pipelined = std::thread::hardware_concurrency() > 1;
    bool keepDamaged = false;

    std::atomic<bool> stopping{false};

    void post(std::function<void()> call) {
        if (dispatcher) dispatcher(std::move(call));
    }

    void applyPriority(pid_t tid, int level) const {
        const int nice = std::clamp(baseNice + kNiceSteps[std::clamp(level, 0, 5)], -20, 19);
        // Raising above normal needs a privilege the user may not have: stay at normal then.
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && nice < baseNice)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), baseNice);
    }

    // Parses an input's options and opens it; nothing, with lastError set, when either fails.
    std::optional<TaskInput> openInput(const std::string& fileName, const InputOptions& input) {
        auto plan = ParseInputOptions(input.options);
        if (!plan) {
            lastError = plan.error().full();
            return std::nullopt;
        }
        auto opened = InputFile::open(fileName, *plan, nullptr);
        if (!opened) {
            lastError = opened.error().full();
            return std::nullopt;
        }
        TaskInput in;
        in.fileName = fileName;
        in.options = input;
        in.plan = *plan;
        in.opened = std::move(*opened);
        return in;
    }

    // The task at index while it is still queued (and, with refuseWithOutput, has no output yet);
    // otherwise null, with lastError set to the refusal.
    std::shared_ptr<Task> queuedTask(int index, const char* refusal, bool refuseWithOutput) {
        std::lock_guard lock(mutex);
        if (index < 0 || index >= static_cast<int>(tasks.size())) {
            lastError = "Invalid task index " + std::to_string(index) + ".";
            return nullptr;
        }
        auto task = tasks[static_cast<size_t>(index)];
        if (task->state != TaskState::Queued || (refuseWithOutput && task->hasOutput)) {
            lastError = refusal;
            return nullptr;
        }
        return task;
    }

    // The next queued task with an output, marked running; null when there is none.
    std::shared_ptr<Task> takeNext(int& index) {
        std::lock_guard lock(mutex);
        if (stopping) return nullptr;
        for (size_t i = 0; i < tasks.size(); ++i) {
            if (tasks[i]->state == TaskState::Queued && tasks[i]->hasOutput) {
                tasks[i]->state = TaskState::Running;
                index = static_cast<int>(i);
                return tasks[i];
            }
        }
        return nullptr;
    }

    void runnerMain() {
        const pid_t tid = ::gettid();
        {
            std::lock_guard lock(mutex);
            runnerTids.push_back(tid);
            applyPriority(tid, priority);
        }
        for (;;) {
            int index = -1;
            auto task = takeNext(index);
            if (!task) break;
            JobHooks hooks;
            {
                std::lock_guard lock(mutex);
                hooks = hookTemplate;
            }
            auto result = runTask(*task, index, hooks);
            TaskState state = result.ok()       ? TaskState::Finished
                              : stopping.load() ? TaskState::Stopped
                                                : TaskState::Failed;
            {
                std::lock_guard lock(mutex);
                task->state = state;
                task->error = result.ok() ? std::string() : result.error().full();
            }
            const bool finished = state == TaskState::Finished;
            const bool failed = state == TaskState::Failed;
            post([shared = shared, index, finished, failed] {
                if (shared->alive && shared->events.onTerminate)
                    shared->events.onTerminate(index, finished, failed);
            });
        }
        bool last;
        {
            std::lock_guard lock(mutex);
            runnerTids.erase(std::remove(runnerTids.begin(), runnerTids.end(), tid), runnerTids.end());
            last = --activeRunners == 0;
        }
        if (last) postFinal();
    }

    void postFinal() {
        const int generation = shared->generation.load();
        post([shared = shared, generation] {
            if (!shared->alive) return;
            if (shared->generation.load() == generation) shared->working = false;
            if (shared->events.onTerminate) shared->events.onTerminate(-1, false, false);
        });
    }

    // The task's inputs, open: those kept open since its check, the others opened now.
    Result<std::vector<std::unique_ptr<InputFile>>> openInputs(Task& task) {
        std::vector<std::unique_ptr<InputFile>> inputs;
        for (auto& in : task.inputs) {
            std::unique_ptr<InputFile> opened;
            {
                std::lock_guard lock(mutex);
                opened = std::move(in.opened);
            }
            if (opened) {
                opened->setStopFlag(&stopping);
            } else {
                auto r = InputFile::open(in.fileName, in.plan, &stopping);
                if (!r) return r.error();
                opened = std::move(*r);
            }
            inputs.push_back(std::move(opened));
        }
        bool keep = false;
        {
            std::lock_guard lock(mutex);
            keep = keepDamaged;
        }
        for (auto& in : inputs)
            if (in->dvd) in->dvd->setSkipDamaged(keep);
        return inputs;
    }

    Result<void> runTask(Task& task, int index, JobHooks hooks) {
        JobSettings settings;
        settings.fileName = task.output.fileName;
        settings.plan = task.plan;
        settings.join = task.output.join;
        hooks.task = index;
        if (!task.output.videoInputHook) hooks.input = nullptr;
        if (!task.output.videoOutputHook) hooks.output = nullptr;
        settings.hooks = std::move(hooks);
        {
            std::lock_guard lock(mutex);
            settings.pipelined = pipelined;
            settings.keepDamaged = keepDamaged;
            // The filter and the encoder run beside the decoder, so one processor is left to them;
            // each frame thread holds pictures of its own, so no more than the library would take.
            settings.decoderThreads =
                std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 16);
        }
        // Stage threads run at the job's priority and follow its changes.
        settings.stageThread = [this](bool started) {
            const pid_t tid = ::gettid();
            std::lock_guard lock(mutex);
            if (started) {
                runnerTids.push_back(tid);
                applyPriority(tid, priority);
            } else {
                runnerTids.erase(std::remove(runnerTids.begin(), runnerTids.end(), tid), runnerTids.end());
            }
        };
        if (task.output.maxSizeBytes > 0) return runFitted(task, index, std::move(settings));
        auto inputs = openInputs(task);
        if (!inputs) return inputs.error();
        // The job owns the inputs while it runs; what they say afterwards is read through these.
        std::vector<const InputFile*> reading;
        for (auto& in : *inputs)
            reading.push_back(in.get());
        auto job = TranscodeJob::create(std::move(*inputs), std::move(settings), false);
        if (!job) return job.error();
        auto progress = [this, index](int64_t position, int64_t total) {
            post([shared = shared, index, position, total] {
                if (shared->alive && shared->events.onProgress)
                    shared->events.onProgress(index, position, total);
            });
        };
        auto result = (*job)->run(stopping, progress);
        std::string note;
        for (const InputFile* in : reading)
            if (const std::string damaged = in->readFailure(); result.ok() && !damaged.empty())
                note += (note.empty() ? "" : "\n") + damaged + " What could be read was kept.";
        std::lock_guard lock(mutex);
        task.note = std::move(note);
        return result;
    }

    // A job fitted to a size: a first pass where the video encoder has one, then the encode, whose
    // file is checked; a file over the limit is encoded again at a rate lowered by the overshoot
    // and a margin, at most twice. The passes report as one job: pass k of n covers the k-th n-th
    // of its progress (n grows by one for each retry). The statistics go with the PassStats,
    // however the job ends.
    Result<void> runFitted(Task& task, int index, JobSettings base) {
        auto stats = PassStats::create();
        if (!stats) return stats.error();
        const int64_t limit = task.output.maxSizeBytes;
        base.maxSizeBytes = limit;
        base.statsFile = (*stats)->file();
        int passes = 2;
        auto progressOf = [this, index, &passes](int pass) {
            return [this, index, pass, &passes](int64_t position, int64_t total) {
                const int n = passes;
                post([shared = shared, index, position, total, pass, n] {
                    if (shared->alive && shared->events.onProgress)
                        shared->events.onProgress(index, pass * total + position, n * total);
                });
            };
        };

        auto inputs = openInputs(task);
        if (!inputs) return inputs.error();
        JobSettings first = base;
        first.pass = 1;
        auto job = TranscodeJob::create(std::move(*inputs), std::move(first), false);
        if (!job) return job.error();
        const bool twoPasses = (*job)->videoPassed();
        std::vector<std::unique_ptr<InputFile>> unread;
        OutputPlan plan = base.plan;
        if (twoPasses) {
            auto r = (*job)->run(stopping, progressOf(0));
            if (!r) return r;
            // The fit gave the sound its asked rate, but a variable-rate sound encoder spends what
            // the sound needs (Vorbis on a plain tone, a fifth of it): the first pass encoded the
            // sound as the second will, so what it left unspent goes to the picture, and what it
            // spent beyond its rate comes off it.
            giveUnspentSound(plan, (*job)->audioUnspentBytes(), (*job)->totalUs());
        } else {
            passes = 1;
            unread = (*job)->releaseInputs();
        }
        job->reset();

        for (int attempt = 0;; ++attempt) {
            JobSettings settings = base;
            settings.plan = plan;
            settings.pass = twoPasses ? 2 : 0;
            std::vector<std::unique_ptr<InputFile>> in;
            if (!unread.empty()) {
                in = std::move(unread);
                unread.clear();
            } else {
                auto reopened = openInputs(task);
                if (!reopened) return reopened.error();
                in = std::move(*reopened);
            }
            auto encode = TranscodeJob::create(std::move(in), std::move(settings), false);
            if (!encode) return encode.error();
            auto r = (*encode)->run(stopping, progressOf((twoPasses ? 1 : 0) + attempt));
            if (r || !(*encode)->overLimit() || stopping) return r;
            const int64_t size = (*encode)->outputBytes();
            const int64_t video = (*encode)->videoBytes();
            if (attempt == kFitRetries)
                return makeError("The file cannot be made to fit " + std::to_string(limit) +
                                 " bytes: it came out at " + std::to_string(size) + " bytes after " +
                                 std::to_string(kFitRetries) + " retries.");
            // What the picture may take next time: the limit less a margin, less everything that
            // is not picture (sound, the container), as measured.
            const double budget =
                static_cast<double>(limit) * (1.0 - kFitRetryMargin) - static_cast<double>(size - video);
            if (!plan.video.bitRate || video <= 0 || budget <= 0)
                return makeError("The file cannot be made to fit " + std::to_string(limit) +
                                 " bytes: its sound and container alone take " +
                                 std::to_string(size - video) + " bytes.");
            const double factor = budget / static_cast<double>(video);
            auto lower = [factor](std::optional<int64_t>& rate) {
                if (rate)
                    rate = std::max<int64_t>(1000, static_cast<int64_t>(static_cast<double>(*rate) * factor));
            };
            lower(plan.video.bitRate);
            lower(plan.video.maxRate);
            lower(plan.video.bufSize);
            ++passes;
        }
    }

    // Moves the bytes the sound left unspent (below 0: spent beyond its rate) over a job of
    // lengthUs into the picture's rate, its cap and its buffer in proportion.
    static void giveUnspentSound(OutputPlan& plan, int64_t unspentBytes, int64_t lengthUs) {
        if (!plan.video.bitRate || *plan.video.bitRate <= 0 || unspentBytes == 0 || lengthUs <= 0) return;
        const double rate = static_cast<double>(*plan.video.bitRate);
        const double extra = static_cast<double>(unspentBytes) * 8.0 / (static_cast<double>(lengthUs) / 1e6);
        // Never below half the rate: a sound far over its rate is for the check to catch.
        const double factor = std::max(0.5, (rate + extra) / rate);
        auto scale = [factor](std::optional<int64_t>& r) {
            if (r) r = std::max<int64_t>(1000, static_cast<int64_t>(static_cast<double>(*r) * factor));
        };
        scale(plan.video.bitRate);
        scale(plan.video.maxRate);
        scale(plan.video.bufSize);
    }

    void joinRunners() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex);
            threads.swap(runners);
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

Transcoder::Transcoder(Dispatcher dispatcher) : m_impl(std::make_unique<Impl>()) {
    InitLibraries();
    m_impl->dispatcher = std::move(dispatcher);
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, 0);
    m_impl->baseNice = errno == 0 ? nice : 0;
}

Transcoder::~Transcoder() {
    stop();
    m_impl->shared->alive = false;
}

void Transcoder::takeControl() {
    m_impl->controller = std::this_thread::get_id();
}

void Transcoder::setEvents(TranscoderEvents events) {
    m_impl->checkControl("setEvents");
    m_impl->shared->events = std::move(events);
}

bool Transcoder::ClearTasks() {
    m_impl->checkControl("ClearTasks");
    if (working()) {
        m_impl->lastError = "Cannot clear the tasks while working.";
        return false;
    }
    m_impl->joinRunners();
    std::lock_guard lock(m_impl->mutex);
    m_impl->tasks.clear();
    return true;
}

int Transcoder::AddTask(const std::string& fileName, const InputOptions& input) {
    m_impl->checkControl("AddTask");
    m_impl->lastError.clear();
    auto in = m_impl->openInput(fileName, input);
    if (!in) return -1;
    auto task = std::make_shared<Task>();
    task->inputs.push_back(std::move(*in));
    std::lock_guard lock(m_impl->mutex);
    m_impl->tasks.push_back(std::move(task));
    return static_cast<int>(m_impl->tasks.size()) - 1;
}

int Transcoder::AddInput(int taskIndex, const std::string& fileName, const InputOptions& input) {
    m_impl->checkControl("AddInput");
    m_impl->lastError.clear();
    auto task = m_impl->queuedTask(taskIndex, "Cannot add an input to a task whose output is set.",
                                   /*refuseWithOutput=*/true);
    if (!task) return -1;
    auto in = m_impl->openInput(fileName, input);
    if (!in) return -1;
    std::lock_guard lock(m_impl->mutex);
    task->inputs.push_back(std::move(*in));
    return static_cast<int>(task->inputs.size()) - 1;
}

int Transcoder::SetOutput(int taskIndex, const std::string& fileName, const OutputOptions& output) {
    m_impl->checkControl("SetOutput");
    m_impl->lastError.clear();
    auto task = m_impl->queuedTask(taskIndex, "Cannot change the output of a task that has run.",
                                   /*refuseWithOutput=*/false);
    if (!task) return -1;
    auto fail = [&](const std::string& message) {
        m_impl->lastError = message;
        return -1;
    };
    if (task->hasOutput && (task->output.join || output.join))
        return fail("Cannot join more than one output file.");

    // The inputs, open: the norm of a disc target and the check below read them.
    for (auto& in : task->inputs) {
        if (in.opened) continue;
        auto r = InputFile::open(in.fileName, in.plan, nullptr);
        if (!r) return fail(r.error().full());
        in.opened = std::move(*r);
    }
    std::vector<const InputFile*> opened;
    for (const auto& in : task->inputs)
        opened.push_back(in.opened.get());
    auto plan = ParseOutputOptions(output.options, [&] { return GuessTargetNorm(opened); });
    if (!plan) return fail(plan.error().full());

    if (fileName.empty()) return fail("No output file name.");
    if (exists(fileName)) return fail("File '" + fileName + "' already exists.");
    std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    if (folder.empty()) folder = ".";
    if (::access(folder.c_str(), W_OK) != 0)
        return fail("Cannot write into the folder '" + folder.string() + "'.");

    // Build the whole job once, writing nothing, so that what the libraries would refuse is
    // refused now. This closes the inputs; the job opens them again when it starts.
    std::vector<std::unique_ptr<InputFile>> inputs;
    for (auto& in : task->inputs)
        inputs.push_back(std::move(in.opened));
    JobSettings settings;
    settings.fileName = fileName;
    settings.plan = *plan;
    settings.join = output.join;
    {
        auto job = TranscodeJob::create(std::move(inputs), std::move(settings), true);
        if (!job) {
            malloc_trim(0);
            return fail(job.error().full());
        }
        // The first few tasks keep their inputs open for their run, which spares opening and
        // probing the files again; the others let them go, so a long queue holds no files.
        std::lock_guard lock(m_impl->mutex);
        int holding = 0;
        for (const auto& other : m_impl->tasks)
            if (other != task && !other->inputs.empty() && other->inputs[0].opened) ++holding;
        if (holding < kInputsKeptOpen) {
            auto back = (*job)->releaseInputs();
            for (size_t k = 0; k < back.size() && k < task->inputs.size(); ++k)
                task->inputs[k].opened = std::move(back[k]);
        }
    }
    // The check built and freed a whole pipeline on this thread; the job runs on a worker thread
    // whose allocations would not reuse that memory, so hand it back to the system now.
    malloc_trim(0);

    std::lock_guard lock(m_impl->mutex);
    task->hasOutput = true;
    task->output = output;
    task->output.fileName = fileName;
    task->plan = std::move(*plan);
    return taskIndex;
}

void Transcoder::RemoveTask(int taskIndex) {
    m_impl->checkControl("RemoveTask");
    std::lock_guard lock(m_impl->mutex);
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_impl->tasks.size())) return;
    if (m_impl->tasks[taskIndex]->state == TaskState::Running) return;
    m_impl->tasks.erase(m_impl->tasks.begin() + taskIndex);
}

int Transcoder::taskCount() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->tasks.size());
}

std::string Transcoder::lastErrorMessage() const {
    m_impl->checkControl("lastErrorMessage");
    return m_impl->lastError;
}

OutputOptions Transcoder::outputOptions(int taskIndex) const {
    std::lock_guard lock(m_impl->mutex);
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_impl->tasks.size())) return {};
    return m_impl->tasks[taskIndex]->output;
}

std::string Transcoder::taskError(int taskIndex) const {
    std::lock_guard lock(m_impl->mutex);
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_impl->tasks.size())) return {};
    return m_impl->tasks[taskIndex]->error;
}

std::string Transcoder::taskNote(int taskIndex) const {
    std::lock_guard lock(m_impl->mutex);
    if (taskIndex < 0 || taskIndex >= static_cast<int>(m_impl->tasks.size())) return {};
    return m_impl->tasks[taskIndex]->note;
}

void Transcoder::StartTask(int maxParallel) {
    m_impl->checkControl("StartTask");
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        if (d.activeRunners > 0) {
            // Already running: a higher limit starts more runners below.
        } else {
            for (auto& t : d.runners)
                if (t.joinable()) t.join();
            d.runners.clear();
            d.stopping = false;
            d.shared->generation++;
        }
        d.maxParallel = std::max(1, maxParallel);
        d.hookTemplate.input = d.shared->events.onVideoInputHook;
        d.hookTemplate.output = d.shared->events.onVideoOutputHook;
        d.shared->working = true;
        int queued = 0;
        for (const auto& t : d.tasks)
            if (t->state == TaskState::Queued && t->hasOutput) ++queued;
        const int start = std::min(d.maxParallel - d.activeRunners, queued);
        if (start <= 0 && d.activeRunners == 0) {
            // Nothing to run: the batch ends at once.
        } else {
            for (int i = 0; i < start; ++i) {
                ++d.activeRunners;
                d.runners.emplace_back([&d] { d.runnerMain(); });
            }
            return;
        }
    }
    d.postFinal();
}

void Transcoder::stop() {
    m_impl->checkControl("stop");
    m_impl->stopping = true;
    m_impl->joinRunners();
}

void Transcoder::setThreadPriority(int priority) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->priority = std::clamp(priority, 0, 5);
    for (pid_t tid : m_impl->runnerTids)
        m_impl->applyPriority(tid, m_impl->priority);
}

void Transcoder::setPipelined(bool pipelined) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->pipelined = pipelined;
}

void Transcoder::setKeepDamaged(bool keep) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->keepDamaged = keep;
}

int Transcoder::threadPriority() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->priority;
}

bool Transcoder::working() const {
    return m_impl->shared->working;
}

int RemoveStaleOutputParts(const std::string& folder) {
    return OutputSink::removeStaleParts(folder);
}

} // namespace clipmoth::media
