// The edit dialog's arithmetic: timeline mapping, marker limits, time texts and the crop between
// the selection and the frame.
#include "edit/EditGeometry.h"

#include <gtest/gtest.h>

namespace clipmoth::edit {
namespace {

TEST(Timeline, TimeToPixelAndBack) {
    struct Case {
        int64_t t, d;
        int px;
    } cases[] = {
        {0, 10000000, 0},        {10000000, 10000000, 703}, {5000000, 10000000, 352}, // 351.5 rounds to even
        {2000000, 7030000, 200}, {3000000, 0, 0},                                     // unknown duration
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(timeline::Px(c.t, c.d), c.px);
        EXPECT_EQ(timeline::MarkerLeft(c.t, c.d), c.px + 11);
    }
    // A marker's left reads back as its time (to within one pixel's worth).
    for (int left : {11, 100, 400, 714}) {
        const int64_t t = timeline::TimeAtLeft(left, 7030000);
        EXPECT_EQ(t, (left - 11) * 10000);
        EXPECT_EQ(timeline::MarkerLeft(t, 7030000), left);
    }
    EXPECT_EQ(timeline::TimeAtLeft(timeline::kLastLeft, 123456789), 123456789);
}

TEST(Timeline, MarkersCannotCross) {
    // The start marker stops 11 pixels before the end marker and at the timeline's start.
    EXPECT_EQ(timeline::ClampStartLeft(500, 400), 389);
    EXPECT_EQ(timeline::ClampStartLeft(-30, 400), 11);
    EXPECT_EQ(timeline::ClampStartLeft(200, 400), 200);
    // The end marker stops 11 pixels after the start marker and at the timeline's end.
    EXPECT_EQ(timeline::ClampEndLeft(100, 300), 311);
    EXPECT_EQ(timeline::ClampEndLeft(900, 300), timeline::kLastLeft);
    EXPECT_EQ(timeline::ClampEndLeft(600, 300), 600);
    EXPECT_EQ(timeline::BarLeft(100), 110);
    EXPECT_EQ(timeline::BarWidth(100, 300), 192);
}

TEST(TimeText, Parsing) {
    struct Case {
        const char* text;
        bool ok;
        int64_t us;
    } cases[] = {
        {"00:00:00", true, 0},
        {"00:01:30", true, 90000000},
        {"01:02:03.5", true, 3723500000},
        {"100:00:00", true, 360000000000},
        {"1:2:3", false, 0},       // 7 characters or fewer
        {"00:00:00:00", false, 0}, // four parts
        {"00:0a:00", false, 0},
        {"00:-1:000", false, 0},
        {"00;00;00", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t us = -7;
        EXPECT_EQ(ParseTimeText(c.text, us), c.ok);
        if (c.ok) {
            EXPECT_EQ(us, c.us);
        }
    }
}

TEST(TimeText, TenthsShowTheTrimAsItIsAndReadBack) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00:00.0"},
        {6900000, "00:00:06.9"}, // a dragged end of 6.9 s, not 00:00:06
        {6999999, "00:00:06.9"}, // truncated, as the whole seconds are
        {3723500000, "01:02:03.5"},
        {360000000000, "100:00:00.0"},
    };
    for (const auto& [us, text] : cases) {
        EXPECT_EQ(TenthsTimeText(us), text);
        int64_t back = -1;
        ASSERT_TRUE(ParseTimeText(text, back));
        EXPECT_EQ(back, us / 100000 * 100000) << text; // a text typed in tenths is kept
    }
}

TEST(Crop, SelectionToFrameAndBack) {
    // 320 x 240 in the 362 x 227 "before" control: 303 x 227 centred at x 29.
    const DisplayGeometry g = FitGeometry(320, 240, 362, 227);
    EXPECT_EQ(g.offX, 29);
    EXPECT_EQ(g.offY, 0);
    EXPECT_EQ(g.maxX, 332);
    EXPECT_EQ(g.maxY, 227);
    // The whole picture is the whole frame.
    EXPECT_EQ(CropFromSelection(g.picture(), g), (CropRect{0, 0, 320, 240}));
    // A selection past the picture is clipped to it.
    EXPECT_EQ(CropFromSelection({0, -10, 400, 300}, g), (CropRect{0, 0, 320, 240}));
    // A crop shown as a selection reads back as itself.
    for (const CropRect c :
         {CropRect{120, 60, 280, 180}, CropRect{8, 8, 312, 232}, CropRect{0, 100, 64, 240}}) {
        EXPECT_EQ(CropFromSelection(SelectionFromCrop(c, g), g), c);
    }
    // A wide picture sits in a band.
    const DisplayGeometry w = FitGeometry(1920, 1080, 362, 227);
    EXPECT_EQ(w.offX, 0);
    EXPECT_EQ(w.maxX - w.offX, 362);
    EXPECT_EQ(w.offY, (227 - 204) / 2);
}

TEST(Crop, EdgesKeptWithinTheFrame) {
    const struct {
        CropRect in, out;
    } cases[] = {
        {{8, 8, 312, 232}, {8, 8, 312, 232}},
        {{-5, 10, 400, 250}, {0, 10, 320, 240}},
        {{330, -1, -2, 100}, {320, 0, 0, 100}}, // each edge alone, even past the opposite one
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampCrop(c.in, 320, 240), c.out);
}

TEST(Crop, TypedEdgesKeepTheirGap) {
    const CropRect c{10, 20, 200, 150};
    EXPECT_EQ(WithTypedEdge(c, CropEdge::Left, 50), (CropRect{50, 20, 200, 150}));
    EXPECT_EQ(WithTypedEdge(c, CropEdge::Left, 195), (CropRect{180, 20, 200, 150}));
    EXPECT_EQ(WithTypedEdge(c, CropEdge::Right, 15), (CropRect{10, 20, 30, 150}));
    EXPECT_EQ(WithTypedEdge(c, CropEdge::Top, 145), (CropRect{10, 130, 200, 150}));
    EXPECT_EQ(WithTypedEdge(c, CropEdge::Bottom, 25), (CropRect{10, 20, 200, 40}));
}

} // namespace
} // namespace clipmoth::edit
