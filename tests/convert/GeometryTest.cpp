#include "convert/Geometry.h"

#include <gtest/gtest.h>

namespace clipmoth::convert {
namespace {

struct PlainCase {
    const char* name;
    int geomW, geomH, scaleW, scaleH;
    double aspect; // of the picture area; also the frame's unless frameAspect is given
    const char* pad;
    const char* aspectText;
    double frameAspect = 0;
};

TEST(FrameGeometry, OrdinaryOutputsKeepThePictureShape) {
    const PlainCase cases[] = {
        // Letterbox, pillarbox, portrait.
        {"16:9 into 320x240", 1920, 1080, 320, 240, 16.0 / 9, "pad=1920:1440:0:180:black",
         "1.33333333333333"},
        {"4:3 into 400x240", 640, 480, 400, 240, 4.0 / 3, "pad=800:480:80:0:black", "1.66666666666667"},
        {"portrait into 320x240", 480, 640, 320, 240, 0.75, "pad=852:640:186:0:black", "1.33333333333333"},
        // Same proportions: only the scale.
        {"same shape", 640, 480, 320, 240, 4.0 / 3, "", "1.33333333333333"},
        {"square into square", 240, 240, 240, 240, 1.0, "", "1"},
        // A surplus of 1 to 3 pixels gives no bars; 4 gives 2 a side.
        {"3 pixels short", 640, 477, 640, 480, 640.0 / 477, "", "1.33333333333333"},
        {"4 pixels short", 640, 476, 640, 480, 640.0 / 476, "pad=640:480:0:2:black", "1.33333333333333"},
        // A 720x576 frame shown at 16:9 (non-square pixels) into a square-pixel 16:9 output.
        {"anamorphic PAL to 16:9", 720, 576, 640, 360, 16.0 / 9, "", "1.77777777777778"},
        {"anamorphic PAL to 4:3", 720, 576, 320, 240, 16.0 / 9, "pad=720:768:0:96:black", "1.33333333333333"},
        // Portrait area of a square-pixel frame (a crop): k stays 1, the bars follow the area.
        {"portrait crop", 300, 400, 320, 240, 0.75, "pad=532:400:116:0:black", "1.33333333333333", 4.0 / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryInput in;
        in.geomW = c.geomW;
        in.geomH = c.geomH;
        in.scaleW = c.scaleW;
        in.scaleH = c.scaleH;
        in.aspect = c.aspect;
        in.frameAspect = c.frameAspect > 0 ? c.frameAspect : c.aspect;
        in.sourceWidth = c.frameAspect > 0 ? 640 : c.geomW;
        in.sourceHeight = c.frameAspect > 0 ? 480 : c.geomH;
        const GeometryResult r = FrameGeometry(in);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.pad, c.pad);
        EXPECT_EQ(r.aspectText, c.aspectText);
        EXPECT_EQ(r.sizeText, std::to_string(c.scaleW) + "x" + std::to_string(c.scaleH));
        EXPECT_EQ(r.fitScale, "");
    }
}

struct DiscCase {
    const char* name;
    int geomW, geomH;
    double aspect;
    int frameW, frameH;
    bool wideAllowed;
    const char* fitScale;
    const char* pad;
    const char* flag;
};

TEST(FrameGeometry, DiscTargetsFitAnySourceIntoTheFrameCentred) {
    const DiscCase cases[] = {
        // A 16:9 source fills a 16:9-flagged PAL DVD frame, no bars.
        {"16:9 HD to PAL DVD", 1920, 1080, 16.0 / 9, 720, 576, true, "", "", "16:9"},
        {"16:9 DVD title to PAL DVD", 720, 576, 16.0 / 9, 720, 576, true, "", "", "16:9"},
        {"4:3 to NTSC DVD", 640, 480, 4.0 / 3, 720, 480, true, "", "", "4:3"},
        // Wider than 16:9: letterboxed inside the 16:9 frame; 576 x (16/9) / 2.35 = 436 lines of picture.
        {"scope to PAL DVD", 1280, 544, 1280.0 / 544, 720, 576, true, "scale=720:436",
         "pad=720:576:0:70:black", "16:9"},
        // A video CD is shown at 4:3: a 16:9 source is letterboxed, a small one scaled up, centred.
        {"16:9 to PAL VCD", 1920, 1080, 16.0 / 9, 352, 288, false, "scale=352:216", "pad=352:288:0:36:black",
         "4:3"},
        {"small 16:9 to NTSC VCD", 320, 180, 16.0 / 9, 352, 240, false, "scale=352:180",
         "pad=352:240:0:30:black", "4:3"},
        // Narrower than 4:3: pillarbox.
        {"portrait to PAL SVCD", 480, 640, 0.75, 480, 576, true, "scale=272:576", "pad=480:576:104:0:black",
         "4:3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryInput in;
        in.geomW = c.geomW;
        in.geomH = c.geomH;
        in.aspect = c.aspect;
        in.frameAspect = c.aspect;
        in.sourceWidth = c.geomW;
        in.sourceHeight = c.geomH;
        in.fitToFrame = true;
        in.frameW = in.scaleW = c.frameW;
        in.frameH = in.scaleH = c.frameH;
        in.wideAllowed = c.wideAllowed;
        const GeometryResult r = FrameGeometry(in);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.fitScale, c.fitScale);
        EXPECT_EQ(r.pad, c.pad);
        EXPECT_EQ(r.aspectText, c.flag);
        EXPECT_EQ(r.sizeText, std::to_string(c.frameW) + "x" + std::to_string(c.frameH));
    }
}

TEST(FrameGeometry, ZeroSizesComputeNothing) {
    GeometryInput in;
    in.geomW = 640;
    in.geomH = 480;
    in.aspect = in.frameAspect = 4.0 / 3;
    EXPECT_FALSE(FrameGeometry(in).valid); // no output size
    in.fitToFrame = true;
    EXPECT_FALSE(FrameGeometry(in).valid); // a disc target without its frame
}

TEST(FrameGeometry, CropFilterOnlyWhenTheRectangleCutsSomething) {
    EXPECT_EQ(CropFilter(0, 0, 640, 480, 640, 480), "");
    EXPECT_EQ(CropFilter(10, 0, 640, 480, 640, 480), "crop=630:480:10:0");
    EXPECT_EQ(CropFilter(0, 0, 640, 470, 640, 480), "crop=640:470:0:0");
    EXPECT_EQ(CropFilter(8, 6, 328, 246, 640, 480), "crop=320:240:8:6");
}

TEST(FrameGeometry, DisplayAspectOfSourceAndCrop) {
    // A DVD title's aspect code wins over its 720 x 576 frame.
    EXPECT_DOUBLE_EQ(SourceDisplayAspect(AspectCodeText(1), "", 720, 576), 16.0 / 9);
    EXPECT_DOUBLE_EQ(SourceDisplayAspect(AspectCodeText(0), "1.25", 720, 576), 4.0 / 3);
    EXPECT_EQ(AspectCodeText(999), "Unknown");
    EXPECT_DOUBLE_EQ(SourceDisplayAspect("Unknown", "1.77777777777778", 720, 576), 1.77777777777778);
    // No number, or 0: the frame's own shape.
    EXPECT_DOUBLE_EQ(SourceDisplayAspect("Unknown", "0", 640, 360), 640.0 / 360);
    EXPECT_DOUBLE_EQ(SourceDisplayAspect("Unknown", "n/a", 640, 360), 640.0 / 360);

    // The left half of a 16:9 anamorphic frame is 8:9 on screen, not 16:9.
    EXPECT_DOUBLE_EQ(AreaDisplayAspect(16.0 / 9, 720, 576, 360, 576), 8.0 / 9);
    // A square-pixel crop is just its own shape.
    EXPECT_DOUBLE_EQ(AreaDisplayAspect(4.0 / 3, 640, 480, 320, 320), 1.0);
}

} // namespace
} // namespace clipmoth::convert
