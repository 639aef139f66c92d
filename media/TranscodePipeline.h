#pragma once
// One transcoding job: its inputs read one after another (more than one only when joined), their
// decoders, a filter graph per output stream, the encoders or stream copies, and the muxer.
// Built on the transcoder's controlling thread to check a job (writing into a sink that keeps
// nothing; a batch does this on its helper thread) or on a worker thread to run it; a job is used
// by the thread that built it and the stage threads it starts, never handed to another. A job calls its video
// hook from one thread at a time; the hooks of different jobs run at the same time, so whatever they share
// guards itself.
//
// A pipelined run spreads the work over stage threads joined by bounded queues (TranscodeStages):
//   demux thread  -> packets of the video stream -> video decode thread -> pictures in range
//                 -> everything else (sound, copies) -> the job's own thread
//   video filter thread (input hook, graph, output hook, frame rate) -> video encoder thread -> muxer
// Each stream's state belongs to the one stage that handles it; the muxer is shared under
// TranscodeJob::m_muxMutex. A job whose sound is placed against the picture's clock (DV, joined
// inputs) keeps its decoding and filtering on the job's thread, with the demuxer and the video
// encoders on their own threads. Unpipelined, everything runs on the job's thread.
#include "common/Result.h"
#include "media/AvHandles.h"
#include "media/StageQueue.h"
#include "media/TranscodeIO.h"
#include "media/TranscodeInput.h"
#include "media/TranscodeOptions.h"
#include "media/TranscodePasses.h"
#include "media/Transcoder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
}

namespace clipmoth::media {

class LogCapture;

// The part of a picture (x, y, width, height in pixels) the input hook is given.
struct HookRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// The rectangle kept by a chain that begins with "crop=w:h:x:y", when it lies inside a picture
// of width x height; false (rect unchanged) otherwise.
bool LeadingCrop(const std::string& chain, int width, int height, HookRect& rect);
// The chain for pictures of this pixel format, with a leading "crop=w:h:x:y" whose edges do not
// fall on whole chroma samples (odd values in 4:2:0) taken in 4:4:4: the crop filter would move
// such an edge to the chroma sample before it and the file would show the picture a pixel away
// from the part chosen, and an odd size would not pass the pad after it. Any other chain is
// returned as it is.
std::string CropOnWholeSamples(const std::string& chain, int pixelFormat);

// The norm of a "-target" without "pal-"/"ntsc-": the time base of the inputs' video streams
// tells 25 fps (PAL) from 29.97 or 23.976 fps (NTSC); anything else is Unknown.
Norm GuessTargetNorm(const std::vector<const InputFile*>& inputs);

struct JobHooks {
    std::function<void(HookFrame&)> input; // empty unless the job's output record asks for it
    std::function<void(HookFrame&)> output;
    int task = -1;
};

struct JobSettings {
    std::string fileName;
    OutputPlan plan;
    bool join = false;
    JobHooks hooks;
    // Demuxing, decoding, filtering and encoding on stage threads of their own.
    bool pipelined = false;
    int decoderThreads = 0; // of a pipelined run's decoders; 0: the library's choice
    // A DVD title whose disc cannot be read in full converts what can be read (its inputs step
    // over the damage) instead of failing.
    bool keepDamaged = false;
    // Called on every stage thread as it starts (true) and ends (false), e.g. to give it the
    // job's priority.
    std::function<void(bool started)> stageThread;
    // Fit to size. pass: 0 a single pass, 1 the first of two (its file is thrown away), 2 the
    // second; statsFile: the first pass's statistics (PassStats). A file that ends up over
    // maxSizeBytes (0: no limit) is not kept: run() fails and overLimit() says so.
    int pass = 0;
    std::string statsFile;
    int64_t maxSizeBytes = 0;
};

struct InStream;

// What a job ended by stop() returns.
inline Error StoppedError() {
    return makeError("Stopped.");
}

// The first failure of any stage of a running job. Any thread.
class StageControl {
public:
    // Keeps the first error; later ones are what the first one caused.
    void fail(Error error) {
        std::lock_guard lock(m_mutex);
        if (!m_error) m_error = std::move(error);
        m_failed = true;
    }
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    Error error() const {
        std::lock_guard lock(m_mutex);
        return m_error ? *m_error : StoppedError();
    }

private:
    mutable std::mutex m_mutex;
    std::optional<Error> m_error;
    std::atomic<bool> m_failed{false};
};

// A video encoder on a thread of its own for the whole run: frames with their final times in,
// packets out to the muxer. A null frame flushes the encoder and ends the thread.
struct EncoderStage {
    StageQueue<av::FramePtr> frames{4};
    std::thread thread;
};

// The stage threads of one input.
struct SegmentStages {
    StageQueue<av::PacketPtr> packets{64};      // for the job's thread; null: the input's end
    StageQueue<av::PacketPtr> videoPackets{32}; // for the video decode thread; null: the end
    StageQueue<av::FramePtr> pictures{3};       // decoded and in range; null: the end
    // The stream decoded on its own thread, if any: its pictures go to the filter thread. The
    // job's thread drains its decoder after the stages are joined and these are gone.
    InStream* video = nullptr;
    std::thread demux;
    std::thread decode;
    std::thread filter;
};

// A filter graph from one buffer source to one buffer sink, and what its source was set up for.
struct FilterGraph {
    av::GraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    int format = -1;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    AVChannelLayout layout{};
    bool flushed = false;

