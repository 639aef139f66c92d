#include "app/cli/JobFlags.h"

#include "app/core/Settings.h"
#include "common/TextFormat.h"
#include "profiles/ApplyProfile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

namespace clipmoth::cli {

using sources::TDVDItem;

const char* const kJobFlagsUsage =
    "  --profile INDEX|NAME     the profile (default: the stored current profile)\n"
    "  --output-dir DIR         the output folder (default: the stored output folder)\n"
    "  --vbr Highest|Medium|Lowest   check VBR with that level\n"
    "  --norm Auto|PAL|NTSC     select the TV norm\n"
    "  --panel CONTROL=TEXT     select TEXT in a panel list and apply the panel, e.g. Video_size1=320*240\n"
    "  --set FIELD=VALUE        set an item field on every item, e.g. brightness=10, trimStart=1500000\n"
    "  --merge                  merge every checked item into one file\n"
    "Order: import, profile, --vbr, --norm, each --panel, each --set; then every checked item is built.\n";

namespace {

bool SplitPair(const std::string& text, std::pair<std::string, std::string>& out) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out = {text.substr(0, eq), text.substr(eq + 1)};
    return true;
}

bool ParseWhole(const std::string& text, double& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && std::isfinite(out);
}

using Field = std::variant<int32_t TDVDItem::*, int64_t TDVDItem::*, double TDVDItem::*, bool TDVDItem::*,
                           std::string TDVDItem::*>;

const std::vector<std::pair<const char*, Field>>& Fields() {
    static const std::vector<std::pair<const char*, Field>> fields = {
        {"titleNumber", &TDVDItem::titleNumber},
        {"fromChapter", &TDVDItem::fromChapter},
        {"toChapter", &TDVDItem::toChapter},
        {"audioId", &TDVDItem::audioId},
        {"subtitleId", &TDVDItem::subtitleId},
        {"audioChannels", &TDVDItem::audioChannels},
        {"deinterlace", &TDVDItem::deinterlace},
        {"durationText", &TDVDItem::durationText},
        {"outputBaseName", &TDVDItem::outputBaseName},
        {"checked", &TDVDItem::checked},
        {"audioListPos", &TDVDItem::audioListPos},
        {"subtitleListPos", &TDVDItem::subtitleListPos},
        {"sourceName", &TDVDItem::sourceName},
        {"sourceSizeText", &TDVDItem::sourceSizeText},
        {"profileName", &TDVDItem::profileName},
        {"outputSizeText", &TDVDItem::outputSizeText},
        {"stateText", &TDVDItem::stateText},
        {"outputName", &TDVDItem::outputName},
        {"durationUs", &TDVDItem::durationUs},
        {"profileIndex", &TDVDItem::profileIndex},
        {"hasAudio", &TDVDItem::hasAudio},
        {"hasVideo", &TDVDItem::hasVideo},
        {"sourceWidth", &TDVDItem::sourceWidth},
        {"sourceHeight", &TDVDItem::sourceHeight},
        {"outputExt", &TDVDItem::outputExt},
        {"outputWidth", &TDVDItem::outputWidth},
        {"outputHeight", &TDVDItem::outputHeight},
        {"aspectText", &TDVDItem::aspectText},
        {"progressPercent", &TDVDItem::progressPercent},
        {"jobPositionUs", &TDVDItem::jobPositionUs},
        {"jobTotalUs", &TDVDItem::jobTotalUs},
        {"elapsedUs", &TDVDItem::elapsedUs},
        {"statusText", &TDVDItem::statusText},
        {"sourceKind", &TDVDItem::sourceKind},
        {"sourceVideoBitRate", &TDVDItem::sourceVideoBitRate},
        {"sourceFrameRate", &TDVDItem::sourceFrameRate},
        {"sourceSampleRate", &TDVDItem::sourceSampleRate},
        {"sourceAudioBitRate", &TDVDItem::sourceAudioBitRate},
        {"sourceChannels", &TDVDItem::sourceChannels},
        {"sourceAspectText", &TDVDItem::sourceAspectText},
        {"sourceAudioCodec", &TDVDItem::sourceAudioCodec},
        {"sourceVideoCodec", &TDVDItem::sourceVideoCodec},
        {"videoBitRate", &TDVDItem::videoBitRate},
        {"frameRate", &TDVDItem::frameRate},
        {"sampleRate", &TDVDItem::sampleRate},
        {"audioBitRate", &TDVDItem::audioBitRate},
        {"channels", &TDVDItem::channels},
        {"audioEncoder", &TDVDItem::audioEncoder},
        {"videoEncoder", &TDVDItem::videoEncoder},
        {"volume", &TDVDItem::volume},
        {"hasEffects", &TDVDItem::hasEffects},
        {"brightness", &TDVDItem::brightness},
        {"mosaic", &TDVDItem::mosaic},
        {"contrast", &TDVDItem::contrast},
        {"saturation", &TDVDItem::saturation},
        {"blur", &TDVDItem::blur},
        {"sharpen", &TDVDItem::sharpen},
        {"emboss", &TDVDItem::emboss},
        {"noise", &TDVDItem::noise},
        {"oldFilm", &TDVDItem::oldFilm},
        {"red", &TDVDItem::red},
        {"green", &TDVDItem::green},
        {"blue", &TDVDItem::blue},
        {"trimStart", &TDVDItem::trimStart},
        {"trimEnd", &TDVDItem::trimEnd},
        {"cropActive", &TDVDItem::cropActive},
        {"cropLeftPx", &TDVDItem::cropLeftPx},
        {"cropRightPx", &TDVDItem::cropRightPx},
        {"cropTopPx", &TDVDItem::cropTopPx},
        {"cropBottomPx", &TDVDItem::cropBottomPx},
        {"selLeft", &TDVDItem::selLeft},
        {"selRight", &TDVDItem::selRight},
        {"selTop", &TDVDItem::selTop},
        {"selBottom", &TDVDItem::selBottom},
        {"scaleX", &TDVDItem::scaleX},
        {"scaleY", &TDVDItem::scaleY},
        {"cropLeft", &TDVDItem::cropLeft},
        {"cropRight", &TDVDItem::cropRight},
        {"cropTop", &TDVDItem::cropTop},
        {"cropBottom", &TDVDItem::cropBottom},
    };
    return fields;
}

// The profile named by --profile: a catalogue index, or a profile name.
bool ResolveProfile(const std::string& text, const profiles::Catalogue& catalogue,
                    const std::string& programFolder, int& index, std::string& error) {
    if (text.empty()) {
        index =
            profiles::StartupProfileIndex(app::Settings(programFolder).defaultProfile(), catalogue.count());
        return true;
    }
    int64_t n = 0;
    if (ParseInt64(text, n)) {
        if (n < 0 || n >= catalogue.count()) {
            error = "no profile " + text + " (the catalogue holds " + std::to_string(catalogue.count()) + ")";
            return false;
        }
        index = static_cast<int>(n);
        return true;
    }
    index = catalogue.findByName(text);
    if (index < 0) {
        error = "no profile named \"" + text + "\"";
        return false;
    }
    return true;
}

bool SelectAndApply(profiles::PanelModel& panel, sources::SourceList& list, const std::string& control,
                    const std::string& text, std::string& error) {
    profiles::PanelList* l = panel.list(control);
    if (!l) {
        error = "no panel list \"" + control + "\"";
        return false;
    }
    if (!l->select(text)) {
        error = "\"" + text + "\" is not an item of " + control + " (";
        for (size_t i = 0; i < l->items.size(); ++i)
            error += (i ? ", " : "") + l->items[i];
        error += ")";
        return false;
    }
    // Vbr_value only chooses the level; every other list applies the panel to all items.
    if (ToLower(control) != "vbr_value") profiles::ApplyPanel(panel, list);
    return true;
}

} // namespace

