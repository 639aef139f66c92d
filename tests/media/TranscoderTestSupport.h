#pragma once
// Helpers of the transcoder tests: running tasks to their end on an event queue, and reading
// facts and pictures of the results with the ffprobe and ffmpeg programs.
#include "media/EventQueue.h"
#include "media/Transcoder.h"
#include "tests/support/TestMedia.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace clipmoth::test {

// One transcoder with its event queue; records every event in arrival order.
struct TranscoderRun {
    struct Event {
        enum Kind { Progress, Terminate } kind;
        int task;
        int64_t position = 0, total = 0;
        bool finished = false, failed = false;
    };

    media::EventQueue queue;
    media::Transcoder transcoder{queue.dispatcher()};
    media::TranscoderEvents events;
    std::vector<Event> log;
    bool ended = false;

    TranscoderRun() {
        events.onProgress = [this](int t, int64_t p, int64_t total) {
            log.push_back({Event::Progress, t, p, total, false, false});
        };
        events.onTerminate = [this](int t, bool f, bool failed) {
            log.push_back({Event::Terminate, t, 0, 0, f, failed});
            if (t < 0) ended = true;
        };
        transcoder.setEvents(events);
    }

    // A task with one input and its output; the task index, or -1 (then error() says why).
    int add(const std::string& input, const std::string& inputOptions, const std::string& output,
            const std::string& outputOptions, bool inputHook = false, bool outputHook = false) {
        media::InputOptions in{input, inputOptions};
        int t = transcoder.AddTask(input, in);
        if (t < 0) return -1;
        media::OutputOptions out;
        out.fileName = output;
        out.options = outputOptions;
        out.videoInputHook = inputHook;
        out.videoOutputHook = outputHook;
        if (transcoder.SetOutput(t, output, out) < 0) {
            transcoder.RemoveTask(t);
            return -1;
        }
        return t;
    }
    std::string error() const { return transcoder.lastErrorMessage(); }

    // Starts and runs the events until the final one; false on timeout.
    bool runAll(int maxParallel, std::chrono::seconds timeout = std::chrono::seconds(300)) {
        transcoder.StartTask(maxParallel);
        return waitEnd(timeout);
    }
    bool waitEnd(std::chrono::seconds timeout = std::chrono::seconds(300)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended && std::chrono::steady_clock::now() < deadline)
            queue.waitAndRun(std::chrono::milliseconds(200));
        return ended;
    }
    bool finished(int task) const {
        for (const auto& e : log)
            if (e.kind == Event::Terminate && e.task == task) return e.finished && !e.failed;
        return false;
    }
    const Event* terminateOf(int task) const {
        for (const auto& e : log)
            if (e.kind == Event::Terminate && e.task == task) return &e;
        return nullptr;
    }
};

// How many entries a folder holds.
inline size_t FileCount(const std::filesystem::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// Entries of ffprobe for one stream ("v:0", "a:0", "s:0") or the format (empty streams).
// Answered from ProbeAll's one run when the file has no programs and the streams are a plain
// specifier; the keys as ffprobe's default writer names them (a format tag as "TAG:major_brand").
inline std::map<std::string, std::string> ProbeEntries(const std::string& file, const std::string& streams) {
    static const char* const kStreamFields[] = {
        "codec_name",  "codec_tag_string",     "width",   "height",      "avg_frame_rate", "r_frame_rate",
        "pix_fmt",     "display_aspect_ratio", "sample_aspect_ratio", "sample_rate", "channels",
        "nb_frames",   "duration"};
    if (const auto probed = ProbeAll(file); probed && !probed->programs) {
        std::map<std::string, std::string> m;
        if (streams.empty()) {
            for (const char* f : {"format_name", "duration", "nb_streams"})
                if (const auto it = probed->format.find(f); it != probed->format.end()) m[f] = it->second;
            if (const auto it = probed->format.find("tags.major_brand"); it != probed->format.end())
                m["TAG:major_brand"] = it->second;
            return m;
        }
        std::vector<const ProbedFile::Entries*> selected;
        if (SelectStreams(*probed, streams, selected)) {
            for (const auto* s : selected)
                for (const char* f : kStreamFields)
                    if (const auto it = s->find(f); it != s->end() && !m.count(f)) m[f] = it->second;
            return m;
        }
    }
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (!streams.empty()) argv.insert(argv.end(), {"-select_streams", streams});
    argv.insert(argv.end(),
                {"-show_entries",
                 streams.empty()
                     ? "format=format_name,duration,nb_streams:format_tags=major_brand"
                     : "stream=codec_name,codec_tag_string,width,height,avg_frame_rate,r_frame_rate,pix_fmt,"
                       "display_aspect_ratio,sample_aspect_ratio,sample_rate,channels,nb_frames,duration",
                 "-of", "default=noprint_wrappers=1", file});
    auto r = Run(argv);
    std::map<std::string, std::string> m;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos && !m.count(line.substr(0, eq)))
            m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// "30000/1001" as a number.
inline double RatioValue(const std::string& text) {
    auto slash = text.find_first_of("/:");
    if (slash == std::string::npos) return std::atof(text.c_str());
    double den = std::atof(text.c_str() + slash + 1);
    return den == 0 ? 0 : std::atof(text.substr(0, slash).c_str()) / den;
}

// The picture at a time, shrunk by ffmpeg to one pixel: its mean R, G, B.
inline std::vector<int> MeanColour(const std::string& file, double atSeconds = 0) {
    auto r =
        Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(atSeconds), "-i", file, "-frames:v",
             "1", "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (r.output.size() < 3) return {};
    return {static_cast<uint8_t>(r.output[0]), static_cast<uint8_t>(r.output[1]),
            static_cast<uint8_t>(r.output[2])};
}

// The mean R, G, B of part of the picture at a time (crop is a crop filter).
inline std::vector<int> MeanColourOf(const std::string& file, double atSeconds, const std::string& crop) {
    auto r =
        Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(atSeconds), "-i", file, "-frames:v",
             "1", "-vf", crop + ",scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (r.output.size() < 3) return {};
    return {static_cast<uint8_t>(r.output[0]), static_cast<uint8_t>(r.output[1]),
            static_cast<uint8_t>(r.output[2])};
}

inline int SumOf(const std::vector<int>& v) {
    int s = 0;
    for (int x : v)
        s += x;
    return v.empty() ? 9999 : s;
}

// The mean luma (Y, video range) of every frame of the first video stream, in order.
inline std::vector<int> FrameLumas(const std::string& file) {
    auto r = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                  "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "yuv444p", "-"});
    std::vector<int> out;
    for (size_t i = 0; i + 2 < r.output.size(); i += 3)
        out.push_back(static_cast<uint8_t>(r.output[i]));
    return out;
}

// Root mean square of the first audio stream's samples (s16) from `from` to `to` seconds (the
// whole stream when to is 0); 0 when there is none.
inline double AudioRmsBetween(const std::string& file, double from, double to) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:a:0"};
    if (to > 0) argv.insert(argv.end(), {"-af", "atrim=" + std::to_string(from) + ":" + std::to_string(to)});
    argv.insert(argv.end(), {"-f", "s16le", "-ac", "1", "-"});
    auto r = Run(argv);
    const size_t n = r.output.size() / 2;
    if (n == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        int16_t s = static_cast<int16_t>(static_cast<uint8_t>(r.output[2 * i]) |
                                         (static_cast<uint8_t>(r.output[2 * i + 1]) << 8));
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(n));
}

inline double AudioRms(const std::string& file) {
    return AudioRmsBetween(file, 0, 0);
}

} // namespace clipmoth::test
