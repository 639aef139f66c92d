/*
 * Checks that a change made in the settings panel reaches the items of the source list, and that
 * filling the panel does not. The fixture builds three items from a hand-made profile, hooks both
 * callbacks and loads the binding, so a test starts with one reload counted and no apply. The
 * tests then call the binding as the panel's controls would and read the outcome from the list
 * they share with it.
 */
#include "app/core/PanelBinding.h"
#include "profiles/ApplyProfile.h"

#include <gtest/gtest.h>

namespace clipmoth::app {
namespace {

using sources::SourceList;

// An entry's position in a comma list is the index the tests pass to changed(): in Resolutions 0
// is "Smart Fit" and 2 is "640*480". The items start from the single values, such as a width of
// 320.
profiles::TFormat testProfile() {
    profiles::TFormat p;
    p.Ext = ".mp4";
    p.Name = "MP4";
    p.Resolutions = "Smart Fit,320*240,640*480";
    p.FrameRates = "Smart Fit,25 fps";
    p.VideoBitRates = "Smart Fit,384 kbps,768 kbps";
    p.AudioBitRates = "Smart Fit,96 kbps,128 kbps";
    p.SampleRates = "Smart Fit,44100 Hz";
    p.ChannelList = "Smart Fit,1 Channel Mono,2 Channels Stereo";
    p.VideoEnclist = "H264";
    p.AudioEnclist = "AAC";
    p.Width = 320;
    p.Height = 240;
    p.VideoBitRate = 768000;
    p.AudioBitRate = 128000;
    p.FrameRate = 25;
    p.SampleRate = 44100;
    p.ChannelCount = 2;
    p.VideoEncoder = "H264";
    p.AudioEncoder = "AAC";
    return p;
}

class PanelBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            auto it = SourceList::createItem();
            // The widths differ (720, 721, 722), so the Smart Fit case proves that each item took
            // its own source's width and not the first item's.
            it->source.sourceWidth = 720 + i;
            it->source.sourceHeight = 576;
            it->source.durationUs = 60'000'000;
            it->output.volume = -1;
            it->checked = i != 1; // unchecked items change too
            profiles::ApplyProfileToItem(profile, 0, *it, false);
            list.append(std::move(it));
        }
        binding.onApplied = [this] { ++applied; };
        // Must be hooked before load(), which fires it. If the change echoed below were not
        // ignored, it would set 640 and count an apply, and LoadingWritesNoItem would see both.
        binding.onReloaded = [this] {
            ++reloaded;
            // The view mirrors the model; its combo signals arrive while the flag is set.
            EXPECT_TRUE(binding.trackListFilling());
            binding.changed("Video_size1", 2);
        };
        binding.load(profile, list.at(0));
    }

    profiles::TFormat profile = testProfile();
    SourceList list;
    // Declared after list, because members are built in order and this one is built from list.
    PanelBinding binding{list};
    int applied = 0;
    int reloaded = 0;
};

TEST_F(PanelBindingTest, LoadingWritesNoItem) {
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(binding.trackListFilling());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.at(i).output.outputWidth, 320);
}

TEST_F(PanelBindingTest, EveryChangeReachesEveryItem) {
    struct Case {
        const char* control;
        int index;
        std::function<bool(const sources::TDVDItem&)> holds;
    };
    const Case cases[] = {
        {"Video_size1", 2,
         [](const auto& t) { return t.output.outputWidth == 640 && t.output.outputHeight == 480; }},
        {"Video_size1", 0, [](const auto& t) { return t.output.outputWidth == t.source.sourceWidth; }},
        {"video_quality1", 0, [](const auto& t) { return t.output.videoBitRate == -1; }},
        {"audio_quality1", 2, [](const auto& t) { return t.output.audioBitRate == 128000; }},
        {"Channels", 0, [](const auto& t) { return t.output.channels == -1; }},
        {"Audio_Volume", 0, [](const auto& t) { return t.output.volume == -1; }},
        {"Audio_Volume", 8, [](const auto& t) { return t.output.volume == 0; }},
        {"AspectRatio", 2, [](const auto& t) { return t.output.aspectText == "16:9"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " " << c.index);
        // Emptied so that "Ready" can only come from the change under test, not from the case
        // before.
        for (int i = 0; i < 3; ++i)
            list.at(i).texts.stateText.clear();
        EXPECT_TRUE(binding.changed(c.control, c.index));
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(c.holds(list.at(i))) << "item " << i;
            EXPECT_EQ(list.at(i).texts.stateText, "Ready");
        }
    }
    // One callback per change, not per item: eight cases give 8, not 24.
    EXPECT_EQ(applied, static_cast<int>(std::size(cases)));
}

TEST_F(PanelBindingTest, NormAndTheVbrLevelWriteNothingTheVbrBoxApplies) {
    binding.changed("Video_size1", 2);
    list.at(1).output.outputWidth = 1; // an item changed behind the panel's back
    // The level goes to the model only. A write of the whole panel would turn the width of 1 back
    // into 640, as the calls further down do.
    binding.vbrLevelChanged(2);
    EXPECT_EQ(list.at(1).output.outputWidth, 1);
    EXPECT_EQ(binding.model().Vbr_value.index, 2);
    binding.changed("Norm", 1); // applies the panel like any list
    EXPECT_EQ(list.at(1).output.outputWidth, 640);
    list.at(1).output.outputWidth = 1;
    binding.vbrClicked(true);
    EXPECT_TRUE(binding.model().VBR_CHECK);
    EXPECT_EQ(list.at(1).output.outputWidth, 640);
}

} // namespace
} // namespace clipmoth::app