Result<JobFlags> ParseJobFlags(const Args& args) {
    JobFlags f;
    bool filesOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (filesOnly || a.size() < 2 || a[0] != '-') {
            f.files.push_back(a);
            continue;
        }
        if (a == "--") {
            filesOnly = true;
            continue;
        }
        if (a == "--merge") {
            f.merge = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string name = a;
        std::string value;
        bool hasValue = false;
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        const bool known = name == "--profile" || name == "--output-dir" || name == "--panel" ||
                           name == "--set" || name == "--vbr" || name == "--norm";
        if (!known) return makeError("unknown option " + a);
        if (!hasValue) {
            if (i + 1 >= args.size()) return makeError(name + " needs a value");
            value = args[++i];
        }
        if (name == "--profile") {
            f.profile = value;
        } else if (name == "--output-dir") {
            f.outputDir = value;
        } else if (name == "--vbr") {
            f.vbr = value;
        } else if (name == "--norm") {
            f.norm = value;
        } else {
            std::pair<std::string, std::string> pair;
            if (!SplitPair(value, pair)) return makeError(name + " takes NAME=VALUE, not \"" + value + "\"");
            (name == "--panel" ? f.panel : f.sets).push_back(pair);
        }
    }
    if (f.files.empty()) return makeError("no file given");
    return f;
}

convert::PanelChoices PreparedBatch::choices() const {
    return convert::PanelChoicesOf(panel, outputFolder, merge, list.dvdMode());
}

