// One pass of a build: the item's fields and the panel's choices turned into the output's option
// string and picture chain, stage by stage. Later stages read what earlier ones settled (the
// codecs decide the copies, the container rules the frame, the frame the chain).
#include "convert/OptionPass.h"

#include "common/TextFormat.h"
#include "convert/Geometry.h"
#include "media/Prober.h"
#include "media/ToneMap.h"

#include <algorithm>
#include <cmath>

namespace clipmoth::convert::detail {

PassResult Pass::run() {
    PassResult result;
    settleNames();
    channels();
    streamShape();
    rates();
    codecs(result);
    streamOptions();
    colour();

    // Disc targets are written as MPEG program streams named after the norm.
    if (!m_discTarget.empty() && m_ext != ".vob")
        m_ext = "_" + ToLower(m_panel.normText) + "_" + m_ext.substr(1) + ".mpg";

    const bool padded = cropAndFit();
    aspectAndScale(result, padded);
    fileAndLength(result);
    streamMaps();
    threads(result);

    // Where the effects are drawn: on the source picture, after its crop, as the edit dialog
    // draws its after picture (the transcoder hands the input hook the part its crop keeps).
    // Drawn on the scaled output picture instead, block sizes and radii would change with the
    // scale, tone curves would meet the scaler's edges in another order, and the bars would get
    // the effects too: the file would not be what the dialog showed.
    if (m_w.hasEffects && m_hasPicture) result.output.videoInputHook = true;

    result.output.options = m_options;
    result.chain = m_chain;
    result.written = m_w;
    return result;
}

void Pass::settleNames() {
    const auto& it = m_item;
    // Concrete sizes, upper-case encoder names, the extension.
    m_w.outputWidth = it.output.outputWidth == -1 ? it.source.sourceWidth : it.output.outputWidth;
    m_w.outputHeight = it.output.outputHeight == -1 ? it.source.sourceHeight : it.output.outputHeight;
    m_w.videoEncoder =
        it.output.videoEncoder == "Smart Fit" ? it.output.videoEncoder : ToUpper(it.output.videoEncoder);
    m_w.audioEncoder =
        it.output.audioEncoder == "Smart Fit" ? it.output.audioEncoder : ToUpper(it.output.audioEncoder);
    m_ext = ToLower(it.output.outputExt);
    m_geomW = it.source.sourceWidth;
    m_geomH = it.source.sourceHeight;
    m_hasPicture = m_w.outputWidth + m_w.outputHeight > 0;

    // What the libraries would pick for this container.
    m_defaultVideoCodec = GuessEncoder(m_ext, 'v');
    m_defaultAudioCodec = GuessEncoder(m_ext, 'a');
}

void Pass::channels() {
    const auto& it = m_item;
    if (it.output.channels < 1) {
        if (sourceChannels() > 2)
            surroundRule();
        else if (sourceChannels() > 0)
            m_channelsText = std::to_string(sourceChannels());
    } else if (it.output.channels <= 2) {
        m_channelsText = std::to_string(it.output.channels);
    } else {
        surroundRule();
    }
}

void Pass::streamShape() {
    const auto& it = m_item;
    if (it.output.volume != -1) add("-vol " + std::to_string(it.output.volume));
    m_sampleRateText =
        std::to_string(it.output.sampleRate > 0 ? it.output.sampleRate : it.source.sourceSampleRate);
    if (m_w.outputWidth > 0 && m_w.outputHeight > 0) {
        m_scaleW = m_w.outputWidth;
        m_scaleH = m_w.outputHeight;
        // Today's landscape frames turn with a portrait clip (a phone held upright), so it comes
        // out upright at the profile's size instead of small between bars.
        if (m_today && m_scaleW > m_scaleH && it.source.sourceHeight > it.source.sourceWidth)
            std::swap(m_scaleW, m_scaleH);
        m_sizeText = SourceSizeText(m_scaleW, m_scaleH);
    }
    if (m_hasPicture) {
        if (it.output.frameRate > 0) {
            m_frameRateText = FormatNumber(it.output.frameRate);
        } else if (it.output.frameRate <= -2) {
            // "Up to N fps": the source's own rate, at most N.
            m_frameRateText = CappedFrameRate(it.source.sourceFrameRate, -it.output.frameRate,
                                              it.source.sourceNominalFrameRate);
        } else {
            const double r = it.source.sourceFrameRate;
            m_frameRateText = (r < 12 || r >= 30) ? "23.976" : FormatNumber(std::trunc(r * 100) / 100);
        }
    }
    // "Blurred fill" and "Bars" say how the picture fills the frame, not its aspect.
    const bool fillChoice =
        it.output.aspectText == profiles::kBlurredFill || it.output.aspectText == profiles::kBars;
    m_aspectText = (!it.output.aspectText.empty() && it.output.aspectText != "Auto" && !fillChoice)
                       ? it.output.aspectText
                       : it.source.sourceAspectText;
}

void Pass::rates() {
    const auto& it = m_item;
    if (m_hasPicture && m_fit) {
        // A size limit decides the rate, capped so that no stretch of the file runs far over.
        add("-b:v " + Kilo(m_fit->videoBitRate) + " -maxrate " + Kilo(m_fit->maxRate) + " -bufsize " +
            Kilo(m_fit->bufSize));
    } else if (m_hasPicture) {
        if (m_panel.vbrChecked) {
            double q = 0;
            if (m_panel.vbrIndex == 0) q = 0.01;
            if (m_panel.vbrIndex == 1) q = 4;
            if (m_panel.vbrIndex == 2) q = 100;
            add("-qscale " + FormatNumber(q) + " ");
        } else if (it.output.videoBitRate > 0) {
            add("-b:v " + Kilo(it.output.videoBitRate));
        } else {
            add("-b:v " + automaticVideoRate());
        }
    }
    const int64_t a = it.output.audioBitRate;
    if (m_fit && m_fit->audioBitRate > 0)
        add("-b:a " + Kilo(m_fit->audioBitRate));
    else if (m_today && a >= 6000 && a <= 510000)
        add("-b:a " + Kilo(a)); // Opus speaks at 16 to 32 kbit/s; AAC and Opus take up to 510
    else
        add(a < 64000 || a > 192000 ? "-b:a 128k" : "-b:a " + Kilo(a));
}

void Pass::codecs(PassResult& result) {
    const auto& it = m_item;
    // Encoder names as the libraries know them; effects.
    if (IsAutoEncoder(m_w.videoEncoder)) m_w.videoEncoder.clear();
    if (IsAutoEncoder(m_w.audioEncoder)) m_w.audioEncoder.clear();
    m_w.videoEncoder = ToLower(m_w.videoEncoder);
    m_w.audioEncoder = ToLower(m_w.audioEncoder);
    if (!m_w.videoEncoder.empty()) m_videoCodec = m_defaultVideoCodec = LibraryEncoder(m_w.videoEncoder);
    m_w.hasEffects = it.effects.anyEffect();

    // Stream copies and the audio codec.
    videoCopyDecision();
    if (!m_w.audioEncoder.empty()) {
        m_audioCodec = m_defaultAudioCodec = LibraryEncoder(m_w.audioEncoder);
    } else if (m_ext == ".mkv") {
        m_audioCodec = m_defaultAudioCodec = "ac3";
    }
    audioCopyDecision();

    // The container's own needs.
    containerRules();
    // A fit that had to make the frame smaller scales to its frame (disc frames stay as they are).
    if (m_fit && m_hasPicture && m_fit->width > 0 && m_discTarget.empty() &&
        (m_fit->width != m_scaleW || m_fit->height != m_scaleH)) {
        m_sizeText = SourceSizeText(m_fit->width, m_fit->height);
        m_scaleW = m_fit->width;
        m_scaleH = m_fit->height;
    }

    // An audio copy keeps the source's channels, rate and level; when this job needs others,
    // the audio must be encoded.
    if (m_audioCodec == "copy") {
        const bool channelsDiffer =
            !m_channelsText.empty() && m_channelsText != std::to_string(sourceChannels());
        const bool rateDiffers =
            !m_sampleRateText.empty() && m_sampleRateText != std::to_string(it.source.sourceSampleRate);
        if (it.output.volume != -1 || channelsDiffer || rateDiffers) result.audioCopyRefused = true;
    }
}

void Pass::streamOptions() {
    if (!m_channelsText.empty()) add("-ac " + m_channelsText);
    if (!m_sampleRateText.empty()) add("-ar " + m_sampleRateText);
    if (!m_frameRateText.empty()) add("-r " + m_frameRateText);
    if (m_audioCodec == "dts") m_audioCodec = "dca";
    if (m_audioCodec == "mp3") m_audioCodec = "libmp3lame";
    if (!m_audioCodec.empty()) add("-c:a " + m_audioCodec);
    // Both are experimental encoders in the libraries.
    if (m_audioCodec == "aac" || m_audioCodec == "dca") add("-astrict experimental");
    if (m_videoCodec == "xvid") m_videoCodec = "libxvid";
    if (m_videoCodec == "x264" || m_videoCodec == "h264" || m_videoCodec == "avc1") m_videoCodec = "libx264";
    if (m_videoCodec == "divx") {
        m_videoCodec.clear();
        add("-c:v mpeg4 -tag:v DIVX -vstrict unofficial");
        if (m_frameRateText.empty()) add("-r 15000/1001");
    }
    if (!m_videoCodec.empty()) add("-c:v " + m_videoCodec);
}

void Pass::colour() {
    // An HDR picture (PQ or HLG) keeps its HDR only on today's HEVC profiles, which write 10 bits;
    // every other target is 8-bit SDR and gets it tone-mapped to BT.709.
    const bool hdrSource =
        m_hasPicture && m_item.source.hasVideo && media::IsHdrTransfer(m_item.source.sourceColorTransfer);
    const bool keepHdr = hdrSource && m_today && m_videoCodec == "libx265";
    const bool toneMap = hdrSource && !keepHdr && m_videoCodec != "copy";
    if (m_today)
        todayOptions(keepHdr);
    else if (toneMap)
        add("-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv");
    if (toneMap) chain(media::kToneMapFilters);
}

bool Pass::cropAndFit() {
    const auto& it = m_item;
    if (it.crop.cropActive) {
        const std::string crop =
            CropFilter(it.crop.cropLeft, it.crop.cropTop, it.crop.cropRight, it.crop.cropBottom,
                       it.source.sourceWidth, it.source.sourceHeight);
        m_cropped = !crop.empty();
        chain(crop);
        m_geomW = it.crop.cropRight - it.crop.cropLeft;
        m_geomH = it.crop.cropBottom - it.crop.cropTop;
        m_forceScale = true;
    }
    if (!m_hasPicture) {
        add("-vn ");
        return false;
    }
    if (m_geomW == m_scaleW && m_geomH == m_scaleH && !m_forceScale && m_ext != ".wmv" && m_ext != ".asf" &&
        m_ext != ".avi")
        return false;
    const std::string dvdAspect = AspectCodeText(it.titleBlock.aspectCode());
    GeometryInput g;
    g.geomW = m_geomW;
    g.geomH = m_geomH;
    g.scaleW = m_scaleW;
    g.scaleH = m_scaleH;
    g.frameAspect = SourceDisplayAspect(dvdAspect, it.source.sourceAspectText, it.source.sourceWidth,
                                        it.source.sourceHeight);
    g.aspect =
        AreaDisplayAspect(g.frameAspect, it.source.sourceWidth, it.source.sourceHeight, m_geomW, m_geomH);
    g.sourceWidth = it.source.sourceWidth;
    g.sourceHeight = it.source.sourceHeight;
    g.fitToFrame = m_fitToFrame;
    g.frameW = m_frameW;
    g.frameH = m_frameH;
    g.wideAllowed = m_discTarget != "vcd";
    const GeometryResult r = FrameGeometry(g);
    // A picture of another shape than the frame fills it over its own blurred picture when
    // the aspect list says so, and by default in a portrait frame of today's page.
    const bool autoFill = it.output.aspectText.empty() || it.output.aspectText == "Auto";
    const bool blur =
        it.output.aspectText == profiles::kBlurredFill || (m_today && autoFill && m_scaleH > m_scaleW);
    if (r.valid && blur && !r.pad.empty() && r.fitScale.empty() && m_videoCodec != "copy") {
        chain(blurredFill(g.aspect));
        m_aspectText = r.aspectText;
        m_sizeText.clear(); // the fill is made at the frame's size
        return true;
    }
    if (!r.valid) return false;
    chain(r.fitScale);
    chain(r.pad);
    m_aspectText = r.aspectText;
    m_sizeText = r.sizeText;
    return !r.pad.empty() || !r.fitScale.empty();
}

void Pass::aspectAndScale(PassResult& result, bool padded) {
    const auto& it = m_item;
    // A DVD title shown at its own size keeps its player aspect, unless bars were added or the
    // picture was fitted into a disc frame: then the flag must describe the new picture.
    const std::string dvdAspect = AspectCodeText(it.titleBlock.aspectCode());
    if (dvdAspect != "Unknown" && !it.crop.cropActive && m_w.outputWidth == it.source.sourceWidth &&
        m_w.outputHeight == it.source.sourceHeight && !padded && m_discTarget.empty()) {
        const auto open = dvdAspect.find('(');
        add("-aspect " + dvdAspect.substr(open + 1, dvdAspect.find(')') - open - 1));
    } else if (m_hasPicture && it.source.hasVideo && PositiveNumber(m_aspectText)) {
        // Only a picture has an aspect; "0" (no video stream told one) is no aspect at all.
        add("-aspect " + m_aspectText);
    }
    const bool ownSize =
        m_sizeText.empty() || m_sizeText == SourceSizeText(it.source.sourceWidth, it.source.sourceHeight);
    if (m_videoCodec == "copy") {
        // The libraries refuse filters on a copied stream: copy only an untouched picture, and
        // leave out a scale to the picture's own size.
        if (m_cropped || padded || !ownSize) result.videoCopyRefused = true;
    } else if (!m_sizeText.empty()) {
        std::string size = m_sizeText;
        size[size.find('x')] = ':';
        chain("scale=" + size);
    }
}

void Pass::fileAndLength(PassResult& result) {
    const auto& it = m_item;
    // A merged output has no length of its own: each of its inputs carries its trimmed length
    // instead (BuildMergedInputOptions).
    result.output.fileName = outputPath();
    result.output.join = m_panel.join;
    // No length at all rather than "-t 0" when nothing tells the length (a stream whose length
    // could not be found): the job then converts to the end.
    if (!m_panel.join && it.trim.trimEnd > it.trim.trimStart)
        add("-t " + FormatNumber(static_cast<double>(it.trim.trimEnd - it.trim.trimStart) / kSecondUs));
}

void Pass::streamMaps() {
    const auto& it = m_item;
    bool subtitleCopy = false;
    if (!m_panel.dvdMode) {
        if (it.choice.subtitleListPos == 1) {
            add("-sn");
        } else if (m_ext == ".mkv") {
            add("-c:s copy");
            subtitleCopy = true;
        }
    }
    if (it.source.hasVideo && it.source.hasAudio) {
        // A source opened as audio only has its video disabled: a map of it would fail the job.
        const bool audioOnlyInput = Contains(BuildInputOptions(it).options, " -vn");
        if (!audioOnlyInput) add("-map 0:v");
        add("-map 0:a:0");
        // Explicit maps select no subtitle: name them, or "-c:s copy" keeps nothing.
        if (subtitleCopy) add("-map 0:s?");
    }
    if (!m_chain.empty()) add("-vf \"" + m_chain + "\"");
}

void Pass::threads(PassResult& result) {
    // Threads and the load they put on the processors.
    const int cpus = m_batch.processorCount;
    if (m_videoCodec == "libx264" && cpus > 1) {
        add("-threads " + std::to_string(cpus));
        result.loadIncrement += cpus;
    }
    if ((m_ext == ".mkv" || m_ext == ".mov" || m_ext == ".m4v") && m_videoCodec != "mpeg4")
        result.loadIncrement += cpus;
}

} // namespace clipmoth::convert::detail
