/*
 * Keeps the output panel's lists and carries their selections into the items of a source list.
 * Load fills the profile lists and finds each selection by the text the item's value would show,
 * so the texts built there and the texts parsed by applyToItem must agree in form. ApplyPanel
 * reads the selected texts back into each item's output fields and then notifies the list once. In
 * several of these fields -1 stands for Smart Fit. A size limit travels the same way, as a text
 * that chooseFitSize inserts and FitSizeOfItem reads.
 */
#include "profiles/Panel.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <cmath>

namespace clipmoth::profiles {

namespace {

const char* const kSmartFit = "Smart Fit";
// A frame-rate item that keeps the source's rate up to a most ("Up to 60 fps"): stored as -60.
const std::string kUpTo = "Up to ";

// 25 gives "25 fps" and -60 gives "Up to 60 fps". The test starts at -2 because -1 already means
// Smart Fit; that value becomes "-1 fps", and when no item has this text selectOrFirst falls back
// to the first one.
std::string frameRateText(double frameRate) {
    if (frameRate <= -2) return kUpTo + FormatNumber(-frameRate) + " fps";
    return FormatNumber(frameRate) + " fps";
}

// A decimal of a panel text: plain digits and point, no exponent.
bool parseDecimal(const std::string& text, double& out) {
    return ParseDouble(text, out, false);
}

bool parseInteger(const std::string& text, int64_t& out) {
    return ParseInt64(text, out);
}

// Without a space, find returns npos and the whole text is kept, so "768 kbps" and "768" both give
// "768".
std::string cutAtSpace(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// The old position means nothing among the new items, so the index is cleared and the caller has
// to select again.
void fill(PanelList& list, const std::string& commaList) {
    list.items = SplitCommaList(commaList);
    list.index = -1;
}

void selectOrFirst(PanelList& list, const std::string& text) {
    if (!list.select(text)) list.index = list.items.empty() ? -1 : 0;
}

PanelList fixed(std::vector<std::string> items) {
    PanelList l;
    l.items = std::move(items);
    l.index = 0;
    return l;
}

std::string channelsText(int32_t channels) {
    if (channels == 1) return "1 Channel Mono";
    if (channels == 2) return "2 Channels Stereo";
    if (channels == 6) return "6 Channels";
    return std::to_string(channels);
}

// Writes the selections into one item. Each rule leaves the field as it is when the text holds
// no number.
void applyToItem(const PanelModel& p, sources::TDVDItem& it, bool dvdMode) {
    // Smart Fit is looked for inside the text and copies this item's own source size, so one
    // selection can give different items different sizes. Otherwise "320*240" is split at the
    // star, and a half that does not parse leaves only its own field alone.
    const std::string size = p.Video_size1.text();
    if (Contains(size, kSmartFit)) {
        it.output.outputWidth = it.source.sourceWidth;
        it.output.outputHeight = it.source.sourceHeight;
    } else if (const auto star = size.find('*'); star != std::string::npos) {
        int64_t v = 0;
        if (parseInteger(size.substr(0, star), v)) it.output.outputWidth = static_cast<int32_t>(v);
        if (parseInteger(size.substr(star + 1), v)) it.output.outputHeight = static_cast<int32_t>(v);
    }

    // The order of these cases matters: a "Fit 25 MB" text is not empty either, and in the last
    // case it would clear the limit it is meant to set. Choosing Smart Fit or a plain rate removes
    // an earlier limit, while an empty selection keeps both limit and rate.
    const std::string vq = p.video_quality1.text();
    if (const int64_t fit = FitSizeOfItem(vq); fit > 0) {
        // A size limit leaves the rate as it is: the fit works it out when the job is built.
        it.output.maxSizeBytes = fit;
    } else if (vq == kFitToSizeItem) {
        // Asking for a size is no choice yet.
    } else if (vq == kSmartFit) {
        it.output.maxSizeBytes = 0;
        it.output.videoBitRate = -1;
    } else if (!vq.empty()) {
        it.output.maxSizeBytes = 0;
        int64_t v = 0;
        // "768 kbps" becomes 768000. A text without a number still cuts the present rate down to
        // whole kilobits, so 1234567 becomes 1234000.
        if (parseInteger(cutAtSpace(vq), v))
            it.output.videoBitRate = v * 1000;
        else
            it.output.videoBitRate = it.output.videoBitRate / 1000 * 1000;
    }

    const std::string aq = p.audio_quality1.text();
    if (aq == kSmartFit) {
        it.output.audioBitRate = -1;
    } else if (!aq.empty()) {
        double v = 0;
        // Audio rates may have a fraction: "127.5 kbps" becomes 127500. Rounding before the cast
        // keeps a product that lands just below a whole number from losing one bit per second.
        if (parseDecimal(cutAtSpace(aq), v))
            it.output.audioBitRate = static_cast<int64_t>(std::nearbyint(v * 1000));
    }

    it.output.videoEncoder = p.Video_Encoder.text();
    it.output.audioEncoder = p.Audio_Encoder.text();
    it.output.aspectText = p.AspectRatio.text();

    // "Up to 60 fps" loses its prefix, LeadingNumberText leaves "60", and the item stores -60. The
    // bound must be above 1, since a stored -1 would read as Smart Fit.
    const std::string fps = p.Video_FrameRate.text();
    double upTo = 0;
    if (fps == kSmartFit) {
        it.output.frameRate = -1.0;
    } else if (fps.rfind(kUpTo, 0) == 0 && parseDecimal(LeadingNumberText(fps.substr(kUpTo.size())), upTo) &&
               upTo > 1) {
        it.output.frameRate = -upTo;
    } else {
        double v = 0;
        if (parseDecimal(LeadingNumberText(fps), v)) it.output.frameRate = v;
    }

    const std::string rate = p.Audio_SampleRate.text();
    if (rate == kSmartFit) {
        it.output.sampleRate = -1;
    } else {
        int64_t v = 0;
        if (parseInteger(LeadingNumberText(rate), v)) it.output.sampleRate = v;
    }

    const std::string ch = p.Channels.text();
    if (ch == kSmartFit) {
        it.output.channels = -1;
    } else if (!ch.empty() && ch[0] >= '0' && ch[0] <= '9') {
        // Only the first character counts: "2 Channels Stereo" gives 2, and any digit from 5
        // upwards is stored as 6.
        const int c = ch[0] - '0';
        it.output.channels = c > 4 ? 6 : c;
    }

    int64_t volume = 0;
    // "Keep original" is no number and so becomes -1. Unlike the rules above, a failed parse here
    // overwrites the old value.
    it.output.volume = parseInteger(p.Audio_Volume.text(), volume) ? static_cast<int32_t>(volume) : -1;

    // Has to follow the writes above, because the estimate reads the limit, the rates and the
    // encoder just stored.
    it.texts.outputSizeText = OutputSizeEstimate(it, dvdMode, it.output.videoEncoder);
    it.texts.stateText = "Ready";
}

} // namespace

std::string PanelList::text() const {
    if (index < 0 || index >= static_cast<int>(items.size())) return {};
    return items[static_cast<size_t>(index)];
}

// The comparison is exact, including case and spaces, and the first of several equal items wins.
bool PanelList::select(const std::string& itemText) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == itemText) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool PanelList::selectIndex(int i) {
    if (i < 0 || i >= static_cast<int>(items.size())) return false;
    index = i;
    return true;
}

PanelModel::PanelModel()
    : AspectRatio(
          fixed({"Auto", "4:3", "16:9", "37:20", "47:20", std::string(kBlurredFill), std::string(kBars)})),
      Norm(fixed({"Auto", "PAL", "NTSC"})),
      Audio_Volume(fixed({"Keep original", "255", "225", "200", "180", "150", "100", "50", "0"})),
      Vbr_value(fixed({"Highest", "Medium", "Lowest"})) {}

// All lists are filled before anything is selected, because fill clears the index and the lookups
// need the new items. Fixed lists are not refilled, so their selections outlive a change of
// profile.
void PanelModel::Load(const TFormat& p, sources::TDVDItem& t) {
    // A profile without an encoder list offers "-1" (the encoder follows the format).
    fill(Video_size1, p.Resolutions);
    fill(Video_Encoder, p.VideoEnclist.empty() ? std::string("-1") : p.VideoEnclist);
    fill(video_quality1, p.VideoBitRates);
    // Added last on purpose: chooseFitSize inserts the chosen size just before this item.
    video_quality1.items.push_back(kFitToSizeItem);
    fill(Video_FrameRate, p.FrameRates);
    fill(Channels, p.ChannelList);
    fill(Audio_Encoder, p.AudioEnclist.empty() ? std::string("-1") : p.AudioEnclist);
    fill(audio_quality1, p.AudioBitRates);
    fill(Audio_SampleRate, p.SampleRates);

    if (t.output.videoEncoder.empty()) t.output.videoEncoder = "-1";
    if (t.output.audioEncoder.empty()) t.output.audioEncoder = "-1";
    selectOrFirst(Video_size1,
                  std::to_string(t.output.outputWidth) + "*" + std::to_string(t.output.outputHeight));
    // A limited item shows its limit instead of its bit rate. The limit comes from the item and
    // not from the profile's list, so its entry has to be inserted before it can be selected.
    if (t.output.maxSizeBytes > 0)
        chooseFitSize(t.output.maxSizeBytes);
    else
        selectOrFirst(video_quality1, std::to_string(t.output.videoBitRate / 1000) + " kbps");
    selectOrFirst(Video_FrameRate, frameRateText(t.output.frameRate));
    selectOrFirst(Video_Encoder, t.output.videoEncoder);
    // Divided as a floating-point number, so that 127500 can match an item "127.5 kbps"; the video
    // rate above uses whole kilobits, and 1234567 looks for "1234 kbps".
    selectOrFirst(audio_quality1, FormatNumber(static_cast<double>(t.output.audioBitRate) / 1000) + " kbps");
    selectOrFirst(Audio_SampleRate, std::to_string(t.output.sampleRate) + " Hz");
    selectOrFirst(Channels, channelsText(t.output.channels));
    selectOrFirst(Audio_Encoder, t.output.audioEncoder);

    // A position outside the three norms is refused and the previous selection stays.
    Norm.selectIndex(p.Norm);
}

const char* const kFitToSizeItem = "Fit to size...";

std::string FitSizeItemText(int64_t bytes) {
    return "Fit " + FormatNumber(static_cast<double>(bytes) / 1e6) + " MB";
}

// Eight characters are the shortest match: "Fit ", one digit and " MB". For "Fit 25 MB" the middle
// part has 9 - 7 = 2 characters, "25", which gives 25000000. "Fit to size..." fails the ending
// test and returns 0.
int64_t FitSizeOfItem(const std::string& text) {
    if (text.size() < 8 || text.rfind("Fit ", 0) != 0 || text.compare(text.size() - 3, 3, " MB") != 0) return 0;
    double mb = 0;
    if (!parseDecimal(text.substr(4, text.size() - 7), mb) || mb <= 0) return 0;
    return static_cast<int64_t>(std::llround(mb * 1e6));
}

void PanelModel::chooseFitSize(int64_t bytes) {
    auto& items = video_quality1.items;
    // Drops earlier sizes, so at most the new one is listed. With "Smart Fit", "768 kbps", "Fit 10
    // MB" and "Fit to size...", choosing 25 MB leaves four items again and selects index 4 - 2 =
    // 2.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const std::string& s) { return FitSizeOfItem(s) > 0; }),
                items.end());
    if (items.empty() || items.back() != kFitToSizeItem) items.push_back(kFitToSizeItem);
    items.insert(items.end() - 1, FitSizeItemText(bytes));
    video_quality1.index = static_cast<int>(items.size()) - 2;
}