    FilterGraph() = default;
    FilterGraph(FilterGraph&&) = delete;
    ~FilterGraph() { av_channel_layout_uninit(&layout); }
    void reset() {
        graph.reset();
        src = sink = nullptr;
        av_channel_layout_uninit(&layout);
        flushed = false;
    }
};

// The BGR picture handed to a hook and the converters to and from it.
struct HookBuffer {
    av::SwsPtr toBgr;
    av::SwsPtr fromBgr;
    AVBufferPool* pool = nullptr; // BGR buffers for frames that go on into a filter graph
    int poolSize = 0;
    std::vector<uint8_t> scratch; // BGR picture of the output hook, which does not leave it

    HookBuffer() = default;
    HookBuffer(const HookBuffer&) = delete;
    ~HookBuffer() { av_buffer_pool_uninit(&pool); }
};

enum class VideoSync { Cfr, Vscfr, Vfr, Passthrough };

struct OutStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool copy = false;
    AVStream* st = nullptr;
    const AVCodec* codec = nullptr;
    av::CodecPtr enc;
    int source = -1; // the input stream feeding it in the current input; -1: silence
    FilterGraph graph;
    bool graphHasScale = false; // a -s scale or a fixed tail that keeps the encoder's size

    // Video timing, in the encoder's time base (one tick per frame).
    AVRational frameRate{0, 1};
    AVRational sourceTimeBase{1, 25}; // of the frames entering the graph
    AVRational graphFrameRate{0, 1};  // what the graph's output states
    VideoSync sync = VideoSync::Cfr;
    int64_t syncOpts = 0; // the next output slot
    int64_t frameNumber = 0;
    // The last picture from the graph, held until the next one tells which output slots it is
    // the picture of: every slot from syncOpts up to the one the next picture's time rounds to
    // (as the fps filter picks pictures). Owned by the stage that filters the stream.
    av::FramePtr held;
    bool holding = false;
    int64_t heldSlot = 0; // the slot its time rounds to
    double heldTime = 0;  // its time, in encoder ticks
    double heldEnd = 0;   // its time plus its duration, in encoder ticks

    // Audio: samples waiting for a full encoder frame, and the time of the first of them.
    AVAudioFifo* fifo = nullptr;
    int64_t fifoPts = AV_NOPTS_VALUE; // encoder time base (1/sample rate)
    int64_t audioNext = 0;            // the time of the next sample to reach the encoder

    // Output duration (-t): time of the first frame, in µs of the output timeline.
    int64_t firstUs = AV_NOPTS_VALUE;
    std::atomic<bool> finished{false};   // read by the demux thread
    int64_t lastMuxDts = AV_NOPTS_VALUE; // guarded by the job's mux mutex
    // End of what has been sent, µs of the output timeline: written by the stream's own stage,
    // read by the job's thread for progress.
    std::atomic<int64_t> endUs{0};
    void reach(int64_t us) {
        if (us > endUs.load(std::memory_order_relaxed)) endUs.store(us, std::memory_order_relaxed);
    }
    bool copyStarted = false;
    bool segmentStarted = false; // a frame of the current input has arrived

