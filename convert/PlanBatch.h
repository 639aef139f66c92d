#pragma once
// The jobs a batch consists of, built for every checked item of the list in list order with the
// option builder, before anything is opened. The batch runner submits exactly these jobs; the
// command-line tool's "plan" prints them.
// Thread: the interface thread (it reads the items and writes the fields the builder writes back).
#include "convert/OptionBuilder.h"
#include "media/Transcoder.h"
#include "profiles/Format.h"
#include "sources/DVDItem.h"

#include <vector>

namespace clipmoth::convert {

// One job: one input per item (several in merge mode, in list order) and, for each of them, the
// output record built for that item. A single job uses its only output; a merged job uses the
// output of the last of its inputs that the transcoder accepted (output() when all were).
struct PlannedJob {
    std::vector<sources::ItemId> items;
    std::vector<media::InputOptions> inputs;
    std::vector<media::OutputOptions> outputs;
    // How each output was fitted to its size limit (nothing without one); a merge's limit covers
    // the merged file, so every input's fit is worked out on the summed length.
    std::vector<std::optional<FitOutcome>> fits;

    const media::OutputOptions& output() const { return outputs.back(); }
    const std::optional<FitOutcome>& fit() const { return fits.back(); }
};

// Every checked item in list order, as the convert button builds them: items for which the
// builder returns nothing (profile "---", state "Done") are left out; with choices.join all built
// items are the inputs of one job (each its own trimmed range). batch carries the encoder load
// and the output paths taken so far; its processorCount must be set by the caller.
std::vector<PlannedJob> PlanBatch(sources::SourceList& list, const profiles::Catalogue& catalogue,
                                  const PanelChoices& choices, BatchContext& batch);

} // namespace clipmoth::convert
