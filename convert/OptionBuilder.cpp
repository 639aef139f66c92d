#include "convert/OptionBuilder.h"

#include "common/TextFormat.h"
#include "convert/OptionPass.h"
#include "media/Libraries.h"
#include "media/Prober.h"

#include <algorithm>

namespace clipmoth::convert {

namespace {

using detail::kSecondUs;
using detail::Pass;
using detail::PassResult;

// The extension of a source name as the input options see it: after the last point, unless a
// folder separator or a drive colon follows that point.
std::string sourceExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string tail = name.substr(dot + 1);
    if (tail.find_first_of("\\/:") != std::string::npos) return {};
    return ToLower(tail);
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
    in.fileName = item.source.sourceName;
    const std::string ext = sourceExtension(item.source.sourceName);
    if (!ext.empty() && Contains("aac ac3 mp2 mp3 wav wma mka au aiff flac", ext)) in.options += " -vn";
    in.options += " -ss " + FormatNumber(static_cast<double>(item.trim.trimStart) / kSecondUs);
    return in;
}

media::InputOptions BuildMergedInputOptions(const sources::TDVDItem& item) {
    media::InputOptions in = BuildInputOptions(item);
    if (item.trim.trimEnd > item.trim.trimStart)
        in.options +=
            " -t " + FormatNumber(static_cast<double>(item.trim.trimEnd - item.trim.trimStart) / kSecondUs);
    return in;
}

media::InputOptions BuildMergedInputOptions(const sources::TDVDItem& item, const PanelChoices& panel,
                                            const FitPlan* fit) {
    media::InputOptions in = BuildMergedInputOptions(item);
    if (!item.source.hasVideo || BuildInputOptions(item).options.find(" -vn") != std::string::npos) return in;
    // The item's own crop, bars and scale into the common frame, as its own job would have them.
    BatchContext scratch;
    PanelChoices own = panel;
    own.join = true;
    const PassResult r = Pass(item, own, scratch, false, false, fit).run();
    in.options += " -vf \"" + (r.chain.empty() ? std::string("null") : r.chain) + "\"";
    return in;
}

int64_t JobLengthUs(const sources::TDVDItem& item) {
    if (item.trim.trimEnd - item.trim.trimStart > 0) return item.trim.trimEnd - item.trim.trimStart;
    if (item.source.durationUs - item.trim.trimStart > 0) return item.source.durationUs - item.trim.trimStart;
    return std::max<int64_t>(item.source.durationUs, 0);
}

namespace {

// What the fit arithmetic needs of a job: its frame, frame rate and audio rate as the builder
// would write them, its container and its length.
FitRequest fitRequestFor(const sources::TDVDItem& it, const BatchContext& batch, int64_t lengthUs) {
    FitRequest r;
    r.limitBytes = it.output.maxSizeBytes;
    r.lengthUs = lengthUs;
    r.overhead = batch.fitOverhead;
    const std::string ext = ToLower(it.output.outputExt);
    r.extension = ext == ".psp" || ext == ".ipod" ? ".mp4" : ext == ".rm10" ? ".rm" : ext;
    const int w = it.output.outputWidth == -1 ? it.source.sourceWidth : it.output.outputWidth;
    const int h = it.output.outputHeight == -1 ? it.source.sourceHeight : it.output.outputHeight;
    const bool picture = w + h > 0 && ext != ".wma";
    if (picture) {
        const bool fixed320 = ext == ".psp" || ext == ".ipod";
        r.width = fixed320 ? 320 : w;
        r.height = fixed320 ? 240 : h;
        const double s = it.source.sourceFrameRate;
        r.frameRate = fixed320 && it.output.frameRate <= 0 ? 15000.0 / 1001
                      : it.output.frameRate > 0            ? it.output.frameRate
                      : (s < 12 || s >= 30)                ? 23.976
                                                           : s;
    }
    const int64_t a = it.output.audioBitRate;
    if (it.source.hasAudio) r.audioBitRate = a < 64000 || a > 192000 ? 128000 : a;
    if (ext == ".3gp" || ext == ".3g2") {
        // The container rule writes its own fixed sound rate.
        r.audioBitRate = it.source.hasAudio ? 12200 : 0;
        r.audioAdjustable = false;
    }
    return r;
}

} // namespace

std::optional<media::OutputOptions> BuildOutputOptions(sources::TDVDItem& item, const profiles::Catalogue& catalogue,
                                                       const PanelChoices& panel, BatchContext& batch,
                                                       std::optional<FitOutcome>* fit, int64_t fitLengthUs) {
    if (fit) fit->reset();
    if (item.output.profileName == "---" || item.texts.stateText == "Done") return std::nullopt;

    std::optional<FitOutcome> outcome;
    if (item.output.maxSizeBytes > 0) {
        outcome.emplace();
        outcome->limitBytes = item.output.maxSizeBytes;
        outcome->lengthUs = fitLengthUs >= 0 ? fitLengthUs : JobLengthUs(item);
        outcome->plan = PlanFit(fitRequestFor(item, batch, outcome->lengthUs));
    }
    const FitPlan* fitPlan = outcome ? &outcome->plan : nullptr;

    // A merged job converts: its inputs differ in size, rates and codecs, and each gets its own
    // picture chain (BuildMergedInputOptions). A job fitted to a size encodes at the fit's rates.
    bool allowVideoCopy = !panel.join && !fitPlan;
    bool allowAudioCopy = !panel.join && !fitPlan;
    const profiles::TFormat* profile =
        catalogue.contains(item.output.profileIndex) ? &catalogue.at(item.output.profileIndex) : nullptr;
    PassResult r = Pass(item, panel, batch, allowVideoCopy, allowAudioCopy, fitPlan, profile).run();
    // At most two more passes: each one only ever takes a copy away.
    for (int i = 0; i < 2 && (r.videoCopyRefused || r.audioCopyRefused); ++i) {
        if (r.videoCopyRefused) allowVideoCopy = false;
        if (r.audioCopyRefused) allowAudioCopy = false;
        r = Pass(item, panel, batch, allowVideoCopy, allowAudioCopy, fitPlan, profile).run();
    }
    if (outcome) r.output.maxSizeBytes = outcome->limitBytes;
    if (fit) *fit = std::move(outcome);

    item.output.outputWidth = r.written.outputWidth;
    item.output.outputHeight = r.written.outputHeight;
    item.output.audioEncoder = r.written.audioEncoder;
    item.output.videoEncoder = r.written.videoEncoder;
    item.effects.hasEffects = r.written.hasEffects;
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
