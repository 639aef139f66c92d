#include "convert/FitToSize.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace clipmoth::convert {

namespace {

constexpr double kSecondUs = 1000000.0;

std::string limitText(int64_t bytes) {
    return SizeText(static_cast<double>(bytes) / 1e6);
}

std::string kbps(int64_t bitsPerSecond) {
    return std::to_string(bitsPerSecond / 1000) + " kbps";
}

int evenWidth(int height, double aspect) {
    const int w = static_cast<int>(std::lround(height * aspect / 2.0)) * 2;
    return std::max(2, w);
}

} // namespace

ContainerOverhead OverheadFor(const std::string& extension) {
    // Measured with tools/measure_container_overhead.sh (FFmpeg 5.1's muxers, 25 fps picture,
    // 44.1 kHz sound): what the muxer wrote beyond the packets' own bytes. Where the fit left
    // some files above its line, the fixed part is raised by the worst of them. The .ogg row
    // (Theora, rarely a phone's) was not measured: Ogg pages cost about 0.8 % of the payload.
    static const std::map<std::string, ContainerOverhead> table = {
        {".mp4", {1440, 835, 0}},      {".m4v", {1440, 835, 0}},       {".mov", {1440, 835, 0}},
        {".3gp", {1440, 835, 0}},      {".m4a", {1440, 835, 0}},       {".3g2", {1440, 835, 0}},
        {".mkv", {740, 385, 0}},       {".webm", {4560, 445, 0}},      {".avi", {10090, 1555, 0}},
        {".flv", {360, 1015, 0}},      {".wmv", {4450, 1775, 0.0085}}, {".asf", {4450, 1775, 0.0085}},
        {".mpg", {2500, 350, 0.0045}}, {".ogg", {4500, 430, 0.0080}},
    };
    std::string ext = ToLower(extension);
    // "_psp.mp4", "_pal_dvd.mpg": the real container is after the last point.
    const auto dot = ext.rfind('.');
    if (dot != std::string::npos) ext = ext.substr(dot);
    const auto it = table.find(ext);
    if (it != table.end()) return it->second;
    ContainerOverhead worst;
    for (const auto& [name, o] : table) {
        worst.fixedBytes = std::max(worst.fixedBytes, o.fixedBytes);
        worst.bytesPerSecond = std::max(worst.bytesPerSecond, o.bytesPerSecond);
        worst.payloadFraction = std::max(worst.payloadFraction, o.payloadFraction);
    }
    return worst;
}

const std::vector<int>& FitFrameHeights() {
    static const std::vector<int> heights = {1080, 720, 540, 480, 360, 270, 240, 180, 144};
    return heights;
}

const std::vector<int64_t>& FitAudioRates() {
    static const std::vector<int64_t> rates = {256000, 192000, 160000, 128000, 96000, 64000, 48000, 32000};
    return rates;
}

namespace {

// The frame a picture rate keeps at least the floor's bits per pixel in: the source's, or the
// first smaller of the usual heights that does (the smallest when none does), with a note.
std::pair<int, int> frameForRate(int width, int height, double fps, double video,
                                 std::vector<std::string>& notes) {
    int w = width, h = height;
    const double aspect = static_cast<double>(width) / height;
    while (video < kFloorBitsPerPixel * w * h * fps) {
        auto next =
            std::find_if(FitFrameHeights().begin(), FitFrameHeights().end(), [&](int s) { return s < h; });
        if (next == FitFrameHeights().end()) break;
        h = *next;
        w = evenWidth(h, aspect);
    }
    if (h != height)
        notes.push_back("frame lowered from " + std::to_string(width) + "x" + std::to_string(height) +
                        " to " + std::to_string(w) + "x" + std::to_string(h) + " to keep at least " +
                        FormatNumber(kFloorBitsPerPixel) + " bits per pixel");
    return {w, h};
}

} // namespace