const std::vector<std::string>& PanelModel::ControlNames() {
    static const std::vector<std::string> names = {
        "Video_size1", "Video_Encoder", "video_quality1", "Video_FrameRate",  "AspectRatio",  "Norm",
        "Channels",    "Audio_Encoder", "audio_quality1", "Audio_SampleRate", "Audio_Volume", "Vbr_value"};
    return names;
}

PanelList* PanelModel::list(const std::string& controlName) {
    // Paired by position with ControlNames, so a new list must be put at the same place in both.
    // The returned pointer refers into this model and is valid only as long as the model lives.
    PanelList* const lists[] = {
        &Video_size1, &Video_Encoder, &video_quality1, &Video_FrameRate,  &AspectRatio,  &Norm,
        &Channels,    &Audio_Encoder, &audio_quality1, &Audio_SampleRate, &Audio_Volume, &Vbr_value};
    const auto& names = ControlNames();
    const std::string wanted = ToLower(controlName);
    for (size_t i = 0; i < names.size(); ++i)
        if (ToLower(names[i]) == wanted) return lists[i];
    return nullptr;
}

// The flag keeps list changes made by the program, such as those during a load, from being written
// into the items as if the user had chosen them.
void ApplyPanel(const PanelModel& panel, sources::SourceList& list, bool trackListFilling) {
    if (trackListFilling) return;
    for (int i = 0; i < list.count(); ++i)
        applyToItem(panel, list.at(i), list.dvdMode());
    list.notifyAllChanged();
}

