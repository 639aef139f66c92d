// The rules a build's stages call (containers, disc targets, today's profiles, stream copies,
// automatic rates, the output path) and the small texts they share.
#include "convert/OptionPass.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>

namespace clipmoth::convert::detail {

bool IsAutoEncoder(const std::string& name) {
    return name.empty() || name == "-1" || name == "Smart Fit";
}

// The codec name up to its first "(", without trailing blanks ("h264 (High)" gives "h264").
std::string CodecStem(const std::string& codec) {
    std::string m = codec.substr(0, codec.find('('));
    while (!m.empty() && m.back() == ' ')
        m.pop_back();
    return m;
}

// True for a number text above 0 ("1.77778", "16:9"); "0", "-1" and words are not.
bool PositiveNumber(const std::string& text) {
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && value > 0;
}

// Integer division of a 64-bit rate by 1000, written as the kbit/s text of "-b:v"/"-b:a".
std::string Kilo(int64_t bitsPerSecond) {
    return std::to_string(bitsPerSecond / 1000) + "k";
}

std::string SourceSizeText(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// "aaa." + codec name: the encoder the libraries pick for a file named after the codec.
std::string EncoderForCodecName(const std::string& stem, char kind) {
    if (stem.empty()) return {};
    return GuessEncoder("aaa." + stem, kind);
}

// The DVD norm when the Norm list says "Auto": the source decides. 25 or 50 frames per second,
// or a 576-line DVD title, is PAL; anything else NTSC.
bool SourceIsPal(const sources::TDVDItem& item, bool dvdMode) {
    const double r = item.source.sourceFrameRate;
    if (std::fabs(r - 25.0) < 0.01 || std::fabs(r - 50.0) < 0.01) return true;
    return dvdMode && item.source.sourceHeight == 576;
}

// The library encoder of a catalogue encoder name of today's page: "hevc" is libx265, "vp9"
// libvpx-vp9, "opus" libopus, "av1" the first AV1 encoder the libraries have (SVT-AV1 first,
// the fastest). Other names are returned as they are.
std::string LibraryEncoder(const std::string& name) {
    if (name == "hevc" || name == "h265" || name == "x265") return "libx265";
    if (name == "vp9") return "libvpx-vp9";
    if (name == "opus") return "libopus";
    if (name == "av1") return AvailableAv1Encoder();
    return name;
}

bool IsAv1Encoder(const std::string& codec) {
    return codec == "libsvtav1" || codec == "libaom-av1" || codec == "librav1e";
}

// The frame-rate text that keeps a source's rate up to a most. A rate within 0.5 % of a common
// one is taken as that one (29.97 is 30000/1001). A variable rate, whose average lies between
// common ones, takes the stream's nominal rate (the one every picture's time falls on: 60 for a
// phone that drops from 60 to 20 fps in the dark) when that is a common rate at or above the
// average, else the next common rate above the average; so no picture is dropped. A rate over
// the most is divided by the smallest whole number that brings it under (60 to 30, 50 to 25), so
// pictures are dropped evenly.
std::string CappedFrameRate(double source, double most, double nominal) {
    struct Rate {
        int num, den;
        double value() const { return static_cast<double>(num) / den; }
    };
    static const Rate common[] = {{24000, 1001},  {24, 1},  {25, 1},       {30000, 1001}, {30, 1},
                                  {48, 1},        {50, 1},  {60000, 1001}, {60, 1},       {100, 1},
                                  {120000, 1001}, {120, 1}, {240, 1}};
    auto text = [](Rate r) {
        return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
    };
    // The nearest common rate, when it is that close: 30 is 30, 29.97 is 30000/1001.
    auto nearestCommon = [&](double rate, Rate& out) {
        bool found = false;
        double best = 0;
        for (const Rate& c : common) {
            const double off = std::fabs(rate - c.value());
            if (off <= c.value() * 0.005 && (!found || off < best)) {
                out = c;
                best = off;
                found = true;
            }
        }
        return found;
    };
    Rate r{30, 1};
    if (source > 0 && !nearestCommon(source, r) &&
        !(nominal >= source * 0.995 && nearestCommon(nominal, r))) {
        r = common[std::size(common) - 1];
        for (const Rate& c : common)
            if (c.value() > source) {
                r = c;
                break;
            }
    }
    for (int n = 1; n <= 16; ++n) {
        const double v = r.value() / n;
        if (v <= most + 1e-9) {
            if (n == 1) return text(r);
            if (r.num % n == 0) return text({r.num / n, r.den});
            return text({r.num, r.den * n});
        }
    }
    return FormatNumber(most);
}

void Pass::surroundRule() {
    std::string enc = IsAutoEncoder(m_w.audioEncoder) ? m_defaultAudioCodec : m_w.audioEncoder;
    enc = ToLower(enc);
    if (Contains(enc, "ac3")) enc = "ac3";
    if (Contains(enc, "aac")) enc = "aac";
    m_channelsText = (enc == "ac3" || enc == "aac") ? "6" : "2";
}

std::string Pass::automaticVideoRate() const {
    const int64_t s = m_item.source.sourceVideoBitRate;
    const std::string& enc = m_w.videoEncoder; // upper case here
    const bool autoEnc = IsAutoEncoder(enc);
    const bool h264Enc = enc == "H264" || enc == "AVC1";
    const bool mp4Family = m_ext == ".mp4" || m_ext == ".m4v" || m_ext == ".mov";

    double factor = 1;
    if (m_panel.dvdMode) {
        if (h264Enc) return "3000k";
        factor = 0.8;
    } else if (Contains(m_item.source.sourceVideoCodec, "h264") ||
               Contains(m_item.source.sourceVideoCodec, "avc")) {
        const bool plainContainer = m_ext == ".mpg" || m_ext == ".asf" || m_ext == ".wmv" || m_ext == ".avi";
        if ((autoEnc || h264Enc) && !plainContainer)
            factor = 1;
        else if (m_ext == ".avi" && enc == "H264")
            factor = 1;
        else
            factor = 2;
    } else {
        const std::string kind = ToLower(m_item.source.sourceKind);
        const bool real = kind == "rmvb" || kind == "rm";
        const bool matches = h264Enc || m_ext == ".mkv" || (mp4Family && autoEnc);
        if (real)
            factor = matches ? 2 : 4;
        else
            factor = matches ? 0.5 : 1;
    }
    if (factor == 1) return Kilo(s);
    return Kilo(static_cast<int64_t>(std::nearbyint(static_cast<double>(s) * factor)));
}

void Pass::videoCopyDecision() {
    const auto& it = m_item;
    if (!m_allowVideoCopy || m_w.hasEffects) return;
    const bool sameRate =
        it.output.videoBitRate == -1 || it.output.videoBitRate == it.source.sourceVideoBitRate;
    const bool sameFps = it.output.frameRate < 0 || it.output.frameRate == it.source.sourceFrameRate;
    const bool sameSize =
        m_w.outputWidth == it.source.sourceWidth && m_w.outputHeight == it.source.sourceHeight;
    if (!sameRate || !sameFps || !sameSize) return;
    // An empty default (a failed look-up) matches nothing.
    const std::string m = CodecStem(it.source.sourceVideoCodec);
    if (!m_defaultVideoCodec.empty() &&
        (m == m_defaultVideoCodec || EncoderForCodecName(m, 'v') == m_defaultVideoCodec))
        m_videoCodec = "copy";
    if ("." + ToLower(it.source.sourceKind) == m_ext && m_w.videoEncoder.empty()) m_videoCodec = "copy";
}

void Pass::audioCopyDecision() {
    const auto& it = m_item;
    if (!m_allowAudioCopy) return;
    const bool sameRate =
        it.output.audioBitRate == -1 || it.output.audioBitRate == it.source.sourceAudioBitRate;
    const bool sameChannels = it.output.channels == -1 || it.output.channels == sourceChannels();
    const bool sameSampleRate =
        it.output.sampleRate == -1 || it.output.sampleRate == it.source.sourceSampleRate;
    if (!sameRate || !sameChannels || !sameSampleRate) return;
    const std::string m = CodecStem(it.source.sourceAudioCodec);
    if (m == "ac3" && m_audioCodec.empty() && m_ext == ".mp4") m_defaultAudioCodec = "ac3";
    if (!m_defaultAudioCodec.empty() &&
        (m == m_defaultAudioCodec || EncoderForCodecName(m, 'a') == m_defaultAudioCodec))
        m_audioCodec = "copy";
    if ("." + ToLower(it.source.sourceKind) == m_ext && m_w.videoEncoder.empty()) m_audioCodec = "copy";
}

void Pass::discTarget(const std::string& target) {
    m_frameRateText.clear();
    m_fitToFrame = true;
    m_forceScale = true;
    // The DVD muxer takes AC-3 (or MPEG/PCM audio), never AAC.
    if (target == "dvd" && m_audioCodec == "mp2") m_audioCodec = "ac3";

    int norm = m_panel.normIndex;
    if (norm != 1 && norm != 2) norm = SourceIsPal(m_item, m_panel.dvdMode) ? 1 : 2;
    const bool pal = norm == 1;
    if (target == "vcd") {
        m_frameW = 352;
        m_frameH = pal ? 288 : 240;
    } else if (target == "svcd") {
        m_frameW = 480;
        m_frameH = pal ? 576 : 480;
    } else {
        m_frameW = 720;
        m_frameH = pal ? 576 : 480;
    }
    // Every disc job, a .vob too, is written at the frame's size: the target forces it anyway.
    m_scaleW = m_frameW;
    m_scaleH = m_frameH;
    m_discTarget = target;
    add("-target " + std::string(pal ? "pal-" : "ntsc-") + target);
}

// What today's profiles add after the codecs: encoder speed settings that keep a 1080p clip
// near its own length on a small machine, pictures every phone decodes (8-bit 4:2:0, HEVC tagged
// hvc1 as Apple's players want it), the MP4 index at the front so a file plays while it
// downloads, and BT.709 colour tags on SDR pictures.
void Pass::todayOptions(bool keepHdr) {
    const std::string& v = m_videoCodec;
    const char* pixels = keepHdr ? "yuv420p10le" : "yuv420p";
    if (v == "libx264") {
        add(std::string("-preset veryfast -profile:v high -pix_fmt ") + pixels);
    } else if (v == "libx265") {
        add(std::string("-preset superfast -tag:v hvc1 -x265-params log-level=error -pix_fmt ") + pixels);
    } else if (v == "libsvtav1") {
        add(std::string("-preset 10 -pix_fmt ") + pixels);
    } else if (v == "libaom-av1") {
        add(std::string("-usage realtime -cpu-used 8 -row-mt 1 -pix_fmt ") + pixels);
    } else if (v == "librav1e") {
        add(std::string("-speed 10 -pix_fmt ") + pixels);
    } else if (v == "libvpx-vp9") {
        add(std::string("-deadline realtime -cpu-used 8 -row-mt 1 -pix_fmt ") + pixels);
    }
    const bool picture = m_w.outputWidth + m_w.outputHeight > 0 && v != "copy";
    if (picture && !keepHdr) add("-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv");
    if (!picture && m_audioCodec == "libopus") add("-application voip");
    if (m_ext == ".mp4") add("-movflags +faststart");
}

// A picture of display aspect `aspect` fitted whole into the output frame over a copy of itself
// that fills the frame, enlarged, blurred and darkened a little. The copy is blurred at an eighth
// of the frame's size, which costs little and looks the same.
std::string Pass::blurredFill(double aspect) const {
    const int w = m_scaleW, h = m_scaleH;
    auto even = [](double v) { return std::max(2, static_cast<int>(std::lround(v / 2)) * 2); };
    int fw = w, fh = h;
    if (aspect > static_cast<double>(w) / h)
        fh = std::min(h, even(w / aspect));
    else
        fw = std::min(w, even(h * aspect));
    const int sw = std::max(16, w / 8 / 2 * 2), sh = std::max(16, h / 8 / 2 * 2);
    const std::string W = std::to_string(w), H = std::to_string(h);
    return "split=2[fill_front][fill_back];[fill_back]scale=" + std::to_string(sw) + ":" +
           std::to_string(sh) + ":force_original_aspect_ratio=increase,crop=" + std::to_string(sw) + ":" +
           std::to_string(sh) + ",boxblur=4:2,eq=brightness=-0.06,scale=" + W + ":" + H +
           ",setsar=1[fill_blur];[fill_front]scale=" + std::to_string(fw) + ":" + std::to_string(fh) +
           ",setsar=1[fill_pic];[fill_blur][fill_pic]overlay=" + std::to_string((w - fw) / 2) + ":" +
           std::to_string((h - fh) / 2);
}

void Pass::containerRules() {
    const std::string aac = ChooseAacEncoder();
    auto unlessCopy = [](std::string& codec, const std::string& value) {
        if (codec != "copy") codec = value;
    };
    const std::string& e = m_ext;
    if (e == ".flv" || e == ".swf") {
        if (m_sampleRateText != "11025" && m_sampleRateText != "22050" && m_sampleRateText != "44100")
            m_sampleRateText = "44100";
    } else if (e == ".ogg") {
        unlessCopy(m_audioCodec, "libvorbis");
        unlessCopy(m_videoCodec, "libtheora");
    } else if (e == ".psp") {
        add("-f psp");
        unlessCopy(m_videoCodec, "mpeg4");
        unlessCopy(m_audioCodec, aac);
        m_sizeText = "320x240";
        m_scaleW = 320;
        m_scaleH = 240;
        m_forceScale = true;
        m_sampleRateText = "24000";
        m_frameRateText = "15000/1001";
        m_ext = "_psp.mp4";
    } else if (e == ".ipod") {
        unlessCopy(m_videoCodec, "mpeg4");
        unlessCopy(m_audioCodec, aac);
        m_sizeText = "320x240";
        m_scaleW = 320;
        m_scaleH = 240;
        m_forceScale = true;
        if (m_frameRateText.empty()) m_frameRateText = "15000/1001";
        m_ext = "_ipod.mp4";
    } else if (e == ".mp4") {
        // Opus in MP4 is what today's AV1 profiles ask for; every other audio becomes AAC.
        if (m_audioCodec != "libopus") unlessCopy(m_audioCodec, aac);
        if (m_videoCodec.empty()) m_videoCodec = "libx264";
    } else if (e == ".m4v") {
        unlessCopy(m_audioCodec, aac);
    } else if (e == ".mov") {
        if (m_panel.audioEncoderIndex == 0) unlessCopy(m_audioCodec, aac);
    } else if (e == ".rm10") {
        unlessCopy(m_videoCodec, "rv10");
        m_ext = "_rv10.rm";
    } else if (e == ".rm") {
        unlessCopy(m_videoCodec, "rv20");
        m_ext = "_rv20.rm";
    } else if (e == ".webm") {
        add("-f webm");
        // WebM also carries VP9 or AV1 with Opus, as today's profiles choose.
        if (m_videoCodec != "libvpx-vp9" && !IsAv1Encoder(m_videoCodec)) unlessCopy(m_videoCodec, "libvpx");
        if (m_audioCodec != "libopus") unlessCopy(m_audioCodec, "libvorbis");
    } else if (e == ".wmv") {
        unlessCopy(m_videoCodec, "wmv2");
        unlessCopy(m_audioCodec, "wmav2");
    } else if (e == ".mkv") {
        unlessCopy(m_videoCodec, "libx264");
    } else if (e == ".wma") {
        add("-vn");
        unlessCopy(m_audioCodec, "wmav2");
    } else if (e == ".3gp" || e == ".3g2") {
        m_channelsText = "1";
        m_sampleRateText = "8000";
        // A second audio rate after the general one: the last occurrence wins.
        add("-b:a 12.2k");
    } else if (e == ".dv") {
        // DV carries fixed rates: 25 fps in a 576-line frame, 30000/1001 in a 480-line one; the
        // encoder refuses any other, so a 29.97 fps source into a PAL frame must be told 25.
        // Other frames keep the source's own rate.
        if (m_scaleH == 576)
            m_frameRateText = "25";
        else if (m_scaleH == 480)
            m_frameRateText = "30000/1001";
        else
            m_frameRateText.clear();
    } else if (e == ".vcd" || e == ".svcd" || e == ".dvd") {
        discTarget(e.substr(1));
    } else if (e == ".vob") {
        // The same audio mend as ".dvd": the DVD muxer wants AC-3.
        discTarget("dvd");
    }
}

std::string Pass::outputPath() const {
    std::string folder = m_panel.outputFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string base = m_item.output.outputName;
    // Only "/" separates folders here; a backslash is part of a name.
    const auto slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos) base = base.substr(0, dot);

    auto taken = [this](const std::string& path) {
        std::error_code ec;
        return m_batch.takenPaths.count(path) > 0 || std::filesystem::exists(path, ec);
    };
    std::string path = folder + base + m_ext;
    for (int n = 1; taken(path); ++n)
        path = folder + base + "_(new_" + std::to_string(n) + ")" + m_ext;
    return path;
}

} // namespace clipmoth::convert::detail
