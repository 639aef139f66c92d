#pragma once
// The flags that describe a batch on the command line, and the pipeline that turns them into a
// prepared source list, as the window would hold it just before the convert button is pressed:
// import the files -> apply the profile to every item (as the chooser does) -> --vbr / --norm
// -> each --panel in order (selected and applied as the panel's change handler does) -> each
// --set in order (an item field on every item). convert::PlanBatch then builds every checked item
// as the batch runner does, without converting. Used by "plan" and "convert".
#include "app/cli/Commands.h"
#include "common/Result.h"
#include "convert/BatchRunner.h"
#include "convert/OptionBuilder.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/DVDItem.h"
#include "sources/FileImport.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace clipmoth::cli {

struct JobFlags {
    std::string profile;   // --profile INDEX|NAME; empty: the stored current profile
    std::string outputDir; // --output-dir; empty: the stored output folder
    std::vector<std::pair<std::string, std::string>> panel; // --panel CONTROL=TEXT, in order
    std::vector<std::pair<std::string, std::string>> sets;  // --set FIELD=VALUE, in order
    std::string vbr;                                        // --vbr Highest|Medium|Lowest; empty: VBR off
    std::string norm;                                       // --norm Auto|PAL|NTSC; empty: the profile's norm
    bool merge = false;                                     // --merge
    int64_t maxSize = 0; // --max-size, bytes: every item's size limit (the merged file's with --merge)
    std::vector<std::string> files;
    // In place of files, the titles of a DVD source (a drive, a VIDEO_TS folder or an ISO image).
    std::string dvd;             // --dvd SOURCE
    std::string titles = "main"; // --titles main|all|N,... (title numbers)
    int audio = -1;              // --audio N: the N-th audio track (1 = the first); -1 as imported
    int subtitle = -1;           // --subtitle N: the N-th subtitle track, 0 none; -1 as imported
    int channels = 0;            // --channels 1|2; 0 as imported
    bool deinterlace = false;    // --deinterlace
    bool keepPartial = false;    // convert --keep-partial: a damaged title keeps what can be read
};

// The flag lines of a usage text, for the commands that take these flags.
extern const char* const kJobFlagsUsage;

// Parses the flags and the file names. Unknown flags, missing values, a FIELD=VALUE without
// "=", and no file at all are errors with a message fit for stderr.
Result<JobFlags> ParseJobFlags(const Args& args);

struct PreparedBatch {
    profiles::Catalogue catalogue;
    sources::SourceList list;
    profiles::PanelModel panel;
    int profileIndex = 0;
    std::string outputFolder;
    bool merge = false;
    std::vector<sources::ImportSkip> skipped; // files the import refused, with the reason
    std::string dvdSource;                    // the DVD source of the titles; empty for files
    // What the person should know about the titles: a track a title lacks and what it takes
    // instead, a title that cannot be read in full.
    std::vector<std::string> notes;

    // What the builder reads of the window now.
    convert::PanelChoices choices() const;
};

// Runs the pipeline in the program folder (format.dat, Se001.ini). Fails with a message when the
// catalogue cannot be read, the profile is unknown, no file could be imported, or a --vbr,
// --norm, --panel or --set names something that does not exist. onSkip (may be empty) hears of
// every file the import refused, also when the pipeline then fails. badValue (may be null) is
// set when the failure is a flag's value (a usage error: exit code 2).
Result<PreparedBatch> PrepareBatch(const JobFlags& flags, const std::string& programFolder,
                                   const std::function<void(const sources::ImportSkip&)>& onSkip = {},
                                   bool* badValue = nullptr);

// The batch runner's DVD hook: the titles' locators on the run's DVD source, tried chapter by chapter.
convert::DvdTitleHook DvdHook();
// What the runner does before a batch of DVD titles, for "plan": every checked title's
// sourceName becomes its locator from the first chapter that decodes.
void ResolveDvdLocators(PreparedBatch& batch);

// The crop as the edit dialog shows it on its "before" picture of the item's source: the
// selection (control pixels, rounded) and the picture's frame pixels per control pixel; zero while
// the item stores no crop. The tool prints these beside the crop, which the item keeps in frame
// pixels.
struct ShownCrop {
    int32_t selLeft = 0, selRight = 0, selTop = 0, selBottom = 0;
    double scaleX = 0, scaleY = 0;
};
ShownCrop ShownCropOf(const sources::TDVDItem& item);

// Sets one item field by its name ("brightness", "trimStart", "cropActive", "sourceFrameRate",
// "aspectCode" for the title block's aspect code, ...; letter case ignored). Integers are
// decimal, flags 0/1/true/false, texts taken as they are. Fails with a message on an unknown
// field or a value that does not fit. The crop's other names: cropLeftPx... set the crop's edges
// like cropLeft...; selLeft... set the edge that selection edge shows on the edit dialog's
// picture (ShownCrop); scaleX and scaleY take a number and change nothing.
Result<void> SetItemField(sources::TDVDItem& item, const std::string& field, const std::string& value);

} // namespace clipmoth::cli
