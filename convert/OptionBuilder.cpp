#include "convert/OptionBuilder.h"

#include "common/TextFormat.h"
#include "convert/Geometry.h"
#include "media/Libraries.h"
#include "media/Prober.h"
#include "media/ToneMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <vector>

namespace clipmoth::convert {

namespace {

constexpr double kSecondUs = 1000000.0;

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

// The extension of a source name as the input options see it: after the last point, unless a
// folder separator or a drive colon follows that point.
std::string SourceExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string tail = name.substr(dot + 1);
    if (tail.find_first_of("\\/:") != std::string::npos) return {};
    return ToLower(tail);
}

// The DVD norm when the Norm list says "Auto": the source decides. 25 or 50 frames per second,
// or a 576-line DVD title, is PAL; anything else NTSC.
bool SourceIsPal(const sources::TDVDItem& item, bool dvdMode) {
    const double r = item.sourceFrameRate;
    if (std::fabs(r - 25.0) < 0.01 || std::fabs(r - 50.0) < 0.01) return true;
    return dvdMode && item.sourceHeight == 576;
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

// The fields a build writes back into the item; a build works on these and commits them once.
struct Written {
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    std::string audioEncoder;
    std::string videoEncoder;
    bool hasEffects = false;
};

struct PassResult {
    media::OutputOptions output;
    Written written;
    int loadIncrement = 0;
    std::string chain; // the picture chain (crop, bars, scale), empty when none
    // The copy decisions turned out wrong for this job: build again without them.
    bool videoCopyRefused = false;
    bool audioCopyRefused = false;
};

class Pass {
public:
    // profile: the item's profile, for the rules of today's page; null when unknown.
    Pass(const sources::TDVDItem& item, const PanelChoices& panel, const BatchContext& batch,
         bool allowVideoCopy, bool allowAudioCopy, const FitPlan* fit = nullptr,
         const profiles::TFormat* profile = nullptr)
        : m_item(item), m_panel(panel), m_batch(batch), m_allowVideoCopy(allowVideoCopy),
          m_allowAudioCopy(allowAudioCopy), m_fit(fit), m_today(profile && profile->Extra == "today") {}

    PassResult run();

private:
    void add(const std::string& option) { m_options += " " + option; }
    void chain(const std::string& filter) {
        if (filter.empty()) return;
        if (!m_chain.empty()) m_chain += ",";
        m_chain += filter;
    }
    void surroundRule();
    // The channels the source gives. A DVD title's sound comes mixed to its locator's channel
    // count (the chosen track's, or the one asked for), whatever the probe of its first track saw.
    int sourceChannels() const {
        const int dvd = m_item.audioChannels;
        return m_panel.dvdMode && (dvd == 1 || dvd == 2) ? dvd : m_item.sourceChannels;
    }
    std::string automaticVideoRate() const;
    void videoCopyDecision();
    void audioCopyDecision();
    void containerRules();
    void discTarget(const std::string& target);
    void todayOptions(bool keepHdr);
    std::string blurredFill(double aspect) const;
    std::string outputPath() const;

    const sources::TDVDItem& m_item;
    const PanelChoices& m_panel;
    const BatchContext& m_batch;
    const bool m_allowVideoCopy;
    const bool m_allowAudioCopy;
    const FitPlan* m_fit; // the job's fit to a size limit; null without one
    const bool m_today; // a profile of today's page: its own rates, presets, tags and fills

    Written m_w;
    std::string m_options;
    std::string m_chain;
    std::string m_ext;
    std::string m_videoCodec, m_audioCodec, m_defaultVideoCodec, m_defaultAudioCodec;
    std::string m_channelsText, m_sampleRateText, m_frameRateText, m_sizeText, m_aspectText;
    int m_scaleW = 0, m_scaleH = 0, m_frameW = 0, m_frameH = 0, m_geomW = 0, m_geomH = 0;
    bool m_forceScale = false, m_fitToFrame = false;
    std::string m_discTarget; // "vcd", "svcd" or "dvd" for disc targets
};

void Pass::surroundRule() {
    std::string enc = IsAutoEncoder(m_w.audioEncoder) ? m_defaultAudioCodec : m_w.audioEncoder;
    enc = ToLower(enc);
    if (Contains(enc, "ac3")) enc = "ac3";
    if (Contains(enc, "aac")) enc = "aac";
    m_channelsText = (enc == "ac3" || enc == "aac") ? "6" : "2";
}

std::string Pass::automaticVideoRate() const {
    const int64_t s = m_item.sourceVideoBitRate;
    const std::string& enc = m_w.videoEncoder; // upper case here
    const bool autoEnc = IsAutoEncoder(enc);
    const bool h264Enc = enc == "H264" || enc == "AVC1";
    const bool mp4Family = m_ext == ".mp4" || m_ext == ".m4v" || m_ext == ".mov";

    double factor = 1;
    if (m_panel.dvdMode) {
        if (h264Enc) return "3000k";
        factor = 0.8;
    } else if (Contains(m_item.sourceVideoCodec, "h264") || Contains(m_item.sourceVideoCodec, "avc")) {
        const bool plainContainer = m_ext == ".mpg" || m_ext == ".asf" || m_ext == ".wmv" || m_ext == ".avi";
        if ((autoEnc || h264Enc) && !plainContainer)
            factor = 1;
        else if (m_ext == ".avi" && enc == "H264")
            factor = 1;
        else
            factor = 2;
    } else {
        const std::string kind = ToLower(m_item.sourceKind);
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
    const bool sameRate = it.videoBitRate == -1 || it.videoBitRate == it.sourceVideoBitRate;
    const bool sameFps = it.frameRate < 0 || it.frameRate == it.sourceFrameRate;
    const bool sameSize = m_w.outputWidth == it.sourceWidth && m_w.outputHeight == it.sourceHeight;
    if (!sameRate || !sameFps || !sameSize) return;
    // An empty default (a failed look-up) matches nothing.
    const std::string m = CodecStem(it.sourceVideoCodec);
    if (!m_defaultVideoCodec.empty() &&
        (m == m_defaultVideoCodec || EncoderForCodecName(m, 'v') == m_defaultVideoCodec))
        m_videoCodec = "copy";
    if ("." + ToLower(it.sourceKind) == m_ext && m_w.videoEncoder.empty()) m_videoCodec = "copy";
}

void Pass::audioCopyDecision() {
    const auto& it = m_item;
    if (!m_allowAudioCopy) return;
    const bool sameRate = it.audioBitRate == -1 || it.audioBitRate == it.sourceAudioBitRate;
    const bool sameChannels = it.channels == -1 || it.channels == sourceChannels();
    const bool sameSampleRate = it.sampleRate == -1 || it.sampleRate == it.sourceSampleRate;
    if (!sameRate || !sameChannels || !sameSampleRate) return;
    const std::string m = CodecStem(it.sourceAudioCodec);
    if (m == "ac3" && m_audioCodec.empty() && m_ext == ".mp4") m_defaultAudioCodec = "ac3";
    if (!m_defaultAudioCodec.empty() &&
        (m == m_defaultAudioCodec || EncoderForCodecName(m, 'a') == m_defaultAudioCodec))
        m_audioCodec = "copy";
    if ("." + ToLower(it.sourceKind) == m_ext && m_w.videoEncoder.empty()) m_audioCodec = "copy";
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
    std::string base = m_item.outputName;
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

PassResult Pass::run() {
    const auto& it = m_item;
    PassResult result;

    // Concrete sizes, upper-case encoder names, the extension.
    m_w.outputWidth = it.outputWidth == -1 ? it.sourceWidth : it.outputWidth;
    m_w.outputHeight = it.outputHeight == -1 ? it.sourceHeight : it.outputHeight;
    m_w.videoEncoder = it.videoEncoder == "Smart Fit" ? it.videoEncoder : ToUpper(it.videoEncoder);
    m_w.audioEncoder = it.audioEncoder == "Smart Fit" ? it.audioEncoder : ToUpper(it.audioEncoder);
    m_ext = ToLower(it.outputExt);
    m_geomW = it.sourceWidth;
    m_geomH = it.sourceHeight;
    const bool hasPicture = m_w.outputWidth + m_w.outputHeight > 0;

    // What the libraries would pick for this container.
    m_defaultVideoCodec = GuessEncoder(m_ext, 'v');
    m_defaultAudioCodec = GuessEncoder(m_ext, 'a');

    // Channels.
    if (it.channels < 1) {
        if (sourceChannels() > 2)
            surroundRule();
        else if (sourceChannels() > 0)
            m_channelsText = std::to_string(sourceChannels());
    } else if (it.channels <= 2) {
        m_channelsText = std::to_string(it.channels);
    } else {
        surroundRule();
    }

    // Volume, sample rate, size, frame rate, aspect.
    if (it.volume != -1) add("-vol " + std::to_string(it.volume));
    m_sampleRateText = std::to_string(it.sampleRate > 0 ? it.sampleRate : it.sourceSampleRate);
    if (m_w.outputWidth > 0 && m_w.outputHeight > 0) {
        m_scaleW = m_w.outputWidth;
        m_scaleH = m_w.outputHeight;
        // Today's landscape frames turn with a portrait clip (a phone held upright), so it comes
        // out upright at the profile's size instead of small between bars.
        if (m_today && m_scaleW > m_scaleH && it.sourceHeight > it.sourceWidth) std::swap(m_scaleW, m_scaleH);
        m_sizeText = SourceSizeText(m_scaleW, m_scaleH);
    }
    if (hasPicture) {
        if (it.frameRate > 0) {
            m_frameRateText = FormatNumber(it.frameRate);
        } else if (it.frameRate <= -2) {
            // "Up to N fps": the source's own rate, at most N.
            m_frameRateText = CappedFrameRate(it.sourceFrameRate, -it.frameRate, it.sourceNominalFrameRate);
        } else {
            const double r = it.sourceFrameRate;
            m_frameRateText = (r < 12 || r >= 30) ? "23.976" : FormatNumber(std::trunc(r * 100) / 100);
        }
    }
    // "Blurred fill" and "Bars" say how the picture fills the frame, not its aspect.
    const bool fillChoice = it.aspectText == profiles::kBlurredFill || it.aspectText == profiles::kBars;
    m_aspectText = (!it.aspectText.empty() && it.aspectText != "Auto" && !fillChoice) ? it.aspectText
                                                                                      : it.sourceAspectText;

    // Rates.
    if (hasPicture && m_fit) {
        // A size limit decides the rate, capped so that no stretch of the file runs far over.
        add("-b:v " + Kilo(m_fit->videoBitRate) + " -maxrate " + Kilo(m_fit->maxRate) + " -bufsize " +
            Kilo(m_fit->bufSize));
    } else if (hasPicture) {
        if (m_panel.vbrChecked) {
            double q = 0;
            if (m_panel.vbrIndex == 0) q = 0.01;
            if (m_panel.vbrIndex == 1) q = 4;
            if (m_panel.vbrIndex == 2) q = 100;
            add("-qscale " + FormatNumber(q) + " ");
        } else if (it.videoBitRate > 0) {
            add("-b:v " + Kilo(it.videoBitRate));
        } else {
            add("-b:v " + automaticVideoRate());
        }
    }
    const int64_t a = it.audioBitRate;
    if (m_fit && m_fit->audioBitRate > 0)
        add("-b:a " + Kilo(m_fit->audioBitRate));
    else if (m_today && a >= 6000 && a <= 510000)
        add("-b:a " + Kilo(a)); // Opus speaks at 16 to 32 kbit/s; AAC and Opus take up to 510
    else
        add(a < 64000 || a > 192000 ? "-b:a 128k" : "-b:a " + Kilo(a));

    // Encoder names as the libraries know them; effects.
    if (IsAutoEncoder(m_w.videoEncoder)) m_w.videoEncoder.clear();
    if (IsAutoEncoder(m_w.audioEncoder)) m_w.audioEncoder.clear();
    m_w.videoEncoder = ToLower(m_w.videoEncoder);
    m_w.audioEncoder = ToLower(m_w.audioEncoder);
    if (!m_w.videoEncoder.empty()) m_videoCodec = m_defaultVideoCodec = LibraryEncoder(m_w.videoEncoder);
    m_w.hasEffects = it.anyEffect();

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
    if (m_fit && hasPicture && m_fit->width > 0 && m_discTarget.empty() &&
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
            !m_sampleRateText.empty() && m_sampleRateText != std::to_string(it.sourceSampleRate);
        if (it.volume != -1 || channelsDiffer || rateDiffers) result.audioCopyRefused = true;
    }

    // Stream parameters and codecs.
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

    // An HDR picture (PQ or HLG) keeps its HDR only on today's HEVC profiles, which write 10 bits;
    // every other target is 8-bit SDR and gets it tone-mapped to BT.709.
    const bool hdrSource = hasPicture && it.hasVideo && media::IsHdrTransfer(it.sourceColorTransfer);
    const bool keepHdr = hdrSource && m_today && m_videoCodec == "libx265";
    const bool toneMap = hdrSource && !keepHdr && m_videoCodec != "copy";
    if (m_today)
        todayOptions(keepHdr);
    else if (toneMap)
        add("-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv");
    if (toneMap) chain(media::kToneMapFilters);

    // Disc targets are written as MPEG program streams named after the norm.
    if (!m_discTarget.empty() && m_ext != ".vob")
        m_ext = "_" + ToLower(m_panel.normText) + "_" + m_ext.substr(1) + ".mpg";

    // The picture: crop, bars, aspect, scale.
    bool cropped = false;
    if (it.cropActive) {
        const std::string crop =
            CropFilter(it.cropLeft, it.cropTop, it.cropRight, it.cropBottom, it.sourceWidth, it.sourceHeight);
        cropped = !crop.empty();
        chain(crop);
        m_geomW = it.cropRight - it.cropLeft;
        m_geomH = it.cropBottom - it.cropTop;
        m_forceScale = true;
    }
    bool padded = false;
    if (!hasPicture) {
        add("-vn ");
    } else if (m_geomW != m_scaleW || m_geomH != m_scaleH || m_forceScale || m_ext == ".wmv" ||
               m_ext == ".asf" || m_ext == ".avi") {
        const std::string dvdAspect = AspectCodeText(it.titleBlock.aspectCode());
        GeometryInput g;
        g.geomW = m_geomW;
        g.geomH = m_geomH;
        g.scaleW = m_scaleW;
        g.scaleH = m_scaleH;
        g.frameAspect = SourceDisplayAspect(dvdAspect, it.sourceAspectText, it.sourceWidth, it.sourceHeight);
        g.aspect = AreaDisplayAspect(g.frameAspect, it.sourceWidth, it.sourceHeight, m_geomW, m_geomH);
        g.sourceWidth = it.sourceWidth;
        g.sourceHeight = it.sourceHeight;
        g.fitToFrame = m_fitToFrame;
        g.frameW = m_frameW;
        g.frameH = m_frameH;
        g.wideAllowed = m_discTarget != "vcd";
        const GeometryResult r = FrameGeometry(g);
        // A picture of another shape than the frame fills it over its own blurred picture when
        // the aspect list says so, and by default in a portrait frame of today's page.
        const bool autoFill = it.aspectText.empty() || it.aspectText == "Auto";
        const bool blur =
            it.aspectText == profiles::kBlurredFill || (m_today && autoFill && m_scaleH > m_scaleW);
        if (r.valid && blur && !r.pad.empty() && r.fitScale.empty() && m_videoCodec != "copy") {
            chain(blurredFill(g.aspect));
            padded = true;
            m_aspectText = r.aspectText;
            m_sizeText.clear(); // the fill is made at the frame's size
        } else if (r.valid) {
            chain(r.fitScale);
            chain(r.pad);
            padded = !r.pad.empty() || !r.fitScale.empty();
            m_aspectText = r.aspectText;
            m_sizeText = r.sizeText;
        }
    }
    // A DVD title shown at its own size keeps its player aspect, unless bars were added or the
    // picture was fitted into a disc frame: then the flag must describe the new picture.
    const std::string dvdAspect = AspectCodeText(it.titleBlock.aspectCode());
    if (dvdAspect != "Unknown" && !it.cropActive && m_w.outputWidth == it.sourceWidth &&
        m_w.outputHeight == it.sourceHeight && !padded && m_discTarget.empty()) {
        const auto open = dvdAspect.find('(');
        add("-aspect " + dvdAspect.substr(open + 1, dvdAspect.find(')') - open - 1));
    } else if (hasPicture && it.hasVideo && PositiveNumber(m_aspectText)) {
        // Only a picture has an aspect; "0" (no video stream told one) is no aspect at all.
        add("-aspect " + m_aspectText);
    }
    const bool ownSize = m_sizeText.empty() || m_sizeText == SourceSizeText(it.sourceWidth, it.sourceHeight);
    if (m_videoCodec == "copy") {
        // The libraries refuse filters on a copied stream: copy only an untouched picture, and
        // leave out a scale to the picture's own size.
        if (cropped || padded || !ownSize) result.videoCopyRefused = true;
    } else if (!m_sizeText.empty()) {
        std::string size = m_sizeText;
        size[size.find('x')] = ':';
        chain("scale=" + size);
    }

    // The file, merge, length. A merged output has no length of its own: each of its
    // inputs carries its trimmed length instead (BuildMergedInputOptions).
    result.output.fileName = outputPath();
    result.output.join = m_panel.join;
    // No length at all rather than "-t 0" when nothing tells the length (a stream whose length
    // could not be found): the job then converts to the end.
    if (!m_panel.join && it.trimEnd > it.trimStart)
        add("-t " + FormatNumber(static_cast<double>(it.trimEnd - it.trimStart) / kSecondUs));

    // Subtitles, stream maps, filters.
    bool subtitleCopy = false;
    if (!m_panel.dvdMode) {
        if (it.subtitleListPos == 1) {
            add("-sn");
        } else if (m_ext == ".mkv") {
            add("-c:s copy");
            subtitleCopy = true;
        }
    }
    if (it.hasVideo && it.hasAudio) {
        // A source opened as audio only has its video disabled: a map of it would fail the job.
        const bool audioOnlyInput = Contains(BuildInputOptions(it).options, " -vn");
        if (!audioOnlyInput) add("-map 0:v");
        add("-map 0:a:0");
        // Explicit maps select no subtitle: name them, or "-c:s copy" keeps nothing.
        if (subtitleCopy) add("-map 0:s?");
    }
    if (!m_chain.empty()) add("-vf \"" + m_chain + "\"");

    // Threads and the load they put on the processors.
    const int cpus = m_batch.processorCount;
    if (m_videoCodec == "libx264" && cpus > 1) {
        add("-threads " + std::to_string(cpus));
        result.loadIncrement += cpus;
    }
    if ((m_ext == ".mkv" || m_ext == ".mov" || m_ext == ".m4v") && m_videoCodec != "mpeg4")
        result.loadIncrement += cpus;

    // Where the effects are drawn: on the source picture, after its crop, as the edit dialog
    // draws its after picture (the transcoder hands the input hook the part its crop keeps).
    // Drawn on the scaled output picture instead, block sizes and radii would change with the
    // scale, tone curves would meet the scaler's edges in another order, and the bars would get
    // the effects too: the file would not be what the dialog showed.
    if (m_w.hasEffects && hasPicture) result.output.videoInputHook = true;

    result.output.options = m_options;
    result.chain = m_chain;
    result.written = m_w;
    return result;
}

} // namespace

PanelChoices PanelChoicesOf(const profiles::PanelModel& panel, const std::string& outputFolder, bool join,
                            bool dvdMode) {
    PanelChoices c;
    c.vbrChecked = panel.VBR_CHECK;
    c.vbrIndex = panel.Vbr_value.index;
    c.normIndex = panel.Norm.index;
    c.normText = panel.Norm.text();
    c.audioEncoderIndex = panel.Audio_Encoder.index;
    c.outputFolder = outputFolder;
    c.join = join;
    c.dvdMode = dvdMode;
    return c;
}

media::InputOptions BuildInputOptions(const sources::TDVDItem& item) {
    media::InputOptions in;
    in.fileName = item.sourceName;
    const std::string ext = SourceExtension(item.sourceName);
    if (!ext.empty() && Contains("aac ac3 mp2 mp3 wav wma mka au aiff flac", ext)) in.options += " -vn";
    in.options += " -ss " + FormatNumber(static_cast<double>(item.trimStart) / kSecondUs);
    return in;
}

media::InputOptions BuildMergedInputOptions(const sources::TDVDItem& item) {
    media::InputOptions in = BuildInputOptions(item);
    if (item.trimEnd > item.trimStart)
        in.options += " -t " + FormatNumber(static_cast<double>(item.trimEnd - item.trimStart) / kSecondUs);
    return in;
}

media::InputOptions BuildMergedInputOptions(const sources::TDVDItem& item, const PanelChoices& panel,
                                            const FitPlan* fit) {
    media::InputOptions in = BuildMergedInputOptions(item);
    if (!item.hasVideo || BuildInputOptions(item).options.find(" -vn") != std::string::npos) return in;
    // The item's own crop, bars and scale into the common frame, as its own job would have them.
    BatchContext scratch;
    PanelChoices own = panel;
    own.join = true;
    const PassResult r = Pass(item, own, scratch, false, false, fit).run();
    in.options += " -vf \"" + (r.chain.empty() ? std::string("null") : r.chain) + "\"";
    return in;
}

int64_t JobLengthUs(const sources::TDVDItem& item) {
    if (item.trimEnd - item.trimStart > 0) return item.trimEnd - item.trimStart;
    if (item.durationUs - item.trimStart > 0) return item.durationUs - item.trimStart;
    return std::max<int64_t>(item.durationUs, 0);
}

namespace {

// What the fit arithmetic needs of a job: its frame, frame rate and audio rate as the builder
// would write them, its container and its length.
FitRequest FitRequestFor(const sources::TDVDItem& it, const BatchContext& batch, int64_t lengthUs) {
    FitRequest r;
    r.limitBytes = it.maxSizeBytes;
    r.lengthUs = lengthUs;
    r.overhead = batch.fitOverhead;
    const std::string ext = ToLower(it.outputExt);
    r.extension = ext == ".psp" || ext == ".ipod" ? ".mp4" : ext == ".rm10" ? ".rm" : ext;
    const int w = it.outputWidth == -1 ? it.sourceWidth : it.outputWidth;
    const int h = it.outputHeight == -1 ? it.sourceHeight : it.outputHeight;
    const bool picture = w + h > 0 && ext != ".wma";
    if (picture) {
        const bool fixed320 = ext == ".psp" || ext == ".ipod";
        r.width = fixed320 ? 320 : w;
        r.height = fixed320 ? 240 : h;
        const double s = it.sourceFrameRate;
        r.frameRate = fixed320 && it.frameRate <= 0 ? 15000.0 / 1001
                      : it.frameRate > 0           ? it.frameRate
                      : (s < 12 || s >= 30)        ? 23.976
                                                   : s;
    }
    const int64_t a = it.audioBitRate;
    if (it.hasAudio) r.audioBitRate = a < 64000 || a > 192000 ? 128000 : a;
    if (ext == ".3gp" || ext == ".3g2") {
        // The container rule writes its own fixed sound rate.
        r.audioBitRate = it.hasAudio ? 12200 : 0;
        r.audioAdjustable = false;
    }
    return r;
}

} // namespace

std::optional<media::OutputOptions> BuildOutputOptions(sources::TDVDItem& item, const profiles::Catalogue& catalogue,
                                                       const PanelChoices& panel, BatchContext& batch,
                                                       std::optional<FitOutcome>* fit, int64_t fitLengthUs) {
    if (fit) fit->reset();
    if (item.profileName == "---" || item.stateText == "Done") return std::nullopt;

    std::optional<FitOutcome> outcome;
    if (item.maxSizeBytes > 0) {
        outcome.emplace();
        outcome->limitBytes = item.maxSizeBytes;
        outcome->lengthUs = fitLengthUs >= 0 ? fitLengthUs : JobLengthUs(item);
        outcome->plan = PlanFit(FitRequestFor(item, batch, outcome->lengthUs));
    }
    const FitPlan* fitPlan = outcome ? &outcome->plan : nullptr;

    // A merged job converts: its inputs differ in size, rates and codecs, and each gets its own
    // picture chain (BuildMergedInputOptions). A job fitted to a size encodes at the fit's rates.
    bool allowVideoCopy = !panel.join && !fitPlan;
    bool allowAudioCopy = !panel.join && !fitPlan;
    const profiles::TFormat* profile =
        catalogue.contains(item.profileIndex) ? &catalogue.at(item.profileIndex) : nullptr;
    PassResult r = Pass(item, panel, batch, allowVideoCopy, allowAudioCopy, fitPlan, profile).run();
    // At most two more passes: each one only ever takes a copy away.
    for (int i = 0; i < 2 && (r.videoCopyRefused || r.audioCopyRefused); ++i) {
        if (r.videoCopyRefused) allowVideoCopy = false;
        if (r.audioCopyRefused) allowAudioCopy = false;
        r = Pass(item, panel, batch, allowVideoCopy, allowAudioCopy, fitPlan, profile).run();
    }
    if (outcome) r.output.maxSizeBytes = outcome->limitBytes;
    if (fit) *fit = std::move(outcome);

    item.outputWidth = r.written.outputWidth;
    item.outputHeight = r.written.outputHeight;
    item.audioEncoder = r.written.audioEncoder;
    item.videoEncoder = r.written.videoEncoder;
    item.hasEffects = r.written.hasEffects;
    batch.encoderLoad += r.loadIncrement;
    batch.takenPaths.insert(r.output.fileName);
    return r.output;
}

std::string GuessEncoder(const std::string& fileName, char kind) {
    return media::DefaultEncoderFor(fileName,
                                    kind == 'v' ? media::StreamKind::Video : media::StreamKind::Audio);
}

std::string AvailableAv1Encoder() {
    // SVT-AV1 last: this build's waits forever when an encoder that was opened for the job's check
    // is closed without having been sent a picture.
    for (const char* name : {"libaom-av1", "librav1e", "libsvtav1"})
        if (media::HasEncoder(name)) return name;
    return "av1";
}

std::string ChooseAacEncoder() {
    return media::HasEncoder("libfaac") ? "libfaac" : "aac";
}

} // namespace clipmoth::convert
