#pragma once
// The picture geometry of one job: the crop, the letterbox or pillarbox bars that keep the
// picture's proportions inside the output size, the "-aspect" value and the scale size.
// Pure arithmetic on sizes; the option builder turns the results into filters, which always
// run in the order crop, (fit scale,) pad, scale.
//
// Sizes are pixels; aspects are width / height of the displayed picture. Round() is to the
// nearest integer with halves to even, "div" truncates toward zero, as everywhere in the builder.
#include <string>

namespace clipmoth::convert {

// The title block's aspect code as text: 0 "TV(4:3)", 1 "HDTV(16:9)", anything else
// (files carry 999) "Unknown".
std::string AspectCodeText(int code);

// The display aspect of the whole source frame: the DVD aspect when the title block knows it,
// else the number in sourceAspectText, else (no number, or 0) width / height.
double SourceDisplayAspect(const std::string& dvdAspectText, const std::string& sourceAspectText,
                           int sourceWidth, int sourceHeight);

// The display aspect of a picture area of areaW x areaH taken out of the source frame: the
// frame's aspect scaled by the area's share of the width and the height, so a crop keeps the
// proportions the viewer saw and is not stretched back to the whole frame's shape.
double AreaDisplayAspect(double frameAspect, int sourceWidth, int sourceHeight, int areaW, int areaH);

// "crop=w:h:x:y" of a crop rectangle (right and bottom exclusive), or "" when the rectangle
// covers the whole frame.
std::string CropFilter(int cropLeft, int cropTop, int cropRight, int cropBottom, int sourceWidth,
                       int sourceHeight);

// "pad=w:h:x:y:black".
std::string PadFilter(int width, int height, int x, int y);

struct GeometryInput {
    int geomW = 0, geomH = 0;   // the picture area entering the chain: the source frame or the crop
    int scaleW = 0, scaleH = 0; // the output size
    double aspect = 0;          // display aspect of the picture area (AreaDisplayAspect)
    double frameAspect = 0;     // display aspect of the whole source frame
    int sourceWidth = 0, sourceHeight = 0;

    // Disc targets: the picture is fitted into frameW x frameH, which a player shows at 4:3 or
    // 16:9; wideAllowed says whether the target may be flagged 16:9 (not a video CD).
    bool fitToFrame = false;
    int frameW = 0, frameH = 0;
    bool wideAllowed = true;
};

struct GeometryResult {
    std::string fitScale;   // disc targets only: "scale=w:h" of the picture before its bars
    std::string pad;        // "pad=..." or ""
    std::string aspectText; // the "-aspect" value of the output
    std::string sizeText;   // "WxH" of the final scale, or ""
    bool valid = false;     // false when a size is zero: nothing was computed
};

// Ordinary outputs: bars so that the picture, scaled to scaleW x scaleH and shown with square
// pixels (aspect scaleW / scaleH), keeps its display aspect. The pad's sizes are pixels of the
// picture entering it. Bars narrower than 2 pixels a side are left out; bars are even.
// Disc targets: the display flag is 16:9 for pictures wider than halfway between 4:3 and 16:9
// (when allowed), else 4:3; the picture is scaled to fill the frame in one direction and centred
// with bars in the other, so any source size reaches the pad at the frame's size.
GeometryResult FrameGeometry(const GeometryInput& in);

} // namespace clipmoth::convert
