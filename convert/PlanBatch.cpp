#include "convert/PlanBatch.h"

namespace clipmoth::convert {

std::vector<PlannedJob> PlanBatch(sources::SourceList& list, const profiles::Catalogue& catalogue,
                                  const PanelChoices& choices, BatchContext& batch) {
    std::vector<PlannedJob> jobs;
    PlannedJob merged;
    for (int i = 0; i < list.count(); ++i) {
        auto& item = list.at(i);
        if (!item.checked) continue;
        auto output = BuildOutputOptions(item, catalogue, choices, batch);
        if (!output) continue; // nothing to build: skipped, never given another item's options
        list.notifyChanged(i); // the builder writes some fields back
        if (choices.join) {
            merged.items.push_back(item.id);
            merged.inputs.push_back(BuildMergedInputOptions(item, choices));
            merged.outputs.push_back(std::move(*output));
        } else {
            PlannedJob job;
            job.items.push_back(item.id);
            job.inputs.push_back(BuildInputOptions(item));
            job.outputs.push_back(std::move(*output));
            jobs.push_back(std::move(job));
        }
    }
    if (choices.join && !merged.items.empty()) jobs.push_back(std::move(merged));
    return jobs;
}

} // namespace clipmoth::convert