Result<PreparedBatch> PrepareBatch(const JobFlags& flags, const std::string& programFolder,
                                   const std::function<void(const sources::ImportSkip&)>& onSkip) {
    PreparedBatch b;
    auto catalogue = profiles::Catalogue::load(programFolder + "format.dat");
    if (!catalogue) return catalogue.error();
    if (catalogue->count() == 0)
        return makeError("the profile catalogue " + programFolder + "format.dat is empty");
    b.catalogue = std::move(*catalogue);

    std::string error;
    if (!ResolveProfile(flags.profile, b.catalogue, programFolder, b.profileIndex, error))
        return makeError(error);
    b.outputFolder = flags.outputDir.empty() ? app::Settings(programFolder).outputDir() : flags.outputDir;
    b.merge = flags.merge;

    // The add-video button: every accepted file becomes a checked item of the current profile.
    const auto imported =
        sources::ImportFiles(flags.files, b.list, b.catalogue.at(b.profileIndex), b.profileIndex);
    b.skipped = imported.skipped;
    if (onSkip)
        for (const auto& skip : b.skipped)
            onSkip(skip);
    if (!sources::MakeListReady(b.list)) return makeError("no file could be imported");

    // The chooser's click on the profile.
    profiles::ApplyProfile(b.list, b.catalogue, b.profileIndex, b.panel);

    if (!flags.vbr.empty()) {
        // The VBR box's click applies the panel; the level itself applies nothing.
        if (!b.panel.Vbr_value.select(flags.vbr))
            return makeError("--vbr takes Highest, Medium or Lowest, not \"" + flags.vbr + "\"");
        b.panel.VBR_CHECK = true;
        profiles::ApplyPanel(b.panel, b.list);
    }
    if (!flags.norm.empty() && !SelectAndApply(b.panel, b.list, "Norm", flags.norm, error))
        return makeError(error);
    for (const auto& [control, text] : flags.panel)
        if (!SelectAndApply(b.panel, b.list, control, text, error)) return makeError("--panel: " + error);
    for (const auto& [field, value] : flags.sets)
        for (int i = 0; i < b.list.count(); ++i)
            if (!SetItemField(b.list.at(i), field, value, error)) return makeError("--set: " + error);
    return b;
}

std::vector<PlannedJob> BuildJobs(PreparedBatch& prepared, convert::BatchContext& batch) {
    std::vector<PlannedJob> jobs;
    const convert::PanelChoices choices = prepared.choices();
    PlannedJob merged;
    for (int i = 0; i < prepared.list.count(); ++i) {
        auto& item = prepared.list.at(i);
        if (!item.checked) continue;
        auto output = convert::BuildOutputOptions(item, prepared.catalogue, choices, batch);
        if (!output) continue; // nothing to build: skipped, never given another item's options
        if (choices.join) {
            merged.items.push_back(i);
            merged.inputs.push_back(convert::BuildMergedInputOptions(item));
            merged.output = *output; // the last built item's output
        } else {
            PlannedJob job;
            job.items.push_back(i);
            job.inputs.push_back(convert::BuildInputOptions(item));
            job.output = *output;
            jobs.push_back(std::move(job));
        }
    }
    if (choices.join && !merged.items.empty()) jobs.push_back(std::move(merged));
    return jobs;
}

bool SetItemField(TDVDItem& item, const std::string& field, const std::string& value, std::string& error) {
    const std::string wanted = ToLower(field);
    int64_t whole = 0;
    if (wanted == "aspectcode") {
        if (!ParseInt64(value, whole) || whole < std::numeric_limits<int32_t>::min() ||
            whole > std::numeric_limits<int32_t>::max()) {
            error = "aspectCode takes an integer, not \"" + value + "\"";
            return false;
        }
        item.titleBlock.setAspectCode(static_cast<int32_t>(whole));
        return true;
    }
    for (const auto& [name, member] : Fields()) {
        if (ToLower(name) != wanted) continue;
        const std::string bad = std::string(name) + " cannot take \"" + value + "\"";
        if (auto p = std::get_if<int32_t TDVDItem::*>(&member)) {
            if (!ParseInt64(value, whole) || whole < std::numeric_limits<int32_t>::min() ||
                whole > std::numeric_limits<int32_t>::max()) {
                error = bad;
                return false;
            }
            item.*(*p) = static_cast<int32_t>(whole);
        } else if (auto p64 = std::get_if<int64_t TDVDItem::*>(&member)) {
            if (!ParseInt64(value, whole)) {
                error = bad;
                return false;
            }
            item.*(*p64) = whole;
        } else if (auto pd = std::get_if<double TDVDItem::*>(&member)) {
            double d = 0;
            if (!ParseWhole(value, d)) {
                error = bad;
                return false;
            }
            item.*(*pd) = d;
        } else if (auto pb = std::get_if<bool TDVDItem::*>(&member)) {
            const std::string v = ToLower(value);
            if (v != "0" && v != "1" && v != "true" && v != "false") {
                error = bad;
                return false;
            }
            item.*(*pb) = v == "1" || v == "true";
        } else {
            item.*std::get<std::string TDVDItem::*>(member) = value;
        }
        return true;
    }
    error = "no item field \"" + field + "\"";
    return false;
}

} // namespace clipmoth::cli
