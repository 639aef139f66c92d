/*
 * Turns command-line flags into a batch of items that is ready to be planned, and reads or writes
 * single item values by name. ParseJobFlags only checks the form of the arguments; PrepareBatch
 * then loads the catalogue, imports files or DVD titles and applies the profile, panel choices and
 * field values in a fixed order, where a later step overrides an earlier one. For a DVD source,
 * ResolveDvdLocators must follow before the list is planned, because it gives each checked title
 * the locator it is read from. Errors travel back as Result values, and a separate flag marks
 * those caused by a wrong flag value.
 */
#include "app/cli/JobFlags.h"

#include "common/SizeLimit.h"
#include "common/TextFormat.h"
#include "edit/EditGeometry.h"
#include "edit/EffectTable.h"
#include "profiles/ApplyProfile.h"
#include "settings/Settings.h"
#include "sources/DVDImport.h"
#include "sources/TrackSelection.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <variant>

namespace clipmoth::cli {

using sources::TDVDItem;

// clang-format off
const char* const kJobFlagsUsage =
    "  --profile INDEX|NAME     the profile (default: the stored current profile)\n"
    "  --output-dir DIR         the output folder (default: the stored output folder)\n"
    "  --vbr Highest|Medium|Lowest   check VBR with that level\n"
    "  --norm Auto|PAL|NTSC     select the TV norm\n"
    "  --panel CONTROL=TEXT     select TEXT in a panel list and apply the panel, e.g. Video_size1=320*240\n"
    "  --set FIELD=VALUE        set an item field on every item, e.g. brightness=10, trimStart=1500000\n"
    "  --merge                  merge every checked item into one file\n"
    "  --max-size SIZE          fit each file to at most SIZE (with --merge: the merged file): two passes,\n"
    "                           then the file is checked; SIZE is a number with K, M or G (powers of 1000)\n"
    "                           or KiB, MiB, GiB (powers of 1024), e.g. 25M, 8MiB, 1.5G; a bare number is bytes\n"
    "  --dvd SOURCE             the titles of a DVD drive, VIDEO_TS folder or ISO image in place of files\n"
    "  --titles main|all|N,...  with --dvd: the main movie (default), every title, or these title numbers\n"
    "  --audio N                with --dvd: the N-th audio track of each title (1 = the first)\n"
    "  --subtitle N             with --dvd: burn in the N-th subtitle track (0 = none)\n"
    "  --channels 1|2           with --dvd: the channels the audio is mixed to\n"
    "  --deinterlace            with --dvd: deinterlace the titles\n"
    "A title without the --audio or --subtitle track asked for takes its first one (or none); each\n"
    "such title is named on stderr.\n"
    "Order: import, profile, --vbr, --norm, each --panel, each --set, --max-size; then every checked item is\n"
    "built.\n";
// clang-format on

namespace {

// Splits at the first "=", so the value may hold more of them: "a=b=c" gives a and b=c. An empty
// name is refused, an empty value is allowed.
bool splitPair(const std::string& text, std::pair<std::string, std::string>& out) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out = {text.substr(0, eq), text.substr(eq + 1)};
    return true;
}

// Where a named field lives in an item.
using Target = std::variant<int32_t*, int64_t*, double*, bool*, std::string*>;
using Field = std::function<Target(TDVDItem&)>;

// The table of names that SetItemField accepts, apart from the few it handles itself. An entry
// holds no item, only a function that gives the address of the field in the item passed in, so one
// table serves all items. The pointer type in the result decides how the text is parsed. Several
// names may lead to the same field, as cropLeft and cropLeftPx do.
const std::vector<std::pair<const char*, Field>>& itemFields() {
    // Built on the first call and kept for the rest of the run. The initialiser is a lambda called
    // on the spot, because the effect entries have to be added in a loop.
    static const std::vector<std::pair<const char*, Field>> fields = [] {
        std::vector<std::pair<const char*, Field>> f = {
            {"titleNumber", [](TDVDItem& i) -> Target { return &i.choice.titleNumber; }},
            {"fromChapter", [](TDVDItem& i) -> Target { return &i.choice.fromChapter; }},
            {"toChapter", [](TDVDItem& i) -> Target { return &i.choice.toChapter; }},
            {"audioId", [](TDVDItem& i) -> Target { return &i.choice.audioId; }},
            {"subtitleId", [](TDVDItem& i) -> Target { return &i.choice.subtitleId; }},
            {"audioChannels", [](TDVDItem& i) -> Target { return &i.choice.audioChannels; }},
            {"deinterlace", [](TDVDItem& i) -> Target { return &i.choice.deinterlace; }},
            {"durationText", [](TDVDItem& i) -> Target { return &i.texts.durationText; }},
            {"outputBaseName", [](TDVDItem& i) -> Target { return &i.output.outputBaseName; }},
            {"checked", [](TDVDItem& i) -> Target { return &i.checked; }},
            {"audioListPos", [](TDVDItem& i) -> Target { return &i.choice.audioListPos; }},
            {"subtitleListPos", [](TDVDItem& i) -> Target { return &i.choice.subtitleListPos; }},
            {"sourceName", [](TDVDItem& i) -> Target { return &i.source.sourceName; }},
            {"sourceSizeText", [](TDVDItem& i) -> Target { return &i.texts.sourceSizeText; }},
            {"profileName", [](TDVDItem& i) -> Target { return &i.output.profileName; }},
            {"outputSizeText", [](TDVDItem& i) -> Target { return &i.texts.outputSizeText; }},
            {"stateText", [](TDVDItem& i) -> Target { return &i.texts.stateText; }},
            {"outputName", [](TDVDItem& i) -> Target { return &i.output.outputName; }},
            {"durationUs", [](TDVDItem& i) -> Target { return &i.source.durationUs; }},
            {"profileIndex", [](TDVDItem& i) -> Target { return &i.output.profileIndex; }},
            {"hasAudio", [](TDVDItem& i) -> Target { return &i.source.hasAudio; }},
            {"hasVideo", [](TDVDItem& i) -> Target { return &i.source.hasVideo; }},
            {"sourceWidth", [](TDVDItem& i) -> Target { return &i.source.sourceWidth; }},
            {"sourceHeight", [](TDVDItem& i) -> Target { return &i.source.sourceHeight; }},
            {"outputExt", [](TDVDItem& i) -> Target { return &i.output.outputExt; }},
            {"outputWidth", [](TDVDItem& i) -> Target { return &i.output.outputWidth; }},
            {"outputHeight", [](TDVDItem& i) -> Target { return &i.output.outputHeight; }},
            {"aspectText", [](TDVDItem& i) -> Target { return &i.output.aspectText; }},
            {"progressPercent", [](TDVDItem& i) -> Target { return &i.job.progressPercent; }},
            {"jobPositionUs", [](TDVDItem& i) -> Target { return &i.job.jobPositionUs; }},
            {"jobTotalUs", [](TDVDItem& i) -> Target { return &i.job.jobTotalUs; }},
            {"elapsedUs", [](TDVDItem& i) -> Target { return &i.job.elapsedUs; }},
            {"statusText", [](TDVDItem& i) -> Target { return &i.job.statusText; }},
            {"sourceKind", [](TDVDItem& i) -> Target { return &i.source.sourceKind; }},
            {"sourceVideoBitRate", [](TDVDItem& i) -> Target { return &i.source.sourceVideoBitRate; }},
            {"sourceFrameRate", [](TDVDItem& i) -> Target { return &i.source.sourceFrameRate; }},
            {"sourceNominalFrameRate",
             [](TDVDItem& i) -> Target { return &i.source.sourceNominalFrameRate; }},
            {"sourceSampleRate", [](TDVDItem& i) -> Target { return &i.source.sourceSampleRate; }},
            {"sourceAudioBitRate", [](TDVDItem& i) -> Target { return &i.source.sourceAudioBitRate; }},
            {"sourceChannels", [](TDVDItem& i) -> Target { return &i.source.sourceChannels; }},
            {"sourceAspectText", [](TDVDItem& i) -> Target { return &i.source.sourceAspectText; }},
            {"sourceAudioCodec", [](TDVDItem& i) -> Target { return &i.source.sourceAudioCodec; }},
            {"sourceVideoCodec", [](TDVDItem& i) -> Target { return &i.source.sourceVideoCodec; }},
            {"sourceColorTransfer", [](TDVDItem& i) -> Target { return &i.source.sourceColorTransfer; }},
            {"sourceBitDepth", [](TDVDItem& i) -> Target { return &i.source.sourceBitDepth; }},
            {"videoBitRate", [](TDVDItem& i) -> Target { return &i.output.videoBitRate; }},
            {"frameRate", [](TDVDItem& i) -> Target { return &i.output.frameRate; }},
            {"sampleRate", [](TDVDItem& i) -> Target { return &i.output.sampleRate; }},
            {"audioBitRate", [](TDVDItem& i) -> Target { return &i.output.audioBitRate; }},
            {"channels", [](TDVDItem& i) -> Target { return &i.output.channels; }},
            {"audioEncoder", [](TDVDItem& i) -> Target { return &i.output.audioEncoder; }},
            {"videoEncoder", [](TDVDItem& i) -> Target { return &i.output.videoEncoder; }},
            {"volume", [](TDVDItem& i) -> Target { return &i.output.volume; }},
            {"maxSizeBytes", [](TDVDItem& i) -> Target { return &i.output.maxSizeBytes; }},
            {"hasEffects", [](TDVDItem& i) -> Target { return &i.effects.hasEffects; }},
            {"flip", [](TDVDItem& i) -> Target { return &i.effects.flip; }},
            {"mirror", [](TDVDItem& i) -> Target { return &i.effects.mirror; }},
            {"trimStart", [](TDVDItem& i) -> Target { return &i.trim.trimStart; }},
            {"trimEnd", [](TDVDItem& i) -> Target { return &i.trim.trimEnd; }},
            {"cropActive", [](TDVDItem& i) -> Target { return &i.crop.cropActive; }},
            // The selection's frame edges: the crop itself.
            {"cropLeftPx", [](TDVDItem& i) -> Target { return &i.crop.cropLeft; }},
            {"cropRightPx", [](TDVDItem& i) -> Target { return &i.crop.cropRight; }},
            {"cropTopPx", [](TDVDItem& i) -> Target { return &i.crop.cropTop; }},
            {"cropBottomPx", [](TDVDItem& i) -> Target { return &i.crop.cropBottom; }},
            {"cropLeft", [](TDVDItem& i) -> Target { return &i.crop.cropLeft; }},
            {"cropRight", [](TDVDItem& i) -> Target { return &i.crop.cropRight; }},
            {"cropTop", [](TDVDItem& i) -> Target { return &i.crop.cropTop; }},
            {"cropBottom", [](TDVDItem& i) -> Target { return &i.crop.cropBottom; }},
        };
        // The picture effects, by the effect table's names.
        for (const auto& e : edit::EffectSettings())
            f.emplace_back(e.name, [p = e.itemField](TDVDItem& i) -> Target { return &(i.effects.*p); });
        return f;
    }();
    return fields;
}

// The DVD button with its load mode, then the track lists' choices on every title.
Result<void> importDvd(const JobFlags& flags, const std::string& programFolder, PreparedBatch& b) {
    sources::DVDPlugIn plugin;
    if (auto started = sources::StartDVDPlugIn(plugin, programFolder); !started) return started.error();
    // Stays empty for "main" and "all"; the code below uses that to tell a list of numbers from
    // the two words.
    std::vector<int> wanted;
    if (flags.titles != "main" && flags.titles != "all") {
        size_t from = 0;
        // The "<=" lets an empty part behind a last comma reach the parser instead of being
        // dropped. For "1,3" the parts start at 0 and 2; then from becomes 4, past the length of
        // 3, and the loop ends.
        while (from <= flags.titles.size()) {
            // Without another comma find gives npos, and min turns that into the end of the text.
            const size_t comma = std::min(flags.titles.find(',', from), flags.titles.size());
            int64_t n = 0;
            // PrepareBatch recognises this error as a wrong flag value by its first word, so the
            // message must keep starting with --titles.
            if (!ParseInt64(flags.titles.substr(from, comma - from), n) || n < 1)
                return makeError("--titles takes main, all or title numbers such as 1,3, not \"" +
                                 flags.titles + "\"");
            wanted.push_back(static_cast<int>(n));
            from = comma + 1;
        }
    }
    sources::DvdImportOptions options;
    // A list of numbers also imports every title; those not asked for are removed further down.
    options.allTitles = flags.titles != "main";
    options.prepareItem = profiles::ProfileForNewItems(b.catalogue.at(b.profileIndex), b.profileIndex, true);
    const auto imported = sources::ImportDvdTitles(plugin, flags.dvd, b.list, options);
    if (imported.noTitles || b.list.empty()) return makeError(sources::kNoDvdTitlesMessage);
    // Checked against the number of titles in the source, not against the list, so a number that
    // does not exist is named in the error. A title that exists but did not get into the list
    // passes here.
    for (int n : wanted) {
        if (n > imported.titleCount)
            return makeError("no title " + std::to_string(n) + " (the source holds " +
                             std::to_string(imported.titleCount) + ")");
    }
    // Runs from the end because removeAt moves the later items down. With titles 1, 2, 3 and only
    // 3 wanted, the loop keeps index 2, then removes index 1 and index 0, and no item is passed
    // over.
    for (int i = b.list.count() - 1; i >= 0; --i) {
        TDVDItem& item = b.list.at(i);
        if (!wanted.empty()) {
            if (std::find(wanted.begin(), wanted.end(), item.choice.titleNumber) == wanted.end()) {
                b.list.removeAt(i);
                continue;
            }
            // A title asked for by number is converted whatever check mark the import gave it.
            // With "main" the import's own marks stay.
            item.checked = true;
        } else if (flags.titles == "all") {
            item.checked = true;
        }
    }
    // Reached when the numbers are within range but none of those titles is in the list.
    if (b.list.empty()) return makeError("none of the titles " + flags.titles + " could be read");
    const sources::TrackContext context{false, true, true};
    for (int i = 0; i < b.list.count(); ++i) {
        TDVDItem& item = b.list.at(i);
        // The track functions below take the list and no index, so the title has to be made the
        // current one before they are called.
        b.list.setCurrentIndex(i);
        const sources::TitleBlock& block = item.titleBlock;
        const std::string title = "title " + std::to_string(item.choice.titleNumber);
        // A track a title lacks falls back to the title's first, or to none; each title says so.
        if (flags.audio >= 0) {
            // Positions count from 1 and 0 means none, while the block's accessors count from 0.
            // With --audio 3 and a title of two tracks, position becomes 1, the note describes
            // track index 0 and that track is chosen. With no track at all position becomes 0.
            int position = flags.audio;
            if (position > block.audioCount()) {
                position = block.audioCount() > 0 ? 1 : 0;
                b.notes.push_back(
                    title + " has no audio track " + std::to_string(flags.audio) + ": " +
                    (position ? "its audio track 1 (" +
                                    sources::TrackText(block.audioLanguage(0), block.audioStreamId(0)) +
                                    ") is used"
                              : std::string("it is converted without sound")));
            }
            // At 0 the title has no audio track, so there is nothing to choose.
            if (position > 0) sources::AudioChanged(b.list, position, context);
        }
        if (flags.subtitle >= 0) {
            // Same fallback as for the sound. A flag value of 0 never exceeds the count, so it
            // passes without a note.
            int position = flags.subtitle;
            if (position > block.subtitleCount()) {
                position = block.subtitleCount() > 0 ? 1 : 0;
                b.notes.push_back(
                    title + " has no subtitle track " + std::to_string(flags.subtitle) + ": " +
                    (position ? "its subtitle track 1 (" +
                                    sources::TrackText(block.subtitleLanguage(0), block.subtitleStreamId(0)) +
                                    ") is burned in"
                              : std::string("it is converted without subtitles")));
            }
            // Called for position 0 as well, unlike the audio case: no subtitle is a choice of its
            // own and has to replace whatever the import selected.
            sources::SubtitleChanged(b.list, position, context);
        }
        // The channels the title's sound is mixed to; the output's follow once the profile is
        // applied (PrepareBatch).
        if (flags.channels && item.choice.audioId) item.choice.audioChannels = flags.channels;
        if (flags.deinterlace) sources::DeinterlaceChanged(b.list, true, context);
        if (block.damaged())
            b.notes.push_back(title + " is damaged: it cannot be read in full" +
                              std::string(flags.keepPartial ? "; what can be read is kept"
                                                            : " and fails where the disc cannot be read"));
    }
    // The loop above leaves the last title current; the batch starts again from the first.
    b.list.setCurrentIndex(0);
    // A filled dvdSource is what makes ResolveDvdLocators do its work; it is set only once the
    // whole import has succeeded.
    b.dvdSource = flags.dvd;
    return {};
}

// The profile named by --profile: a catalogue index, or a profile name.
Result<int> resolveProfile(const std::string& text, const profiles::Catalogue& catalogue,
                           const std::string& programFolder) {
    // No --profile: the stored default, passed through StartupProfileIndex together with the size
    // of the catalogue.
    if (text.empty())
        return profiles::StartupProfileIndex(app::Settings::ForProgram(programFolder).defaultProfile(),
                                             catalogue.count());
    // Text that parses as a whole number is always an index and never falls through to the name
    // search. A profile whose name is a plain number can thus be chosen only by its index. The
    // valid range is 0 to count - 1.
    int64_t n = 0;
    if (ParseInt64(text, n)) {
        if (n < 0 || n >= catalogue.count())
            return makeError("no profile " + text + " (the catalogue holds " +
                             std::to_string(catalogue.count()) + ")");
        return static_cast<int>(n);
    }
    const int index = catalogue.findByName(text);
    if (index < 0) return makeError("no profile named \"" + text + "\"");
    return index;
}

// Selects one entry of a panel list and lets the panel act on the items. Both failures, an unknown
// list and an unknown entry, return before the panel is applied, so the items keep their values.
Result<void> selectAndApply(profiles::PanelModel& panel, sources::SourceList& list,
                            const std::string& control, const std::string& text) {
    profiles::PanelList* l = panel.list(control);
    if (!l) return makeError("no panel list \"" + control + "\"");
    if (!l->select(text)) {
        // The message lists every entry, because the accepted texts depend on what the panel holds
        // at this moment.
        std::string error = "\"" + text + "\" is not an item of " + control + " (";
        for (size_t i = 0; i < l->items.size(); ++i)
            error += (i ? ", " : "") + l->items[i];
        return makeError(error + ")");
    }
    // Vbr_value only chooses the level; every other list applies the panel to all items.
    if (ToLower(control) != "vbr_value") profiles::ApplyPanel(panel, list);
    return {};
}

} // namespace

