/*
 * One routine fills a single item, and both the whole-list change and the import callback go
 * through it, so old and new items end up with the same fields set. The list version writes the
 * items, then loads the panel, and notifies the observers last.
 */
#include "profiles/ApplyProfile.h"

namespace clipmoth::profiles {

// The estimate is handed the item itself, so the output fields have to be filled before it is
// asked for.
void ApplyProfileToItem(const TFormat& p, int profileIndex, sources::TDVDItem& item, bool dvdMode) {
    item.output.profileIndex = profileIndex;
    item.output.profileName = p.Name;
    item.output.outputExt = p.Ext;
    item.output.outputWidth = p.Width;
    item.output.outputHeight = p.Height;
    item.output.videoBitRate = p.VideoBitRate;
    item.output.frameRate = p.FrameRate;
    item.output.sampleRate = p.SampleRate;
    item.output.audioBitRate = p.AudioBitRate;
    item.output.channels = p.ChannelCount;
    item.output.audioEncoder = p.AudioEncoder;
    item.output.videoEncoder = p.VideoEncoder;
    item.output.maxSizeBytes = p.MaxSize;
    // In DVD mode the estimate follows the chosen profile's own encoder.
    item.texts.outputSizeText = OutputSizeEstimate(item, dvdMode, p.VideoEncoder);
    item.texts.stateText = "Ready";
}

bool ApplyProfile(sources::SourceList& list, const Catalogue& catalogue, int p, PanelModel& panel) {
    if (!catalogue.contains(p) || list.empty()) return false;
    const TFormat& profile = catalogue.at(p);
    for (int i = 0; i < list.count(); ++i)
        ApplyProfileToItem(profile, p, list.at(i), list.dvdMode());
    // The early return for an empty list keeps count() - 1 from being -1 here.
    panel.Load(profile, list.at(list.count() - 1));
    list.notifyAllChanged();
    return true;
}

std::function<void(sources::TDVDItem&)> ProfileForNewItems(const TFormat& p, int profileIndex,
                                                           bool dvdTitles) {
    return [p, profileIndex, dvdTitles](sources::TDVDItem& item) {
        ApplyProfileToItem(p, profileIndex, item, dvdTitles);
    };
}

} // namespace clipmoth::profiles