    HookBuffer hook;
    av::FramePtr filtered = av::makeFrame();  // what the graph gives
    av::PacketPtr encoded = av::makePacket(); // what the encoder or the copy gives
    std::unique_ptr<EncoderStage> encoder;    // a pipelined video encoder
    StatsWriter stats;                        // a first pass's statistics, on the encoding thread
    int64_t bytes = 0;                        // of the packets written; guarded by the mux mutex

    OutStream() = default;
    OutStream(const OutStream&) = delete;
    ~OutStream();
};

struct InStream {
    AVStream* st = nullptr;
    av::CodecPtr dec;
    std::vector<int> encoders;     // output streams fed by its decoded frames
    std::vector<int> copies;       // output streams fed by its packets
    std::atomic<bool> done{false}; // past the end of the input's -t; read by the demux thread
    int64_t firstKeptPts = AV_NOPTS_VALUE;
    int64_t audioNextPts = AV_NOPTS_VALUE; // 1/sample rate
    int64_t rescaleLast = AV_NOPTS_VALUE;
    int64_t prevPacketPts = AV_NOPTS_VALUE;
    HookBuffer hook;
    av::FramePtr frame = av::makeFrame(); // what the decoder gives

    InStream() = default;
    InStream(const InStream&) = delete;
};

// Which streams of an input become which output streams. An audio choice without an input
// stream (-1) is silence: the output needs sound this input does not have.
struct StreamChoice {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    int inputStream = -1;
};

class TranscodeJob {
public:
    // Takes the opened inputs (one, or several when joined). With dryRun everything is built and
    // the header written into a sink that keeps nothing: the check made before a job is accepted.
    static Result<std::unique_ptr<TranscodeJob>> create(std::vector<std::unique_ptr<InputFile>> inputs,
                                                        JobSettings settings, bool dryRun);
    ~TranscodeJob();
    TranscodeJob(const TranscodeJob&) = delete;
    TranscodeJob& operator=(const TranscodeJob&) = delete;

    // Converts everything; on success the output file has its final name, otherwise nothing is
    // left. progress gets (position, total) in µs about every 500 ms. stop ends the job promptly.
    Result<void> run(const std::atomic<bool>& stop, const std::function<void(int64_t, int64_t)>& progress);

    int64_t totalUs() const { return m_totalUs; }

    // Fit to size, after run(): whether the video encoder ran a pass (its codec has two), whether
    // the file came out over the limit (and was removed), its size and its video packets' bytes.
    bool videoPassed() const { return m_videoPassed; }
    bool overLimit() const { return m_overLimit; }
    int64_t outputBytes() const { return m_outputBytes; }
    int64_t videoBytes() const;
    // The bytes the sound encoders were asked for over what they encoded (their bit rate over
    // their length) less the bytes they wrote: above 0 where they spent less than asked (a
    // variable-rate encoder given a simple sound), below 0 where more. After run(), a first pass
    // too: the sound is encoded the same in every pass.
    int64_t audioUnspentBytes() const;

    // The inputs back from a job that was only checked: nothing has been read from them, so the
    // job that runs later can use them without opening the files again.
    std::vector<std::unique_ptr<InputFile>> releaseInputs();

private:
    TranscodeJob() = default;

