#pragma once
// The output parameter panel without its widgets: the drop-down lists with their items and
// selections, filled from a profile and an item, and the change rule that writes the selections
// into every item of the source list. The window mirrors these lists in its combo boxes.
// Thread: the interface thread (the list and its items are only touched there).
#include "profiles/Format.h"
#include "sources/DVDItem.h"

#include <string>
#include <vector>

namespace clipmoth::profiles {

// Aspect list items beyond the display aspects: how a picture of another shape fills the frame.
// "Blurred fill" puts it over its own picture, enlarged and blurred, as phone apps show wide clips
// in a tall frame; "Bars" keeps black bars. "Auto" gives bars, except on a portrait frame of the
// "Today" page, which fills with the blurred picture.
inline constexpr char kBlurredFill[] = "Blurred fill";
inline constexpr char kBars[] = "Bars";

// One drop-down list: its items and the selected position (-1 when nothing is selected).
struct PanelList {
    std::vector<std::string> items;
    int index = -1;

    std::string text() const; // the selected item's text, "" when none
    // Selects the item with exactly this text; false (selection unchanged) when there is none.
    bool select(const std::string& itemText);
    // Selects by position; false (unchanged) when outside the list.
    bool selectIndex(int i);
};

class PanelModel {
public:
    PanelModel(); // the fixed lists with their initial selections; the profile lists empty

    // The eleven lists whose change applies the panel, named as the window's controls.
    PanelList Video_size1; // "320*240", "Smart Fit"
    PanelList Video_Encoder;
    PanelList video_quality1;  // "768 kbps", "Smart Fit", then "Fit 25 MB" (when chosen), "Fit to size..."
    PanelList Video_FrameRate; // "25 fps", "Smart Fit"
    PanelList AspectRatio;     // fixed: Auto, 4:3, 16:9, 37:20, 47:20, Blurred fill, Bars
    PanelList Norm;            // fixed: Auto, PAL, NTSC; read by the builder, written into no item
    PanelList Channels;        // "1 Channel Mono", "2 Channels Stereo", "6 Channels", "Smart Fit"
    PanelList Audio_Encoder;
    PanelList audio_quality1;   // "128 kbps", "Smart Fit"
    PanelList Audio_SampleRate; // "44100 Hz", "Smart Fit"
    PanelList Audio_Volume;     // fixed: Keep original, 255 ... 0
    // VBR check box and its level list (Highest, Medium, Lowest); read by the builder only.
    bool VBR_CHECK = false;
    PanelList Vbr_value;

    // Loads the panel from profile p and item t: the profile lists from p's comma lists (an empty
    // encoder list offers the one item "-1"), each list's selection
    // searched from t's values (first item when absent; an empty encoder in t becomes "-1"),
    // Norm from p. AspectRatio, Audio_Volume and the VBR choice are left as they are.
    // Only selects: no item other than t's encoder fields changes.
    void Load(const TFormat& p, sources::TDVDItem& t);

    // Fit to size chosen in the bit-rate list: "Fit N MB" (N in megabytes of 1,000,000 bytes)
    // stands before the last item, "Fit to size...", replacing any earlier one, and is selected.
    // Applying the panel then gives every item that limit.
    void chooseFitSize(int64_t bytes);

    // The list of a control name ("Video_size1", "Norm", "Vbr_value", ...; letter case ignored),
    // or null.
    PanelList* list(const std::string& controlName);
    static const std::vector<std::string>& ControlNames();
};

// The change handler of the eleven lists (and of the VBR check box): writes every list's
// selection into every item (checked or not), recomputes each output size estimate and sets
// stateText "Ready"; the list's observers hear that every row changed. Does nothing while
// trackListFilling is set (programmatic list changes).
void ApplyPanel(const PanelModel& panel, sources::SourceList& list, bool trackListFilling = false);

// The bit-rate list's last item, which asks for a size; and the item a chosen size shows as.
extern const char* const kFitToSizeItem; // "Fit to size..."
std::string FitSizeItemText(int64_t bytes); // "Fit 25 MB"
// The limit of a "Fit N MB" text in bytes; 0 for any other text.
int64_t FitSizeOfItem(const std::string& text);

// The estimated output size text of an item (with a size limit: "max " and the limit's size text): its audio and video rates, or where they are -1
// the source's audio rate and, for video, in DVD mode 3,000,000 bit/s for an H.264 encoder
// ("H264"/"AVC1", any letter case) or 0.8 x the source rate, for files the source rate.
// The trim range is not taken into account.
std::string OutputSizeEstimate(const sources::TDVDItem& item, bool dvdMode, const std::string& videoEncoder);

// The parsing rules of the change handler, for the handler and its tests.
// "25 fps" -> "25": the leading run of digits and points, cut before the first other character
// unless that character is the last one ("25x" stays "25x" and so is no number).
std::string LeadingNumberText(const std::string& text);

} // namespace clipmoth::profiles
