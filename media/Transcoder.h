#pragma once
// The transcoder: a list of tasks, each with one or more inputs and one output, each described
// by an ffmpeg-style option string, run in-process on the FFmpeg libraries on worker threads.
//
// Threads. The transcoder has one controlling thread at a time: the thread that made it, until
// another thread takes control with takeControl() (a batch's helper thread opens and checks
// the tasks, or stops them, off the interface thread), and so on back. The thread that gave
// control up makes no control call until it takes control back, and the hand-over is ordered
// (the helper is started after the owner's last call; the owner takes control back in the
// result the helper posts). Control calls: setEvents, ClearTasks, AddTask, AddInput, SetOutput,
// RemoveTask, StartTask, stop and lastErrorMessage; one made from a thread without control is
// a fault of the caller and ends the program. Queries and settings (taskCount, outputOptions,
// taskError, taskNote, working, the set... and threadPriority calls) take the task table's lock
// and may come from any thread.
// Jobs run on worker threads of their own, each spreading its work over a few stage threads
// (demux, video decode, filter, encode) when pipelined; progress and termination events are
// handed to the owner's dispatcher, which runs them on the owner's thread. The two video hooks
// are called on the worker or filter threads: one call at a time for a task, while the hooks of
// tasks running at the same time may be called at the same time (the handler guards what they
// share).
#include "common/Dispatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace clipmoth::media {

struct InputOptions {
    std::string fileName;
    std::string options; // e.g. " -ss 1.5"
};

struct OutputOptions {
    std::string fileName;
    std::string options; // every option preceded by one space
    bool videoInputHook = false;
    bool videoOutputHook = false;
    bool join = false;
    // Fit to size, in bytes (0: none): the video is encoded in two passes where its encoder has
    // them, and a finished file over the limit is encoded again at a lower rate, at most twice;
    // a file still over it fails the job. Progress then covers every pass as one job.
    int64_t maxSizeBytes = 0;
};

// A frame handed to a video hook: 24-bit BGR, top-down, rows stride bytes apart. The hook may
// change the pixels in place; the engine encodes what it leaves there. An input-hook frame is
// the upright source picture, or the part of it that the job's crop keeps (then stride is that
// of the whole picture); an output-hook frame is the picture as it goes to the encoder.
struct HookFrame {
    int task = -1;
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int64_t ptsUs = 0;
};

struct TranscoderEvents {
    // Owner's thread, about every 500 ms per running task. Times in µs.
    std::function<void(int task, int64_t positionUs, int64_t totalUs)> onProgress;
    // Owner's thread: one event per ended task, then one with task -1 after the last. A task
    // ended by stop() reports neither finished nor failed.
    std::function<void(int task, bool finished, bool failed)> onTerminate;
    // Worker threads; a task's calls one at a time, different tasks' calls at the same time.
    std::function<void(HookFrame&)> onVideoInputHook;
    std::function<void(HookFrame&)> onVideoOutputHook;
};

using Dispatcher = clipmoth::Dispatcher; // runs a call on the owner's thread

// Removes the temporary output files ("NAME.XXXXXX.part") that jobs of this program left in a
// folder when their process died (killed, a power cut); the files of running jobs, and anything
// another program made, stay. Returns how many it removed. Call it at start-up for the output
// folder.
int RemoveStaleOutputParts(const std::string& folder);

class Transcoder {
public:
    explicit Transcoder(Dispatcher dispatcher);
    ~Transcoder(); // stops running jobs and waits for them
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // The calling thread becomes the controlling thread (see above).
    void takeControl();

    void setEvents(TranscoderEvents events);

    // False (and lastErrorMessage) while working.
    bool ClearTasks();
    // Opens the input; the new task's index, or negative on failure.
    int AddTask(const std::string& fileName, const InputOptions& input);
    // A further input of a task (joined outputs): the input's index in the task, negative on failure.
    int AddInput(int task, const std::string& fileName, const InputOptions& input);
    // Parses the options and checks everything the job needs before a byte is written;
    // negative on failure ("Error configuring filters.", "Cannot join more than one output
    // file.", "Cannot join files with diffrent steams state", an unknown option, ...).
    int SetOutput(int task, const std::string& fileName, const OutputOptions& output);
    // Not while it runs. Later tasks move down one index.
    void RemoveTask(int task);
    int taskCount() const;
    std::string lastErrorMessage() const;
    OutputOptions outputOptions(int task) const;
    // The text of a failed task's error, once it has ended.
    std::string taskError(int task) const;
    // What a finished task has to say about its result (the damage of a disc it stepped over);
    // empty when there is nothing.
    std::string taskNote(int task) const;

    // Starts the queued tasks, at most maxParallel at once; the next queued one starts when one ends.
    void StartTask(int maxParallel);
    // Stops every running task (promptly) and starts no queued one; waits for the workers.
    void stop();

    // Whether jobs started from now on run as a pipeline of stage threads (demux, video decode,
    // filter, encode) or all on one worker thread; the output is the same. On by default where
    // the machine has more than one processor.
    void setPipelined(bool pipelined);

    // Whether jobs started from now on that read a DVD title the disc cannot give in full fail
    // (the default: the reason is the task's error and no file is left) or keep what can be
    // read, stepping over the damage; taskNote then tells what was lost.
    void setKeepDamaged(bool keep);

    // 0 "Idle" ... 5 "Highest"; 3 is normal.
    void setThreadPriority(int priority);
    int threadPriority() const;
    // True from StartTask until the final event has been dispatched.
    bool working() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipmoth::media
