/*
 * Turns the checked items into jobs: one per item, or a single job holding all of them when
 * choices.join is set. Items go through the option builder in list order with the same batch
 * record, so what one build leaves there reaches the next.
 */
#include "convert/PlanBatch.h"

namespace clipmoth::convert {

std::vector<PlannedJob> PlanBatch(sources::SourceList& list, const profiles::Catalogue& catalogue,
                                  const PanelChoices& choices, BatchContext& batch) {
    // A merged file's size limit covers every input: the fit works on their summed lengths.
    int64_t mergedLengthUs = 0;
    // The sum must be complete before the first build, hence a pass of its own: inputs of 60 s and
    // 30 s are both built against 90,000,000 microseconds.
    if (choices.join) {
        for (int i = 0; i < list.count(); ++i) {
            const auto& item = list.at(i);
            if (item.checked && item.output.profileName != "---" && item.texts.stateText != "Done")
                mergedLengthUs += JobLengthUs(item);
        }
    }
    std::vector<PlannedJob> jobs;
    PlannedJob merged;
    for (int i = 0; i < list.count(); ++i) {
        auto& item = list.at(i);
        if (!item.checked) continue;
        std::optional<FitOutcome> fit;
        auto output =
            BuildOutputOptions(item, catalogue, choices, batch, &fit, choices.join ? mergedLengthUs : -1);
        if (!output) continue; // nothing to build: skipped, never given another item's options
        list.notifyChanged(i); // the builder writes some fields back
        if (choices.join) {
            merged.items.push_back(item.id);
            // Reads the plan through a pointer into fit, so it must run before fit is moved away
            // below.
            merged.inputs.push_back(BuildMergedInputOptions(item, choices, fit ? &fit->plan : nullptr));
            merged.outputs.push_back(std::move(*output));
            merged.fits.push_back(std::move(fit));
        } else {
            PlannedJob job;
            job.items.push_back(item.id);
            job.inputs.push_back(BuildInputOptions(item));
            job.outputs.push_back(std::move(*output));
            job.fits.push_back(std::move(fit));
            jobs.push_back(std::move(job));
        }
    }
    // A job without items would make output() call back() on an empty vector.
    if (choices.join && !merged.items.empty()) jobs.push_back(std::move(merged));
    return jobs;
}

} // namespace clipmoth::convert
