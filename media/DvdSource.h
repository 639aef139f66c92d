#pragma once
// A DVD title opened through its "opendvd:" locator, so that the prober and the transcoder read it
// like a media file. The title's cells from FromChapter to ToChapter are read through libdvdread
// in program-chain order and handed to libavformat's MPEG program stream demuxer through an
// AVIOContext. On the way every pack is filtered: the navigation packets, the audio streams other
// than AudioID and every subpicture stream become padding, so the demuxer sees one video and at
// most one audio stream. The subpicture stream SubtitleID is taken out there, decoded with
// FFmpeg's dvdsub decoder and the program chain's palette, and burned into the decoded pictures
// by burnSubtitles. The audio is presented with AudioChannels channels (the decoder downmixes),
// and with Deinterlace the video filter chain starts with a deinterlacer.
//
// Thread: the thread that reads the demuxer; the AVFormatContext it hands out reads through this
// object, so the object must outlive that context.
#include "common/Result.h"
#include "media/AvHandles.h"
#include "media/DvdLocator.h"

#include <memory>
#include <string>

namespace clipmoth::media {

// The message for a source without readable titles: no disc, a damaged or encrypted disc.
constexpr const char* kNoDvdTitles = "No DVD title(s) found. Maybe not a valid DVD.";

class DvdSource {
public:
    // Opens the locator's title and its demuxer (stream parameters read, duration and bit rate
    // set from the title's cells). interrupt (may be null) is installed on the demuxer.
    // The context goes to ctx; keep this object alive while it lives.
    static Result<std::unique_ptr<DvdSource>> open(const std::string& locator,
                                                   const AVIOInterruptCB* interrupt, av::InputPtr& ctx);
    ~DvdSource();
    DvdSource(const DvdSource&) = delete;
    DvdSource& operator=(const DvdSource&) = delete;

    const DvdLocator& locator() const;
    int64_t durationUs() const; // of the chapter range

    // Before avcodec_open2 of a decoder of this title: the audio decoder is asked to downmix.
    void prepareDecoder(AVCodecContext* dec) const;
    // Draws the subtitle shown at the frame's time into it (planar 8-bit YUV pictures).
    // timeBase is the video stream's.
    void burnSubtitles(AVFrame* frame, AVRational timeBase);
    // What the video filter chain starts with: a deinterlacer when asked for, else empty.
    std::string videoFilters() const;

    // A sector of the title that cannot be read (a damaged disc, an image cut short) ends the
    // reading there: the demuxer sees the end of the file, and readFailure() then tells where
    // the disc failed. With skipDamaged the reader instead steps over what it cannot read and
    // goes on with the next readable sectors; readFailure() still tells the first failure.
    // Both on the thread that reads the demuxer.
    void setSkipDamaged(bool skip);
    // Empty while every sector read so far could be read.
    const std::string& readFailure() const;

private:
    struct Impl;
    explicit DvdSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipmoth::media