// Checks form only: known names, values present, numbers in range, and flags that fit together.
// Whether a profile, panel entry, field or title exists is found out later in PrepareBatch. Flags
// and files may be mixed in any order, and a flag given twice keeps its last value, except --panel
// and --set, which collect.
Result<JobFlags> ParseJobFlags(const Args& args) {
    JobFlags f;
    bool filesOnly = false;
    bool dvdOnly = false; // a flag that only a DVD source takes was given
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments shorter than two characters count as files, so a lone dash is a file name
        // here. After "--" everything is.
        if (filesOnly || a.size() < 2 || a[0] != '-') {
            f.files.push_back(a);
            continue;
        }
        if (a == "--") {
            filesOnly = true;
            continue;
        }
        // Flags without a value are compared as a whole. "--merge=1" therefore does not match,
        // goes on to the splitting below and is refused as an unknown option.
        if (a == "--merge") {
            f.merge = true;
            continue;
        }
        if (a == "--deinterlace") {
            f.deinterlace = true;
            dvdOnly = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string name = a;
        std::string value;
        bool hasValue = false;
        // Only the first "=" separates the name from the value: "--set=brightness=10" gives --set
        // and brightness=10. The form "--set brightness=10" ends in the same pair.
        if (const auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        // Tested before a value is fetched, so that an unknown option is reported itself and does
        // not first swallow the argument after it or complain about a missing one.
        const bool known = name == "--profile" || name == "--output-dir" || name == "--panel" ||
                           name == "--set" || name == "--vbr" || name == "--norm" || name == "--dvd" ||
                           name == "--titles" || name == "--audio" || name == "--subtitle" ||
                           name == "--channels" || name == "--max-size";
        if (!known) return makeError("unknown option " + a);
        if (!hasValue) {
            if (i + 1 >= args.size()) return makeError(name + " needs a value");
            // The next argument is taken as it is, even if it starts with a dash. This allows
            // negative numbers, but a forgotten value makes the following flag the value.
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
        } else if (name == "--dvd") {
            f.dvd = value;
        } else if (name == "--max-size") {
            const auto bytes = ParseSizeLimit(value);
            if (!bytes)
                return makeError("--max-size takes a size such as 25M, 8MiB or 1.5G, not \"" + value + "\"");
            f.maxSize = *bytes;
        } else if (name == "--titles" || name == "--audio" || name == "--subtitle" || name == "--channels") {
            dvdOnly = true;
            // Parsed once for all four flags. --titles ignores the result, since it also takes
            // words and lists, which importDvd checks.
            int64_t n = -1;
            const bool number = ParseInt64(value, n);
            if (name == "--titles") {
                f.titles = value;
            } else if (name == "--audio") {
                // The form is checked here: 1 to 8 passes. Whether a title really has that track
                // is known only after the import, where importDvd falls back to another choice.
                if (!number || n < 1 || n > 8)
                    return makeError("--audio takes a track number from 1, not \"" + value + "\"");
                f.audio = static_cast<int>(n);
            } else if (name == "--subtitle") {
                // 0 is allowed here, unlike for --audio, because it means no subtitle.
                if (!number || n < 0 || n > 32)
                    return makeError("--subtitle takes a track number, 0 for none, not \"" + value + "\"");
                f.subtitle = static_cast<int>(n);
            } else {
                if (!number || (n != 1 && n != 2))
                    return makeError("--channels takes 1 or 2, not \"" + value + "\"");
                f.channels = static_cast<int>(n);
            }
        } else {
            std::pair<std::string, std::string> pair;
            // --panel and --set share the NAME=VALUE form. Each goes into its own list in the
            // order given, which is the order in which PrepareBatch applies them.
            if (!splitPair(value, pair)) return makeError(name + " takes NAME=VALUE, not \"" + value + "\"");
            (name == "--panel" ? f.panel : f.sets).push_back(pair);
        }
    }
    // These checks wait for the end of the loop, so --dvd may stand before or after the flags and
    // names that depend on it.
    if (!f.dvd.empty() && !f.files.empty()) return makeError("give files or --dvd, not both");
    if (f.dvd.empty() && dvdOnly)
        return makeError("--titles, --audio, --subtitle, --channels and --deinterlace need --dvd");
    if (f.files.empty() && f.dvd.empty()) return makeError("no file given");
    return f;
}

convert::PanelChoices PreparedBatch::choices() const {
    // Reads the panel at the moment of the call, so it has to be called after PrepareBatch has
    // finished with the panel.
    return convert::PanelChoicesOf(panel, outputFolder, merge, list.dvdMode());
}

Result<PreparedBatch> PrepareBatch(const JobFlags& flags, const std::string& programFolder,
                                   const std::function<void(const sources::ImportSkip&)>& onSkip,
                                   bool* badValue) {
    // Marks an error as caused by a wrong flag value and hands it on unchanged. The mark is only
    // ever set, never cleared, so the caller must start it at false; callers that do not care may
    // pass null.
    const auto usage = [badValue](Error e) {
        if (badValue) *badValue = true;
        return e;
    };
    PreparedBatch b;
    auto catalogue = profiles::Catalogue::load(programFolder + "format.dat");
    if (!catalogue) return catalogue.error();
    // Stops here because at(profileIndex) below needs at least one profile.
    if (catalogue->count() == 0)
        return makeError("the profile catalogue " + programFolder + "format.dat is empty");
    b.catalogue = std::move(*catalogue);

    // Resolved before any import, since prepareItem of both import paths needs the profile, and a
    // wrong name should fail before files or a disc are read.
    auto resolved = resolveProfile(flags.profile, b.catalogue, programFolder);
    if (!resolved) return usage(resolved.error());
    b.profileIndex = *resolved;
    b.outputFolder =
        flags.outputDir.empty() ? app::Settings::ForProgram(programFolder).outputDir() : flags.outputDir;
    b.merge = flags.merge;

    if (!flags.dvd.empty()) {
        auto titles = importDvd(flags, programFolder, b);
        // rfind with position 0 tests whether the text starts with --titles. Only a malformed list
        // counts as a usage error; a title number the disc does not have is an ordinary failure.
        if (!titles)
            return titles.error().message.rfind("--titles", 0) == 0 ? usage(titles.error()) : titles.error();
    } else {
        // The add-video button: every accepted file becomes a checked item of the current profile.
        // A batch has no list to show, so no thumbnails: a picture decode less per file.
        sources::ImportOptions import;
        import.probe.thumbnail = false;
        import.prepareItem =
            profiles::ProfileForNewItems(b.catalogue.at(b.profileIndex), b.profileIndex, false);
        const auto imported = sources::ImportFiles(flags.files, b.list, import);
        // The skips are stored and reported before the test for an empty list below, so the
        // reasons are out even when the function returns an error.
        b.skipped = imported.skipped;
        if (onSkip)
            for (const auto& skip : b.skipped)
                onSkip(skip);
        if (!sources::MakeListReady(b.list)) return makeError("no file could be imported");
    }

    // The chooser's click on the profile.
    profiles::ApplyProfile(b.list, b.catalogue, b.profileIndex, b.panel);
    // --channels mixes a title's sound down and keeps it so in the output, whatever the profile's
    // channel count; a --panel or --set below still has the last word.
    if (flags.channels)
        for (int i = 0; i < b.list.count(); ++i)
            if (b.list.at(i).choice.audioId) b.list.at(i).output.channels = flags.channels;

    // Follows ApplyProfile, which is given the same panel. The remaining flags change that panel
    // or the items on top of the profile's values.
    if (!flags.vbr.empty()) {
        // The VBR box's click applies the panel; the level itself applies nothing.
        if (!b.panel.Vbr_value.select(flags.vbr))
            return usage(makeError("--vbr takes Highest, Medium or Lowest, not \"" + flags.vbr + "\""));
        // Level and check mark are both set before the panel is applied, so one call carries both
        // to the items. The VBR level alone would change nothing, as selectAndApply shows for a
        // --panel with Vbr_value.
        b.panel.VBR_CHECK = true;
        profiles::ApplyPanel(b.panel, b.list);
    }
    if (!flags.norm.empty())
        if (auto norm = selectAndApply(b.panel, b.list, "Norm", flags.norm); !norm)
            return usage(norm.error());
    // Each choice is applied to all items before the next one is selected, so later choices work
    // on the result of earlier ones.
    for (const auto& [control, text] : flags.panel)
        if (auto selected = selectAndApply(b.panel, b.list, control, text); !selected)
            return usage(makeError("--panel: " + selected.error().message));
    // Runs after all panel steps, because a panel applied later could replace a value set by hand.
    // The first refused value ends the whole preparation, and the half-changed batch is not
    // returned.
    for (const auto& [field, value] : flags.sets)
        for (int i = 0; i < b.list.count(); ++i)
            if (auto set = SetItemField(b.list.at(i), field, value); !set)
                return usage(makeError("--set: " + set.error().message));
    // Comes last, so --max-size wins over a maxSizeBytes given with --set. Without the flag such a
    // value stays.
    if (flags.maxSize > 0)
        for (int i = 0; i < b.list.count(); ++i)
            b.list.at(i).output.maxSizeBytes = flags.maxSize;
    return b;
}

// Neither function captures anything: the item, the source and the chapter arrive with each call.
// The hook can therefore outlive the batch it is used with.
convert::DvdTitleHook DvdHook() {
    convert::DvdTitleHook hook;
    hook.locator = [](const TDVDItem& item, const std::string& source, int fromChapter) {
        return sources::ItemLocatorText(item, source, fromChapter);
    };
    // The test is a real attempt to open the locator, so each call may cost disc reads.
    hook.decodesFrame = [](const std::string& locator) { return sources::ProbeTitle(locator).opened; };
    return hook;
}

// Sets sourceName of each checked title to a locator starting at the first chapter that opens.
// With three chapters of which the first fails, chapter 2 is tried next and, if it opens, its
// locator stays. If none opens, the locator of the last chapter remains. A title with no chapters
// keeps its name, and a batch of files is left alone.
void ResolveDvdLocators(PreparedBatch& batch) {
    if (batch.dvdSource.empty()) return;
    const convert::DvdTitleHook hook = DvdHook();
    for (int i = 0; i < batch.list.count(); ++i) {
        TDVDItem& item = batch.list.at(i);
        if (!item.checked) continue;
        for (int from = 1; from <= item.titleBlock.chapterCount(); ++from) {
            item.source.sourceName = hook.locator(item, batch.dvdSource, from);
            if (hook.decodesFrame(item.source.sourceName)) break;
        }
    }
}

// Computes the selection and scales from the stored crop each time, so they cannot drift apart
// from it. Without a stored crop or a usable picture size it returns the default values.
ShownCrop ShownCropOf(const TDVDItem& item) {
    ShownCrop shown;
    const edit::DisplayGeometry g = edit::BeforeGeometry(item.source.sourceWidth, item.source.sourceHeight);
    if (!item.crop.stored() || !g.valid()) return shown;
    const sources::ItemCrop& c = item.crop;
    // The crop is in frame pixels and the selection in the pixels of the dialog's picture, with
    // fractions. The fractions are rounded to whole numbers only for showing.
    const edit::RectF sel = edit::SelectionFromCrop({c.cropLeft, c.cropTop, c.cropRight, c.cropBottom}, g);
    shown.selLeft = static_cast<int32_t>(edit::RoundEven(sel.left));
    shown.selTop = static_cast<int32_t>(edit::RoundEven(sel.top));
    shown.selRight = static_cast<int32_t>(edit::RoundEven(sel.right));
    shown.selBottom = static_cast<int32_t>(edit::RoundEven(sel.bottom));
    shown.scaleX = g.scaleX;
    shown.scaleY = g.scaleY;
    return shown;
}

namespace {

// The selection's edges, each with the crop edge it shows.
struct SelectionKey {
    const char* name;
    // The three member pointers of a key must name the same edge: in the selection, in the
    // converted crop and in the item. Mixing them would write one edge's value into another.
    double edit::RectF::*selection;
    int edit::CropRect::*crop;
    int32_t sources::ItemCrop::*item;
};
// The names are compared without regard to case by SetItemField, which looks here before it
// searches the field table.
const SelectionKey kSelectionKeys[] = {
    {"selLeft", &edit::RectF::left, &edit::CropRect::left, &sources::ItemCrop::cropLeft},
    {"selTop", &edit::RectF::top, &edit::CropRect::top, &sources::ItemCrop::cropTop},
    {"selRight", &edit::RectF::right, &edit::CropRect::right, &sources::ItemCrop::cropRight},
    {"selBottom", &edit::RectF::bottom, &edit::CropRect::bottom, &sources::ItemCrop::cropBottom},
};

// A selection edge (control pixels) sets the crop edge it shows on the edit dialog's "before"
// picture of this item's source.
Result<void> setSelectionEdge(TDVDItem& item, const SelectionKey& key, const std::string& value) {
    int64_t v = 0;
    // ParseInt64 accepts more than the field can hold, so the 32-bit range is checked here before
    // anything is converted.
    if (!ParseInt64(value, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return makeError(std::string(key.name) + " cannot take \"" + value + "\"");
    const int w = item.source.sourceWidth, h = item.source.sourceHeight;
    const edit::DisplayGeometry g = edit::BeforeGeometry(w, h);
    // Without a usable picture size there is no scale between the dialog's picture and the frame,
    // so the value cannot be converted.
    if (!g.valid()) return makeError(std::string(key.name) + " needs the source's picture size");
    sources::ItemCrop& c = item.crop;
    // The item stores no selection, so the present one is rebuilt from the crop, the one edge is
    // replaced, and the whole is converted back.
    edit::RectF selection = edit::SelectionFromCrop({c.cropLeft, c.cropTop, c.cropRight, c.cropBottom}, g);
    selection.*key.selection = static_cast<double>(v);
    // Clamping needs all four edges and the frame size, but only the edge that was named is
    // stored. The other three keep their exact values instead of picking up rounding from the trip
    // to control pixels and back. Since each call starts from the stored crop, several edges are
    // set one after the other.
    c.*key.item = edit::ClampCrop(edit::CropFromSelection(selection, g), w, h).*key.crop;
    return {};
}

} // namespace

// Names are matched without regard to case. Those that are not plain fields come first: selection
// edges, scales and the aspect code; the rest is looked up in itemFields. A value is checked in
// full before it is written, so an error leaves the item as it was.
Result<void> SetItemField(TDVDItem& item, const std::string& field, const std::string& value) {
    const std::string wanted = ToLower(field);
    int64_t whole = 0;
    for (const SelectionKey& key : kSelectionKeys)
        if (ToLower(key.name) == wanted) return setSelectionEdge(item, key, value);
    if (wanted == "scalex" || wanted == "scaley") {
        // The scales follow from the picture's size: a number is taken and changes nothing.
        double d = 0;
        if (!ParseDouble(value, d)) return makeError(field + " cannot take \"" + value + "\"");
        return {};
    }
    // Handled apart from the table because the title block offers a setter and no field whose
    // address could be taken.
    if (wanted == "aspectcode") {
        if (!ParseInt64(value, whole) || whole < std::numeric_limits<int32_t>::min() ||
            whole > std::numeric_limits<int32_t>::max()) {
            return makeError("aspectCode takes an integer, not \"" + value + "\"");
        }
        item.titleBlock.setAspectCode(static_cast<int32_t>(whole));
        return {};
    }
    // The first matching name wins, and the loop returns from inside, whether the value was taken
    // or refused.
    for (const auto& [name, at] : itemFields()) {
        if (ToLower(name) != wanted) continue;
        const std::string bad = std::string(name) + " cannot take \"" + value + "\"";
        const Target target = at(item);
        // The pointer type held by target chooses the parser, so a new field in the table needs no
        // change here as long as its type is among the five.
        if (auto p = std::get_if<int32_t*>(&target)) {
            // The range test keeps the cast from wrapping: 3000000000 is refused for a 32-bit
            // field, while a 64-bit field such as trimStart takes it.
            if (!ParseInt64(value, whole) || whole < std::numeric_limits<int32_t>::min() ||
                whole > std::numeric_limits<int32_t>::max()) {
                return makeError(bad);
            }
            **p = static_cast<int32_t>(whole);
        } else if (auto p64 = std::get_if<int64_t*>(&target)) {
            if (!ParseInt64(value, whole)) {
                return makeError(bad);
            }
            **p64 = whole;
        } else if (auto pd = std::get_if<double*>(&target)) {
            double d = 0;
            if (!ParseDouble(value, d)) {
                return makeError(bad);
            }
            **pd = d;
        } else if (auto pb = std::get_if<bool*>(&target)) {
            const std::string v = ToLower(value);
            // Only these four spellings, in any case, are accepted; "yes" or "2" is an error and
            // does not silently become false.
            if (v != "0" && v != "1" && v != "true" && v != "false") {
                return makeError(bad);
            }
            **pb = v == "1" || v == "true";
        } else {
            *std::get<std::string*>(target) = value;
        }
        return {};
    }
    // Reached only when neither the special names nor the table matched, so the message quotes the
    // name as it was typed.
    return makeError("no item field \"" + field + "\"");
}

} // namespace clipmoth::cli
