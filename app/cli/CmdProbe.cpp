// clipmoth-cli probe FILE...: imports the files into a fresh source list as the add-video button
// does, and prints what each item holds, or why a file was skipped.
#include "app/cli/Commands.h"
#include "app/cli/JobFlags.h"

#include "settings/Settings.h"
#include "common/TextFormat.h"
#include "edit/EffectTable.h"
#include "media/Libraries.h"
#include "platform/ProgramFolder.h"
#include "profiles/ApplyProfile.h"
#include "profiles/Format.h"
#include "sources/FileImport.h"

#include <cstdio>
#include <string>

namespace clipmoth::cli {

namespace {

// One value per line: a name holding a line break must not start a new line of its own.
std::string oneLine(const std::string& s) {
    // Example: a name made of a, a line feed and b prints as a\nb on one line. Characters other
    // than line feed and carriage return pass unchanged.
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The other overloads turn their value into text and end here, so the escaping and the "name:
// value" layout exist in one place.
void field(const char* name, const std::string& value) {
    std::printf("%s: %s\n", name, oneLine(value).c_str());
}
void field(const char* name, int64_t value) {
    field(name, std::to_string(value));
}
void field(const char* name, int32_t value) {
    field(name, std::to_string(value));
}
void field(const char* name, double value) {
    field(name, FormatNumber(value));
}
// A string literal passed as the value would choose this overload, because a pointer converts to
// bool before it converts to std::string. That is why literals are wrapped in std::string here and
// at the callers; without the wrapping, this method would call itself without end.
void field(const char* name, bool value) {
    field(name, std::string(value ? "true" : "false"));
}

// The fields the import fills, by their item names, in the order of the fill.
void printItem(const sources::TDVDItem& it) {
    field("sourceName", it.source.sourceName);
    field("checked", it.checked);
    field("durationUs", it.source.durationUs);
    field("durationText", it.texts.durationText);
    field("sourceSizeText", it.texts.sourceSizeText);
    // A picture prints as width x height x bits per pixel: 160 by 120 with 3 bytes per pixel gives
    // 160x120x24.
    field("thumbnail", it.texts.thumbnail.empty() ? std::string("empty")
                                                  : std::to_string(it.texts.thumbnail.width) + "x" +
                                                        std::to_string(it.texts.thumbnail.height) + "x" +
                                                        std::to_string(it.texts.thumbnail.bytesPerPixel * 8));
    field("profileIndex", it.output.profileIndex);
    field("profileName", it.output.profileName);
    field("outputExt", it.output.outputExt);
    field("outputWidth", it.output.outputWidth);
    field("outputHeight", it.output.outputHeight);
    field("videoBitRate", it.output.videoBitRate);
    field("frameRate", it.output.frameRate);
    field("sampleRate", it.output.sampleRate);
    field("audioBitRate", it.output.audioBitRate);
    field("channels", it.output.channels);
    field("audioEncoder", it.output.audioEncoder);
    field("videoEncoder", it.output.videoEncoder);
    field("sourceWidth", it.source.sourceWidth);
    field("sourceHeight", it.source.sourceHeight);
    // These three values come from the title block through its getters, not from plain fields of
    // the item.
    field("pictureWidth", it.titleBlock.pictureWidth());
    field("pictureHeight", it.titleBlock.pictureHeight());
    field("aspectCode", it.titleBlock.aspectCode());
    field("volume", it.output.volume);
    field("progressPercent", it.job.progressPercent);
    field("jobPositionUs", it.job.jobPositionUs);
    field("jobTotalUs", it.job.jobTotalUs);
    field("statusText", it.job.statusText);
    field("hasVideo", it.source.hasVideo);
    field("hasAudio", it.source.hasAudio);
    field("sourceVideoBitRate", it.source.sourceVideoBitRate);
    field("sourceVideoCodec", it.source.sourceVideoCodec);
    field("sourceAudioCodec", it.source.sourceAudioCodec);
    field("sourceFrameRate", it.source.sourceFrameRate);
    field("sourceNominalFrameRate", it.source.sourceNominalFrameRate);
    field("sourceColorTransfer", it.source.sourceColorTransfer);
    field("sourceBitDepth", it.source.sourceBitDepth);
    field("sourceSampleRate", it.source.sourceSampleRate);
    field("sourceAudioBitRate", it.source.sourceAudioBitRate);
    field("sourceChannels", it.source.sourceChannels);
    field("sourceAspectText", it.source.sourceAspectText);
    field("outputSizeText", it.texts.outputSizeText);
    field("stateText", it.texts.stateText);
    field("outputBaseName", it.output.outputBaseName);
    field("outputName", it.output.outputName);
    field("sourceKind", it.source.sourceKind);
    field("trimStart", it.trim.trimStart);
    field("trimEnd", it.trim.trimEnd);
    // The effects come from the shared table through member pointers, so an effect added there is
    // printed without a change here. SetItemField takes its effect names from the same table.
    for (const auto& e : edit::EffectSettings())
        field(e.name, it.effects.*e.itemField);
    field("flip", it.effects.flip);
    field("mirror", it.effects.mirror);
    field("cropActive", it.crop.cropActive);
    // The item keeps one crop, in frame pixels; the selection's edges and the selection and scales
    // the edit dialog shows are printed from it.
    const ShownCrop shown = ShownCropOf(it);
    const sources::ItemCrop& c = it.crop;
    // Each crop edge is printed under two names, such as cropLeftPx and cropLeft, and both read
    // the same stored value. SetItemField accepts both names as well. The four sel values are
    // computed from the crop and are not stored.
    const std::pair<const char*, int32_t> crop[] = {
        {"cropLeftPx", c.cropLeft},     {"cropRightPx", c.cropRight},   {"cropTopPx", c.cropTop},
        {"cropBottomPx", c.cropBottom}, {"selLeft", shown.selLeft},     {"selRight", shown.selRight},
        {"selTop", shown.selTop},       {"selBottom", shown.selBottom}, {"cropLeft", c.cropLeft},
        {"cropRight", c.cropRight},     {"cropTop", c.cropTop},         {"cropBottom", c.cropBottom}};
    for (const auto& [name, value] : crop)
        field(name, value);
    field("scaleX", shown.scaleX);
    field("scaleY", shown.scaleY);
}

// The current profile of the program folder's catalogue and settings. Without a readable
// catalogue, a profile that keeps every source setting stands in, with a warning.
struct CurrentProfile {
    profiles::TFormat format;
    int index = 0;
};

CurrentProfile currentProfile() {
    const std::string folder = platform::ProgramFolder();
    CurrentProfile p;
    // The file name is appended without a separator, so the folder text must already end in one.
    auto catalogue = profiles::Catalogue::load(folder + "format.dat");
    // An empty catalogue is treated like an unreadable one, because at() needs at least one entry.
    // The warning below tells the two cases apart.
    if (catalogue && catalogue->count() > 0) {
        p.index = profiles::StartupProfileIndex(app::Settings::ForProgram(folder).defaultProfile(), catalogue->count());
        p.format = catalogue->at(p.index);
        return p;
    }
    std::fprintf(stderr, "clipmoth-cli probe: no profile catalogue in %s (%s); sizes use the source rates\n",
                 folder.c_str(), catalogue ? "empty" : catalogue.error().full().c_str());
    p.format.Name = "Source";
    p.format.Width = p.format.Height = -1;
    p.format.VideoBitRate = p.format.AudioBitRate = p.format.SampleRate = -1;
    p.format.FrameRate = -1;
    p.format.ChannelCount = -1;
    return p;
}

} // namespace

// Returns 2 for a usage error, 1 when at least one file was skipped and 0 when every file was
// accepted. Arguments are sorted out completely before the first import, so a wrong option stops
// the command before any file is opened.
int runProbe(const Args& allArgs) {
    // The libraries' own complaints about damaged files only when asked for.
    Args args;
    bool verbose = false;
    bool help = false;
    bool namesOnly = false; // after "--" every argument is a file name, even one starting with a dash
    for (const auto& a : allArgs) {
        // Once "--" was seen, this test comes first, so a second "--" or a "--verbose" behind it
        // is a file name.
        if (namesOnly)
            args.push_back(a);
        else if (a == "--")
            namesOnly = true;
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--help" || a == "-h")
            help = true;
        else if (a.size() > 1 && a[0] == '-') {
            // A lone dash and an empty argument do not get here: the size test sends them on as
            // file names. An unknown option ends the command even when --help stands after it.
            std::fprintf(stderr, "clipmoth-cli probe: unknown option %s (put -- before a file name that starts "
                                 "with a dash)\n",
                         a.c_str());
            return 2;
        } else
            args.push_back(a);
    }
    // Help that was asked for is a result: stdout and exit code 0. The same text for a missing
    // file name is an error: stderr and exit code 2.
    if (args.empty() || help) {
        std::fprintf(help ? stdout : stderr,
                     "usage: clipmoth-cli probe [--verbose] [--] FILE...\n"
                     "Imports the files as the add-video button does and prints each item's fields,\n"
                     "or \"skipped: REASON\". --verbose lets the libraries report what they find wrong\n"
                     "with a file on stderr. Exit code 0 when every file was accepted, 1 otherwise.\n");
        return help ? 0 : 2;
    }
    // Set before the first import, so that the choice holds for all the files.
    media::ShowLibraryLog(verbose);
    const CurrentProfile profile = currentProfile();
    // One list serves all the files, so it grows by one item with each accepted file.
    sources::SourceList list;
    bool allAccepted = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) std::printf("\n");
        std::printf("file: %s\n", oneLine(args[i]).c_str());
        sources::ImportOptions import;
        import.prepareItem = profiles::ProfileForNewItems(profile.format, profile.index, false);
        // Each file is imported by a call of its own, so added and skipped speak of this file
        // alone. A single call with all the names would leave the results to be matched to the
        // files afterwards.
        const auto result = sources::ImportFiles({args[i]}, list, import);
        if (result.added == 1) {
            // The item just imported is read from the end of the list; the earlier ones belong to
            // files already printed.
            printItem(list.at(list.count() - 1));
        } else {
            allAccepted = false;
            // The reason is taken from the first skip record; a file that was neither added nor
            // recorded as skipped prints "unknown".
            field("skipped", result.skipped.empty() ? std::string("unknown") : result.skipped.front().reason);
        }
        // Output to a pipe or a file is buffered. Flushing after each record keeps it ahead of the
        // messages the next import may write to stderr, and keeps it if that import ends the
        // program.
        std::fflush(stdout);
    }
    return allAccepted ? 0 : 1;
}

} // namespace clipmoth::cli
