#include "profiles/ApplyProfile.h"

namespace clipmoth::profiles {

void ApplyProfileToItem(const TFormat& p, int profileIndex, sources::TDVDItem& item, bool dvdMode) {
    item.profileIndex = profileIndex;
    item.profileName = p.Name;
    item.outputExt = p.Ext;
    item.outputWidth = p.Width;
    item.outputHeight = p.Height;
    item.videoBitRate = p.VideoBitRate;
    item.frameRate = p.FrameRate;
    item.sampleRate = p.SampleRate;
    item.audioBitRate = p.AudioBitRate;
    item.channels = p.ChannelCount;
    item.audioEncoder = p.AudioEncoder;
    item.videoEncoder = p.VideoEncoder;
    item.maxSizeBytes = p.MaxSize;
    // In DVD mode the estimate follows the chosen profile's own encoder.
    item.outputSizeText = OutputSizeEstimate(item, dvdMode, p.VideoEncoder);
    item.stateText = "Ready";
}

bool ApplyProfile(sources::SourceList& list, const Catalogue& catalogue, int p, PanelModel& panel) {
    if (!catalogue.contains(p) || list.empty()) return false;
    const TFormat& profile = catalogue.at(p);
    for (int i = 0; i < list.count(); ++i)
        ApplyProfileToItem(profile, p, list.at(i), list.dvdMode());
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