    // Setup (TranscodeSetup.cpp).
    Result<void> setup(bool dryRun);
    Result<std::vector<StreamChoice>> chooseStreams(const InputFile& in) const;
    // Without maps: the best stream of each kind the output takes.
    std::vector<StreamChoice> automaticStreams(const InputFile& in) const;
    // The streams one map picks, added to out.
    Result<void> mappedStreams(const InputFile& in, const StreamMap& map,
                               std::vector<StreamChoice>& out) const;
    Result<void> checkJoin();
    Result<void> addOutStream(const StreamChoice& choice);
    Result<void> openDecoders(size_t segment);
    // Encoders and copies (TranscodeEncoders.cpp).
    Result<void> openEncoder(OutStream& os, const InStream& is);
    // The encoder's settings from the stream's filter graph and the options; opts gets the
    // codec's own options.
    Result<void> setUpVideoEncoder(OutStream& os, const InStream& is, AVCodecContext* enc,
                                   AVDictionary** opts);
    Result<void> setUpAudioEncoder(OutStream& os, const InStream& is, AVCodecContext* enc,
                                   AVDictionary** opts, const LogCapture& capture);
    // The options' rate, else the graph's or the stream's, as the encoder supports it.
    AVRational outputFrameRate(const OutStream& os, const InStream& is) const;
    // How pictures meet the muxer's timing: its flags, and a lone video stream's own start.
    VideoSync videoSyncForMuxer() const;
    // The encoder of an audio stream no input feeds (a silent track): the options' rate and
    // channels, else 44.1 kHz stereo (or the encoder's nearest).
    Result<void> openSilentEncoder(OutStream& os);
    // A silent track where the muxer needs sound the inputs lack.
    void addSilentTrack(std::vector<StreamChoice>& choices) const;
    Result<void> setupCopy(OutStream& os, const AVStream* ist);
    // Back in TranscodeSetup.cpp.
    Result<void> writeHeader();

    // Filters and hooks (TranscodeFilters.cpp).
    Result<void> configureVideoGraph(OutStream& os, const InStream& is, int format, int width, int height,
                                     AVRational sar, bool fixedTail);
    Result<void> configureAudioGraph(OutStream& os, const InStream& is, int format, int sampleRate,
                                     const AVChannelLayout& layout, bool fixedTail);
    // The current input's -vf chain (its own or the output's), after a DVD title's deinterlacing.
    std::string videoChain(int format) const;
    av::FramePtr runInputHook(InStream& is, AVFrame* frame);
    // With an input hook the graph receives the hook's upright picture: its size and pixel aspect.
    void uprightHookPicture(const InStream& is, int& width, int& height, AVRational& sar) const;
    Result<av::FramePtr> runOutputHook(OutStream& os, AVFrame* frame);

    // Running (TranscodeRun.cpp).
    Result<void> runSegment(size_t segment, const std::atomic<bool>& stop,
                            const std::function<void(int64_t, int64_t)>& progress);
    Result<void> bindSegment(size_t segment);
    Result<void> decodePacket(InStream& is, AVPacket* pkt);
    Result<void> handleDecoded(InStream& is, AVFrame* frame, AVPacket* pkt);
    // A decoded picture inside the input's range (DVD subtitles burned in); false: not kept.
    bool keepPicture(InStream& is, AVFrame* frame);
    // The input hook and the graphs of the picture's output streams.
    Result<void> filterPicture(InStream& is, AVFrame* frame);
    // One packet read from the current input, to the copies and the decoders on this thread.
    Result<void> handlePacket(AVPacket* pkt);
    // The position and total, when the last report is long enough ago.
    void reportProgress(const std::function<void(int64_t, int64_t)>& progress);
    Result<void> sendToGraph(OutStream& os, InStream& is, AVFrame* frame);
    Result<void> flushGraph(OutStream& os);
    Result<void> pullGraph(OutStream& os);
    // Frames to the encoders on the output's clock (TranscodeTiming.cpp).
    // A filtered picture to the encoder at the output rate; null: the end of the current input's
    // pictures (the held one runs to its end).
    Result<void> videoOut(OutStream& os, AVFrame* frame);
    // A picture's time in encoder ticks (finer than one), known unless it has none; pastEnd once
    // the output's duration is reached. Moves the frame's pts to the encoder's time base.
    struct PictureTime {
        double ticks = 0;
        bool known = false;
        bool pastEnd = false;
    };
    PictureTime timePicture(OutStream& os, AVFrame* frame);
    // How long a picture is shown, in encoder ticks.
    double pictureDuration(const OutStream& os, const AVFrame* frame) const;
    // The picture the output hook makes of frame (kept in hooked), or frame without a hook.
    Result<AVFrame*> hookPicture(OutStream& os, AVFrame* frame, av::FramePtr& hooked);
    // The held picture into the output slots before untilSlot; with atEnd, the last picture.
    Result<void> releaseHeld(OutStream& os, int64_t untilSlot, bool atEnd);
    // One picture into the next output slot; false when the output or the input's range is full.
    Result<bool> emitPicture(OutStream& os, AVFrame* frame);
    Result<void> audioOut(OutStream& os, AVFrame* frame);
    Result<void> drainAudioFifo(OutStream& os, bool all);
    Result<void> padAudio(OutStream& os, int64_t untilUs);
    // Keeps the audio streams without sound of their own in this input (and, for DV, every
    // audio stream) up with the picture, whose end is at videoEndUs.
    Result<void> keepAudioWithVideo(int64_t videoEndUs, bool final);
    // Back in TranscodeRun.cpp.
    // To the stream's encoder thread when it has one, else encodes here.
    Result<void> encode(OutStream& os, AVFrame* frame);
    Result<void> encodeNow(OutStream& os, AVFrame* frame);
    Result<void> copyPacket(OutStream& os, InStream& is, AVPacket* pkt);
    Result<void> writePacket(OutStream& os, AVPacket* pkt);
    Result<void> finish();
    int64_t positionUs() const;
    bool segmentDone() const;
    // Where the current input's range ends in the output, when joined inputs have ranges.
    void planSegmentEnd();
    Result<void> readSegment(const std::atomic<bool>& stop,
                             const std::function<void(int64_t, int64_t)>& progress);
    // Drains the decoders and graphs of the current input.
    Result<void> endSegment();