std::string OutputSizeEstimate(const sources::TDVDItem& item, bool dvdMode, const std::string& videoEncoder) {
    // A limited item's file is made to fit its limit: the row shows the limit.
    if (item.output.maxSizeBytes > 0)
        return "max " + SizeText(static_cast<double>(item.output.maxSizeBytes) / 1e6);
    const double a = static_cast<double>(item.output.audioBitRate == -1 ? item.source.sourceAudioBitRate
                                                                        : item.output.audioBitRate);
    double v = static_cast<double>(item.output.videoBitRate);
    if (item.output.videoBitRate == -1) {
        if (dvdMode) {
            const std::string enc = ToUpper(videoEncoder);
            v = (enc == "H264" || enc == "AVC1")
                    ? 3000000.0
                    : std::nearbyint(static_cast<double>(item.source.sourceVideoBitRate) * 0.8);
        } else {
            v = static_cast<double>(item.source.sourceVideoBitRate);
        }
    }
    // Seconds times kilobytes per second, divided by 1000. For 60 s at 128000 and 768000 bit/s
    // this is 60 x (16 + 96) / 1000 = 6.72 megabytes.
    const double megabytes =
        static_cast<double>(item.source.durationUs) / 1000000 * (a / 1000 / 8 + v / 1000 / 8) / 1000;
    return SizeText(megabytes);
}

// A text of digits and points alone, or an empty one, comes back unchanged. A text of several
// characters that starts with another character gives "", so "Smart Fit" yields no number.
std::string LeadingNumberText(const std::string& text) {
    const auto other = text.find_first_not_of("0123456789.");
    if (other == std::string::npos || other == text.size() - 1) return text;
    return text.substr(0, other);
}

} // namespace clipmoth::profiles
