#pragma once
// The option builder's inside: one pass of a build over an item (Pass), and the small texts and
// look-ups its stages share. Only the builder's files include this.
//   OptionPass.cpp   the pass's stages, in the order a build runs them
//   OptionRules.cpp  the rules the stages call: containers, disc targets, today's profiles,
//                    stream copies, automatic rates, the output path; the shared helpers
#include "convert/OptionBuilder.h"

#include <cstdint>
#include <string>

namespace clipmoth::convert::detail {

inline constexpr double kSecondUs = 1000000.0;

bool IsAutoEncoder(const std::string& name);
// The codec name up to its first "(", without trailing blanks ("h264 (High)" gives "h264").
std::string CodecStem(const std::string& codec);
// True for a number text above 0 ("1.77778", "16:9"); "0", "-1" and words are not.
bool PositiveNumber(const std::string& text);
// Integer division of a 64-bit rate by 1000, written as the kbit/s text of "-b:v"/"-b:a".
std::string Kilo(int64_t bitsPerSecond);
std::string SourceSizeText(int w, int h);
// "aaa." + codec name: the encoder the libraries pick for a file named after the codec.
std::string EncoderForCodecName(const std::string& stem, char kind);
// The DVD norm when the Norm list says "Auto": the source decides.
bool SourceIsPal(const sources::TDVDItem& item, bool dvdMode);
// The library encoder of a catalogue encoder name of today's page.
std::string LibraryEncoder(const std::string& name);
bool IsAv1Encoder(const std::string& codec);
// The frame-rate text that keeps a source's rate up to a most (see OptionRules.cpp).
std::string CappedFrameRate(double source, double most, double nominal);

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

    // The stages in the order they run; each adds its options and notes what later ones need.
    PassResult run();

private:
    void settleNames();              // concrete sizes, encoder names, the extension, the default codecs
    void channels();                 // the channel count, or the surround rule
    void streamShape();              // volume, sample rate, size, frame rate, aspect
    void rates();                    // the video and audio bit rates
    void codecs(PassResult& result); // encoders, copies, the container's needs, a fit's frame
    void streamOptions();            // -ac/-ar/-r and the codec options
    void colour();                   // HDR kept, tone-mapped or tagged
    bool cropAndFit();               // crop, bars or blurred fill, scale; true when the picture was padded
    void aspectAndScale(PassResult& result, bool padded); // the aspect flag, the final scale
    void fileAndLength(PassResult& result);
    void streamMaps(); // subtitles, stream maps, the filter chain
    void threads(PassResult& result);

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
        const int dvd = m_item.choice.audioChannels;
        return m_panel.dvdMode && (dvd == 1 || dvd == 2) ? dvd : m_item.source.sourceChannels;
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
    const bool m_today;   // a profile of today's page: its own rates, presets, tags and fills

    Written m_w;
    std::string m_options;
    std::string m_chain;
    std::string m_ext;
    std::string m_videoCodec, m_audioCodec, m_defaultVideoCodec, m_defaultAudioCodec;
    std::string m_channelsText, m_sampleRateText, m_frameRateText, m_sizeText, m_aspectText;
    int m_scaleW = 0, m_scaleH = 0, m_frameW = 0, m_frameH = 0, m_geomW = 0, m_geomH = 0;
    bool m_forceScale = false, m_fitToFrame = false;
    std::string m_discTarget;  // "vcd", "svcd" or "dvd" for disc targets
    bool m_hasPicture = false; // the output has a picture (a size above 0)
    bool m_cropped = false;    // the chain crops the picture
};

} // namespace clipmoth::convert::detail
