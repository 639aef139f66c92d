#pragma once
// Turns one source item and the few main-window choices it depends on into one transcoding job:
// the input record and the output record (path, option string, hook and join flags).
// Pure apart from the FFmpeg look-ups, the output folder's existence tests and the fields it
// writes back into the item (output size, encoder names, hasEffects).
#include "convert/FitToSize.h"
#include "media/Transcoder.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/DVDItem.h"

#include <optional>
#include <set>
#include <string>

namespace clipmoth::convert {

// What the builder reads of the main window at build time.
struct PanelChoices {
    bool vbrChecked = false; // VBR_CHECK
    int vbrIndex = -1;       // Vbr_value: 0 Highest, 1 Medium, 2 Lowest, -1 none
    int normIndex = 0;       // Norm: 0 Auto, 1 PAL, 2 NTSC
    std::string normText = "Auto";
    int audioEncoderIndex = 0; // Audio_Encoder's item index
    std::string outputFolder;  // EDIT1
    bool join = false;         // Join_check
    bool dvdMode = false;      // the list holds DVD titles
};

// The builder's view of the panel: VBR, its level, Norm and the audio encoder's position.
PanelChoices PanelChoicesOf(const profiles::PanelModel& panel, const std::string& outputFolder, bool join,
                            bool dvdMode);

// State shared by the builds of one batch.
struct BatchContext {
    int processorCount = 1;
    int encoderLoad = 0;              // raised by jobs with multi-threaded encoders; reset per batch
    std::set<std::string> takenPaths; // output paths already given to a job of this batch
    // Test seam: a container overhead that replaces the measured one in every fit of the batch.
    std::optional<ContainerOverhead> fitOverhead;
};

// How a job with a size limit (the item's maxSizeBytes) was fitted: nothing for a job without
// one. A refused fit still builds the options; the caller must not submit them.
struct FitOutcome {
    FitPlan plan;
    int64_t limitBytes = 0;
    int64_t lengthUs = 0;
};

struct Job {
    media::InputOptions input;
    media::OutputOptions output;
};

media::InputOptions BuildInputOptions(const sources::TDVDItem& item);
// One input of a merged job: the item's own trimmed range, its start ("-ss") and its trimmed
// length as an input "-t". The merged output (built with PanelChoices::join) carries no "-t".
media::InputOptions BuildMergedInputOptions(const sources::TDVDItem& item);
// The same with the item's own picture chain (" -vf ..."): its crop, bars and scale into the
// merged output's frame, worked out from its own size and aspect ("null" when it needs none).
// Call it after BuildOutputOptions has built the item (it reads the fields that writes back).
// With a fit (the merged job's), the common frame is the fit's.
media::InputOptions BuildMergedInputOptions(const sources::TDVDItem& item, const PanelChoices& panel,
                                            const FitPlan* fit = nullptr);

// Nothing for an item whose profile is "---" or whose state is "Done": such items are skipped,
// never given another item's options. The output path counts batch.takenPaths as existing and
// is added to it, so two jobs of one batch never write one file. With panel.join the options
// have no "-t" (see BuildMergedInputOptions).
// A size limit on the item (maxSizeBytes) fits the job to it (FitToSize.h): its video and audio
// rates, capped rate control and, when needed, a smaller frame; no stream is copied; the output
// record carries the limit. fitLengthUs replaces the item's own trimmed length (a merge: the
// sum of its inputs'); fit, when given, receives how the job was fitted.
std::optional<media::OutputOptions> BuildOutputOptions(sources::TDVDItem& item,
                                                       const profiles::Catalogue& catalogue,
                                                       const PanelChoices& panel, BatchContext& batch,
                                                       std::optional<FitOutcome>* fit = nullptr,
                                                       int64_t fitLengthUs = -1);

// The length a job of this item converts: its trimmed range, or the whole source when the range
// is not set (µs).
int64_t JobLengthUs(const sources::TDVDItem& item);

// The encoder FFmpeg picks by default for the output format of this file name's extension
// (kind: 'v' video, 'a' audio); empty when any look-up fails.
std::string GuessEncoder(const std::string& fileName, char kind);
// The AV1 encoder today's AV1 profiles use: libaom-av1, librav1e or libsvtav1, the first the
// libraries have; "av1" (which no encoder answers to) when they have none.
std::string AvailableAv1Encoder();
// "libfaac" when the libraries have it, otherwise "aac".
std::string ChooseAacEncoder();

} // namespace clipmoth::convert
