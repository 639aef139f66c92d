#pragma once
// The prober's state, shared by its two halves: opening and describing a file (Prober.cpp), and
// seeking and decoding its pictures (ProberFrames.cpp). Internal to media/.
//
// Thread: the prober's caller's; one call at a time.
#include "media/Prober.h"

#include "media/AvHandles.h"
#include "media/DvdSource.h"
#include "media/Orientation.h"
#include "media/ToneMap.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace clipmoth::media {

namespace probing {

using Clock = std::chrono::steady_clock;

// Limits that keep a damaged or hostile file from hanging the caller: wall time for opening and for
// one request, and packets read while looking for one picture.
inline constexpr auto kOpenTimeLimit = std::chrono::seconds(30);
inline constexpr auto kRequestTimeLimit = std::chrono::seconds(10);
inline constexpr int kMaxPacketsPerPicture = 20000;

// A time in the stream's time base as µs; AV_NOPTS_VALUE stays.
inline int64_t ToUs(int64_t ts, AVRational tb) {
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, tb, AVRational{1, 1000000});
}

} // namespace probing

struct Prober::Impl {
    std::unique_ptr<DvdSource> dvd; // an "opendvd:" title; declared first so it outlives fmt
    av::InputPtr fmt;
    av::CodecPtr decoder;
    av::FramePtr frame{av_frame_alloc()};
    av::FramePtr scratch{av_frame_alloc()};
    av::PacketPtr packet{av_packet_alloc()};
    mutable av::SwsPtr sws;
    mutable ToneMapper toneMap; // HDR pictures copied as the SDR picture a conversion makes

    std::string fileName;
    const AVInputFormat* forced = nullptr; // the demuxer chosen by us rather than by probing
    int64_t statSize = -1;                 // bytes, for demuxers that open the file themselves
    std::vector<VideoStreamInfo> video;
    std::vector<AudioStreamInfo> audio;
    int subtitles = 0;
    int videoIndex = -1;     // stream index of the default video stream
    Orientation orientation; // of the default video stream
    int audioIndex = -1;
    int64_t duration = 0;
    int64_t startTime = 0; // µs, subtracted from every time we report
    int64_t size = 0;
    int64_t bitRate = 0;
    double stream0Aspect = -1;
    std::string info;
    Error dvdError; // why an "opendvd:" name did not open

    bool havePicture = false;
    bool draining = false; // the decoder was sent its flush packet
    bool eof = false;
    int64_t position = 0;
    // The key frame a seek found, read ahead: the next packet the decoder gets.
    av::PacketPtr pending{av_packet_alloc()};
    bool hasPending = false;
    // Pictures before the key frame a seek found (leading pictures of an open group, which need
    // the group before) are not shown; µs, AV_NOPTS_VALUE for none.
    int64_t dropBeforeUs = AV_NOPTS_VALUE;

    probing::Clock::time_point deadline{};

    static int interrupt(void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        return self->deadline != probing::Clock::time_point{} && probing::Clock::now() > self->deadline ? 1
                                                                                                        : 0;
    }

    void reset() {
        sws.reset();
        decoder.reset();
        fmt.reset();
        dvd.reset();
        fileName.clear();
        forced = nullptr;
        statSize = -1;
        video.clear();
        audio.clear();
        subtitles = 0;
        videoIndex = audioIndex = -1;
        orientation = {};
        duration = startTime = size = bitRate = 0;
        stream0Aspect = -1;
        info.clear();
        dvdError = {};
        havePicture = draining = eof = false;
        position = 0;
        if (frame) av_frame_unref(frame.get());
        if (packet) av_packet_unref(packet.get());
        if (pending) av_packet_unref(pending.get());
        hasPending = false;
        dropBeforeUs = AV_NOPTS_VALUE;
    }

    int openInput(const std::string& fileName, const AVInputFormat* forced);
    void describeStreams();
    int64_t scanLength();
    void buildInfoText();
    void openDecoder();
    bool receive();
    // The demuxer's own seek to a time; false when it failed and the file was opened again.
    bool demuxerSeek(int64_t us);
    // Forgets what the decoder and the read-ahead hold, for reading from a new place.
    void restartDecoding();
    // Reads on to the next key frame of the video stream and keeps it for the decoder: one at or
    // before targetUs (any, with anyTime). False when a picture after the time, or the end, comes
    // first.
    bool findKeyFrame(int64_t targetUs, bool anyTime);
};

} // namespace clipmoth::media
