#pragma once
// The edit dialog's arithmetic: the timeline's time-to-pixel mapping and marker rules, the time
// texts of the start and end edits, and the crop between the "before" picture's selection (control
// pixels) and the frame (frame pixels). Pure functions; no state.
// Thread: any.
#include <cstdint>
#include <string>

namespace clipmoth::edit {

// Nearest integer, halves to even (the rounding of the timeline and the crop).
int64_t RoundEven(double v);

namespace timeline {
// Dialog client coordinates of the timeline's parts.
inline constexpr int kScale = 703;       // pixels for the whole duration
inline constexpr int kMarkerOffset = 11; // a marker's left at time 0
inline constexpr int kMarkerTop = 386;
inline constexpr int kMarkerWidth = 12;
inline constexpr int kMarkerHeight = 17;
inline constexpr int kBarTop = 380; // Image_clip
inline constexpr int kBarHeight = 5;
inline constexpr int kProgressTop = 392; // Image_play
// The end marker at the whole duration; it goes no further.
inline constexpr int kLastLeft = kMarkerOffset + kScale;
// A marker keeps at least this distance from the other one's left edge.
inline constexpr int kMarkerGap = 11;
// Seeks to a start of 0 go to this time instead; the item keeps 0.
inline constexpr int64_t kStartRuleUs = 200000;
// A seek that lands within this many timeline pixels of its target is done.
inline constexpr int kSeekClosePx = 5;

// round(T / (D / 703)); 0 for an unknown duration.
int Px(int64_t timeUs, int64_t durationUs);
// A marker's left for a time (both markers map alike).
inline int MarkerLeft(int64_t timeUs, int64_t durationUs) {
    return Px(timeUs, durationUs) + kMarkerOffset;
}
// The time a marker's left stands for: round((left - 11) * D / 703).
int64_t TimeAtLeft(int left, int64_t durationUs);
// Where a dragged marker may go: the start marker between the timeline's start and 11 pixels
// before the end marker, the end marker between 11 pixels after the start marker and the end.
int ClampStartLeft(int candidate, int endLeft);
int ClampEndLeft(int candidate, int startLeft);
// The bar between the markers.
inline int BarLeft(int startLeft) {
    return startLeft + 10;
}
inline int BarWidth(int startLeft, int endLeft) {
    return endLeft - startLeft - 8;
}
} // namespace timeline

// A time text of the start and end edits: longer than 7 characters, three ":"-separated decimal
// parts (a fraction allowed): "01:02:03.5" is 1 h 2 min 3.5 s. False when it is no such text.
bool ParseTimeText(const std::string& text, int64_t& us);
// The text of the start and end edits: "HH:MM:SS.t", hours, minutes, seconds and tenths, each
// truncated (6.99 s is "00:00:06.9"), so that a trim reads as what it is and a typed tenth comes
// back as typed.
std::string TenthsTimeText(int64_t us);

// The "before" control, where the crop is shown and chosen.
inline constexpr int kBeforeWidth = 362, kBeforeHeight = 227;

// A rectangle in floating-point control pixels (the selection on the "before" picture).
struct RectF {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RectF&) const = default;
};

// Where the "before" control shows a frame: centred and scaled to fit, and the frame pixels per
// control pixel.
struct DisplayGeometry {
    int offX = 0, offY = 0, maxX = 0, maxY = 0;
    double scaleX = 1, scaleY = 1;
    bool valid() const { return maxX > offX && maxY > offY; }
    RectF picture() const { return {double(offX), double(offY), double(maxX), double(maxY)}; }
};
DisplayGeometry FitGeometry(int frameWidth, int frameHeight, int controlWidth, int controlHeight);
// Where the "before" control shows a frame of this size.
inline DisplayGeometry BeforeGeometry(int frameWidth, int frameHeight) {
    return FitGeometry(frameWidth, frameHeight, kBeforeWidth, kBeforeHeight);
}

// A crop in frame pixels, right and bottom exclusive.
struct CropRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const CropRect&) const = default;
};
// The crop a selection stands for (rounded edges, clipped to the shown picture, scaled to the
// frame). The result may pass the frame's edge by rounding.
CropRect CropFromSelection(const RectF& selection, const DisplayGeometry& geometry);
// The selection that shows a crop.
RectF SelectionFromCrop(const CropRect& crop, const DisplayGeometry& geometry);
// Each edge kept within a frame of this size.
CropRect ClampCrop(CropRect crop, int frameWidth, int frameHeight);

// Which crop edge an edit stands for.
enum class CropEdge { Left, Top, Right, Bottom };
// A typed edge keeps a gap to its opposite one: Left within 10 of Right becomes Right - 20,
// Right within 10 of Left becomes Left + 20 (Top and Bottom alike).
CropRect WithTypedEdge(CropRect crop, CropEdge edge, int value);

} // namespace clipmoth::edit