FitPlan PlanFit(const FitRequest& r) {
    FitPlan plan;
    const double seconds = static_cast<double>(r.lengthUs) / kSecondUs;
    const ContainerOverhead oh = r.overhead ? *r.overhead : OverheadFor(r.extension);
    const double usable = static_cast<double>(r.limitBytes) * (1.0 - kFitMargin);
    const bool picture = r.width > 0 && r.height > 0;
    const double fps = r.frameRate > 0 ? r.frameRate : 25.0;
    int64_t audio = std::max<int64_t>(0, r.audioBitRate);

    // The least the job can be made at: the lowest audio step (or the fixed rate) and the least
    // video rate. The longest job that fits at those rates is what a refusal offers.
    const int64_t lowestAudio =
        audio == 0 ? 0 : (r.audioAdjustable ? std::min(audio, kLowestAudioBitRate) : audio);
    const double leastRate = static_cast<double>(lowestAudio + (picture ? kLowestVideoBitRate : 0));
    auto refuse = [&](const std::string& why) {
        plan.refused = true;
        const double perSecond = oh.bytesPerSecond + (1.0 + oh.payloadFraction) * leastRate / 8.0;
        const double longest = perSecond > 0 ? (usable - oh.fixedBytes) / perSecond : 0;
        plan.maxLengthUs = longest > 0 ? static_cast<int64_t>(longest) * 1000000 : 0;
        plan.message = why + " At most " + TimeText(plan.maxLengthUs) + " fits into " +
                       limitText(r.limitBytes) + "; trim the job to that length or choose a larger size.";
        return plan;
    };
    if (r.limitBytes <= 0) {
        plan.refused = true;
        plan.message = "No size limit was given.";
        return plan;
    }
    if (seconds <= 0) {
        plan.refused = true;
        plan.message = "The length of the job is not known, so it cannot be fitted to a size.";
        return plan;
    }

    // Everything the streams may take, in bit/s.
    const double payload =
        (usable - oh.fixedBytes - oh.bytesPerSecond * seconds) / (1.0 + oh.payloadFraction);
    const double total = payload > 0 ? payload * 8.0 / seconds : 0;
    const std::string lengthText = TimeText(r.lengthUs);

    auto lowerAudio = [&]() {
        if (!r.audioAdjustable) return false;
        for (int64_t step : FitAudioRates()) {
            if (step < audio) {
                plan.notes.push_back("audio rate lowered from " + kbps(audio) + " to " + kbps(step));
                audio = step;
                return true;
            }
        }
        return false;
    };

    if (!picture) {
        while (static_cast<double>(audio) > total && lowerAudio()) {
        }
        if (static_cast<double>(audio) > total)
            return refuse("Even the sound of this " + lengthText + " job does not fit into " +
                          limitText(r.limitBytes) + ".");
        plan.audioBitRate = audio;
        return plan;
    }

    double video = total - static_cast<double>(audio);
    const std::pair<int, int> frame = frameForRate(r.width, r.height, fps, video, plan.notes);
    const int w = frame.first, h = frame.second;
    auto floorRate = [&] { return kFloorBitsPerPixel * w * h * fps; };
    while (video < floorRate() && lowerAudio())
        video = total - static_cast<double>(audio);
    if (video < static_cast<double>(kLowestVideoBitRate))
        return refuse("This " + lengthText + " job does not fit into " + limitText(r.limitBytes) +
                      " even at the lowest rates.");
    if (video < floorRate())
        plan.notes.push_back("video rate " + kbps(static_cast<int64_t>(video)) +
                             " is below the floor even at the smallest frame");
    // The rate is never held below what the limit allows: an encoder spends what the picture can
    // use (x264 goes down to quantiser 0), and a picture that cannot use it all comes out smaller.
    if (video > kCeilingBitsPerPixel * w * h * fps)
        plan.notes.push_back("the limit is more than most pictures need: the file may come out smaller");
    if (video > static_cast<double>(kHighestRateOption / 2)) {
        video = static_cast<double>(kHighestRateOption / 2);
        plan.notes.push_back("video rate held at " + kbps(static_cast<int64_t>(video)) +
                             ", the most the encoders' rate control takes");
    }
    plan.width = w;
    plan.height = h;
    plan.audioBitRate = audio;
    plan.videoBitRate = static_cast<int64_t>(video);
    // The rate control may run over the average for a while, never far: half as much again, with
    // two seconds of the average as its buffer.
    plan.maxRate = plan.videoBitRate * 3 / 2;
    plan.bufSize = plan.videoBitRate * 2;
    return plan;
}

} // namespace clipmoth::convert