    // Stage threads (TranscodeStages.cpp).
    void startEncoderStages();
    Result<void> joinEncoderStages();
    void startSegmentStages(const std::atomic<bool>& stop);
    Result<void> readSegmentPipelined(const std::atomic<bool>& stop,
                                      const std::function<void(int64_t, int64_t)>& progress);
    // Waits for the current input's stage threads; the first failure of any of them.
    Result<void> joinSegmentStages();
    // Ends every stage now (a failure or a stop) and waits for them all.
    void abortStages();
    // A stage failed: the error is kept and every queue closed, so every stage ends.
    void failStage(Error error);
    void closeQueues();
    template <typename F> std::thread startStage(F body);
    void demuxMain(const std::atomic<bool>& stop);
    void videoDecodeMain();
    void videoFilterMain();
    void encoderMain(OutStream& os);

    JobSettings m_settings;
    std::vector<std::unique_ptr<InputFile>> m_inputs;
    std::vector<std::vector<StreamChoice>> m_choices; // per input
    std::unique_ptr<OutputSink> m_sink;               // declared before the muxer, which goes first
    av::OutputPtr m_oc;
    std::vector<std::unique_ptr<OutStream>> m_out;
    std::vector<std::unique_ptr<InStream>> m_in; // streams of the current input, by index (null: unused)
    size_t m_segment = 0;
    int64_t m_segmentOffsetUs = 0; // where the current input's time 0 lands in the output
    int64_t m_segmentEndUs = 0;    // AV_NOPTS_VALUE when the current input runs to its end
    int64_t m_totalUs = 0;
    bool m_headerWritten = false;
    std::mutex m_muxMutex; // guards m_oc's writing, m_packetsWritten, each lastMuxDts
    int64_t m_packetsWritten = 0;
    StageControl m_control;
    std::chrono::steady_clock::time_point m_nextReport; // of progress, on the job's thread
    std::unique_ptr<SegmentStages> m_stages;            // while the current input's stage threads run
    // Guards the m_stages pointer against closeQueues() on a failing encoder thread; the job's
    // thread alone sets and clears it.
    std::mutex m_stagesMutex;
    bool m_dryRun = false;
    // The muxer takes sound for each picture as it comes (DV), or inputs are joined: audio is
    // placed by its timestamps on the picture's clock, gaps filled with silence and overlaps
    // cut, to the picture's end.
    bool m_audioLockedToVideo = false;
    av::PacketPtr m_pkt; // read on the job's thread
    bool m_videoPassed = false;
    bool m_overLimit = false;
    int64_t m_outputBytes = 0;
};

} // namespace clipmoth::media
