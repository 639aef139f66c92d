#pragma once
// Applying a chosen profile to the whole source list, as a click in the profile chooser does:
// every item takes the profile's settings and a fresh output size estimate, and the parameter
// panel is loaded from the profile and the last item. The chooser's drawing, the settings and
// the recent list stay with the window.
// Thread: the interface thread.
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/DVDItem.h"

#include <functional>

namespace clipmoth::profiles {

// Copies profile p into one item: index, name, extension, sizes, rates, channels and encoders;
// volume and aspectText keep their values. Then the size estimate and stateText "Ready".
void ApplyProfileToItem(const TFormat& p, int profileIndex, sources::TDVDItem& item, bool dvdMode);

// What an import does to each item it makes: the current profile applied, as the chooser's click
// would (dvdTitles for the titles of a disc). The profile is copied, so the call may outlive it.
std::function<void(sources::TDVDItem&)> ProfileForNewItems(const TFormat& p, int profileIndex,
                                                           bool dvdTitles);

// Profile p into every item (checked or not), then the panel loaded from p and the last item
// (a load only selects: the items keep the profile's values); the list's observers hear that
// every row changed. False, changing nothing, when p is not in the catalogue or the list is empty.
bool ApplyProfile(sources::SourceList& list, const Catalogue& catalogue, int p, PanelModel& panel);

} // namespace clipmoth::profiles
