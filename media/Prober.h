#pragma once
// The prober and frame decoder: opens one media file (or anything libavformat opens), describes
// its streams, seeks, and decodes pictures of its default video stream.
// Thread: one owner thread; not shared.
#include "common/Image.h"
#include "common/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::media {

struct VideoStreamInfo {
    int index = -1;         // stream index in the file
    int64_t durationUs = 0; // 0 when unknown
    std::string codecName;  // short name, lower case ("h264")
    int64_t bitRate = 0;    // bit/s, 0 when unknown
    int frameRateNum = 0;   // average (else real) frame rate
    int frameRateDen = 1;
    // The rate every picture's time falls on (the stream's real rate; 60 for a phone clip that
    // drops to 20 fps in the dark, whose average lies between); 0 when unknown.
    int nominalRateNum = 0;
    int nominalRateDen = 1;
    // The picture as shown: a stream whose display matrix turns it a quarter (portrait phone
    // video stored landscape) reports its size and aspect turned, as do its decoded pictures.
    int width = 0;
    int height = 0;
    double displayAspect = -1; // width/height as displayed; 0 when no sample aspect is stated
    bool turned = false;       // stored the other way round (width and height swapped here)
    // The transfer characteristic as the libraries name it ("smpte2084" for PQ, "arib-std-b67"
    // for HLG, "bt709"); empty when the stream states none.
    std::string colorTransfer;
    int bitDepth = 8; // bits per sample of the luma
};

// True for the transfer of an HDR picture (PQ or HLG).
inline bool IsHdrTransfer(const std::string& transfer) {
    return transfer == "smpte2084" || transfer == "arib-std-b67";
}

struct AudioStreamInfo {
    int index = -1;
    int64_t durationUs = 0;
    std::string codecName;
    int64_t bitRate = 0;
    int sampleRate = 0;
    int channels = 0;
};

class Prober {
public:
    Prober();
    ~Prober();
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    Result<void> open(const std::string& fileName);
    void close();
    bool isOpen() const;

    // The file information text, lines ended by "\r\n", in the layout the import reads:
    //   File Size: 1.21 MB
    //   Duration: 00:00:10.040, start: 0.000000, bitrate: 950 kb/s
    // then a "Format: " line and one "Stream #i: Video: ..." / "Audio: ..." line per stream.
    // The duration is always a time ("00:00:00.000" when unknown); the rate reads "N/A" when unknown.
    std::string fileInfoText() const;

    int64_t durationUs() const;     // the container's, else the longest stream's; 0 when unknown
    int64_t fileSize() const;       // bytes
    int64_t overallBitRate() const; // bit/s, 0 when unknown
    // In stream order. A cover picture (attached picture) of a music file is no video stream.
    const std::vector<VideoStreamInfo>& videoStreams() const;
    const std::vector<AudioStreamInfo>& audioStreams() const;
    int subtitleStreamCount() const;
    // Display aspect of stream 0 when it is a video stream, else -1. A video stream that states
    // no sample aspect gives 0.
    double stream0DisplayAspect() const;
    // Display aspect of the default video stream (the one a job maps), -1 without video, 0 when
    // it states no sample aspect.
    double videoDisplayAspect() const;
    // The streams the decoder reads (libavformat's best stream of each kind); null when none.
    const VideoStreamInfo* defaultVideoStream() const;
    const AudioStreamInfo* defaultAudioStream() const;
    std::string formatName() const; // the demuxer's short name ("mov,mp4,m4a,3gp,3g2,mj2")

    // Size of the last decoded picture as shown (turned upright), 0 before the first.
    int pictureWidth() const;
    int pictureHeight() const;

    // Seeks the default video stream to a time in µs from the start of the file: decoding goes on
    // from the key frame at or before it, found by going further back (at last to the file's
    // start) where the container has no index and its seek lands after the time or off a key
    // frame (MPEG-TS, MPEG-PS); where the file allows no better, the nearest key frame. Times here
    // and in positionUs() count from the container's start time. False when the file cannot
    // seek there; the next picture is then the first of the file.
    bool seek(int64_t us);
    // Decodes the next picture of the default video stream; true when one is ready.
    // Reads a bounded number of packets, so a broken file cannot hang it.
    bool decodeNextVideoFrame();
    // Copies the current picture, turned upright, into a 24-bit (BGR) or 32-bit (BGRA) image of
    // its shown size; with a box (fitWidth, fitHeight above 0), a larger picture comes shrunk to
    // fit in it, its aspect kept (each pixel the average of the ones it covers), which costs a
    // fraction of the full-size copy.
    bool copyPicture(Image& out, int bytesPerPixel = 3, int fitWidth = 0, int fitHeight = 0) const;
    int64_t positionUs() const; // time of the current picture
    bool endOfStream() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipmoth::media
