/*
 * Checks the way from a catalogue profile to the listed items, through the option lists of the
 * panel and back. A profile's values are copied into an item, Load turns the item's numbers into
 * selected texts, and ApplyPanel parses the selected texts back into the items. The texts carry
 * the state between the two, so much of the checking is about parsing: what counts as a number,
 * when -1 is written and what is kept when a text can't be read. Size limits travel the same way
 * and end in the item's row text.
 */
#include "profiles/Panel.h"
#include "profiles/ApplyProfile.h"

#include <gtest/gtest.h>

#include <functional>

namespace clipmoth::profiles {
namespace {

using sources::SourceList;
using sources::TDVDItem;

// The profile most tests apply. Its size, rates and channel count each match an entry past the
// first one in their lists, so a Load that wrongly fell back to "Smart Fit" would show up. The
// video encoder is the first in its list, and the empty audio encoder list exercises the "-1"
// rule.
TFormat mp4Profile() {
    TFormat p;
    p.Ext = ".mp4";
    p.Name = "MP4 Video";
    p.Resolutions = "Smart Fit,320*240,640*480";
    p.FrameRates = "Smart Fit,15 fps,25 fps,29.97 fps";
    p.VideoBitRates = "Smart Fit,384 kbps,768 kbps";
    p.AudioBitRates = "Smart Fit,12.2 kbps,96 kbps,128 kbps";
    p.SampleRates = "Smart Fit,22050 Hz,44100 Hz";
    p.ChannelList = "Smart Fit,1 Channel Mono,2 Channels Stereo,6 Channels";
    p.AudioEnclist = "";
    p.VideoEnclist = "H264,xvid";
    p.Width = 320;
    p.Height = 240;
    p.VideoBitRate = 768000;
    p.FrameRate = 29.97;
    p.SampleRate = 44100;
    p.AudioBitRate = 128000;
    p.ChannelCount = 2;
    p.VideoEncoder = "H264";
    p.Norm = 2;
    return p;
}

// A source of 100 s with 128 kbit/s audio, so an expected size is easy to work out: the total bit
// rate times 100, divided by 8, gives bytes. Volume -1 and aspect "Auto" are set here because
// applying a profile leaves both alone.
std::unique_ptr<TDVDItem> source(int w, int h, int64_t videoRate) {
    auto it = SourceList::createItem();
    it->source.sourceWidth = w;
    it->source.sourceHeight = h;
    it->source.sourceVideoBitRate = videoRate;
    it->source.sourceAudioBitRate = 128000;
    it->source.durationUs = 100000000; // 100 s
    it->output.volume = -1;
    it->output.aspectText = "Auto";
    return it;
}

TEST(Panel, LoadFillsTheListsAndSelectsTheItemsValues) {
    TFormat p = mp4Profile();
    auto item = source(640, 480, 1000000);
    // The item must hold the profile's values before Load, because Load selects by the item's
    // numbers: 320 by 240 becomes "320*240" and 768000 becomes "768 kbps".
    ApplyProfileToItem(p, 3, *item, false);
    PanelModel panel;
    // Both lists get a value other than the item's "Auto" and -1, so a Load that reset them from
    // the item would be caught below.
    panel.AspectRatio.select("16:9");
    panel.Audio_Volume.select("50");
    panel.Load(p, *item);

    EXPECT_EQ(panel.Video_size1.items, (std::vector<std::string>{"Smart Fit", "320*240", "640*480"}));
    EXPECT_EQ(panel.Video_size1.text(), "320*240");
    EXPECT_EQ(panel.video_quality1.text(), "768 kbps");
    EXPECT_EQ(panel.Video_FrameRate.text(), "29.97 fps");
    EXPECT_EQ(panel.Video_Encoder.text(), "H264");
    EXPECT_EQ(panel.audio_quality1.text(), "128 kbps");
    EXPECT_EQ(panel.Audio_SampleRate.text(), "44100 Hz");
    EXPECT_EQ(panel.Channels.text(), "2 Channels Stereo");
    // The profile holds a number where the list shows a name: 2 appears as "NTSC".
    EXPECT_EQ(panel.Norm.text(), "NTSC");
    // Untouched by a load.
    EXPECT_EQ(panel.AspectRatio.text(), "16:9");
    EXPECT_EQ(panel.Audio_Volume.text(), "50");
    // An empty encoder list offers "-1", written into the item; the catalogue entry stays as read.
    EXPECT_EQ(p.AudioEnclist, "");
    EXPECT_EQ(panel.Audio_Encoder.items, std::vector<std::string>{"-1"});
    EXPECT_EQ(panel.Audio_Encoder.text(), "-1");
    EXPECT_EQ(item->output.audioEncoder, "-1");
}

TEST(Panel, LoadFallsBackToTheFirstItemWithoutTouchingTheItem) {
    TFormat p = mp4Profile();
    // Each case edits one setting after the profile is applied and names the entry Load must
    // select. Rates are cut to whole kbps, not rounded: 384999 still finds "384 kbps", and -1
    // gives 0 kbps, which no entry offers, so the first entry is taken. The fractional entry "12.2
    // kbps" must still be found from 12200.
    const struct {
        const char* name;
        std::function<void(TDVDItem&)> edit;
        std::function<const PanelList&(const PanelModel&)> list;
        const char* selected;
    } cases[] = {
        {"size -1", [](TDVDItem& it) { it.output.outputWidth = it.output.outputHeight = -1; },
         [](const PanelModel& m) -> const PanelList& { return m.Video_size1; }, "Smart Fit"},
        {"rate -1 is 0 kbps", [](TDVDItem& it) { it.output.videoBitRate = -1; },
         [](const PanelModel& m) -> const PanelList& { return m.video_quality1; }, "Smart Fit"},
        {"384 kbps", [](TDVDItem& it) { it.output.videoBitRate = 384999; },
         [](const PanelModel& m) -> const PanelList& { return m.video_quality1; }, "384 kbps"},
        {"12.2 kbps", [](TDVDItem& it) { it.output.audioBitRate = 12200; },
         [](const PanelModel& m) -> const PanelList& { return m.audio_quality1; }, "12.2 kbps"},
        {"frame rate -0.001", [](TDVDItem& it) { it.output.frameRate = -0.001; },
         [](const PanelModel& m) -> const PanelList& { return m.Video_FrameRate; }, "Smart Fit"},
        {"mono", [](TDVDItem& it) { it.output.channels = 1; },
         [](const PanelModel& m) -> const PanelList& { return m.Channels; }, "1 Channel Mono"},
        {"six", [](TDVDItem& it) { it.output.channels = 6; },
         [](const PanelModel& m) -> const PanelList& { return m.Channels; }, "6 Channels"},
        {"encoder not offered", [](TDVDItem& it) { it.output.videoEncoder = "wmv2"; },
         [](const PanelModel& m) -> const PanelList& { return m.Video_Encoder; }, "H264"},
        {"empty encoder", [](TDVDItem& it) { it.output.videoEncoder = ""; },
         [](const PanelModel& m) -> const PanelList& { return m.Video_Encoder; }, "H264"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = source(640, 480, 1000000);
        ApplyProfileToItem(p, 0, *item, false);
        c.edit(*item);
        // Copied after the edit, so the comparisons below see just what Load changed.
        const TDVDItem before = *item;
        PanelModel panel;
        panel.Load(p, *item);
        EXPECT_EQ(c.list(panel).text(), c.selected);
        EXPECT_EQ(item->output.outputWidth, before.output.outputWidth);
        EXPECT_EQ(item->output.videoBitRate, before.output.videoBitRate);
        EXPECT_EQ(item->output.frameRate, before.output.frameRate);
        EXPECT_EQ(item->output.channels, before.output.channels);
        // Of the values compared here, an empty encoder is the one Load may alter: it becomes "-1"
        // in the item, although the list shows "H264".
        EXPECT_EQ(item->output.videoEncoder,
                  before.output.videoEncoder.empty() ? "-1" : before.output.videoEncoder);
    }
}

// One text chosen in one control, with a check that is run on each item afterwards. The index lets
// a check expect a different result per item.
struct ChangeCase {
    const char* control;
    const char* text;
    std::function<void(const TDVDItem&, int index)> check;
};

TEST(Panel, ChangeWritesTheSelectionIntoEveryItem) {
    // The items start with the profile's values, so a text that can't be read must leave 768000,
    // 128000 or 29.97 in place. "25x" is such a text, since a last character isn't cut off the
    // number. For rates and channels "Smart Fit" writes -1, while for the size it writes real
    // numbers. "5.1 Surround" must give 6 channels, not the 5 its first digit suggests.
    const ChangeCase cases[] = {
        {"Video_size1", "Smart Fit",
         [](const TDVDItem& it, int i) {
             // The size comes from each item's own source: 640 by 480 for the first item, 1280 by
             // 720 for the second.
             EXPECT_EQ(it.output.outputWidth, i == 0 ? 640 : 1280);
             EXPECT_EQ(it.output.outputHeight, i == 0 ? 480 : 720);
         }},
        {"Video_size1", "176*144", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.outputWidth, 176); }},
        {"Video_size1", "wide*144",
         [](const TDVDItem& it, int) {
             EXPECT_EQ(it.output.outputWidth, 320); // not a number: kept
             // Width and height are read separately, so the unreadable width doesn't stop the
             // height from being written.
             EXPECT_EQ(it.output.outputHeight, 144);
         }},
        {"video_quality1", "384 kbps",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.videoBitRate, 384000); }},
        {"video_quality1", "Smart Fit",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.videoBitRate, -1); }},
        {"video_quality1", "high",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.videoBitRate, 768000); }},
        {"audio_quality1", "128 kbps",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.audioBitRate, 128000); }},
        {"audio_quality1", "12.2 kbps",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.audioBitRate, 12200); }},
        {"audio_quality1", "Smart Fit",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.audioBitRate, -1); }},
        {"audio_quality1", "best kbps",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.audioBitRate, 128000); }},
        {"Video_FrameRate", "15 fps",
         [](const TDVDItem& it, int) { EXPECT_DOUBLE_EQ(it.output.frameRate, 15); }},
        {"Video_FrameRate", "23.976 fps",
         [](const TDVDItem& it, int) { EXPECT_DOUBLE_EQ(it.output.frameRate, 23.976); }},
        {"Video_FrameRate", "Smart Fit",
         [](const TDVDItem& it, int) { EXPECT_DOUBLE_EQ(it.output.frameRate, -1.0); }},
        {"Video_FrameRate", "25x",
         [](const TDVDItem& it, int) { EXPECT_DOUBLE_EQ(it.output.frameRate, 29.97); }},
        {"Audio_SampleRate", "22050 Hz",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.sampleRate, 22050); }},
        {"Audio_SampleRate", "Smart Fit",
         [](const TDVDItem& it, int) { EXPECT_EQ(it.output.sampleRate, -1); }},
        {"Channels", "1 Channel Mono", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.channels, 1); }},
        {"Channels", "5.1 Surround", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.channels, 6); }},
        {"Channels", "Smart Fit", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.channels, -1); }},
        {"Channels", "Stereo", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.channels, 2); }},
        {"Audio_Volume", "Keep original", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.volume, -1); }},
        {"Audio_Volume", "0", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.volume, 0); }},
        {"Audio_Volume", "255", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.volume, 255); }},
        {"Video_Encoder", "xvid", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.videoEncoder, "xvid"); }},
        {"AspectRatio", "37:20", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.aspectText, "37:20"); }},
        // Norm changes apply the panel but no item field follows it.
        {"Norm", "PAL", [](const TDVDItem& it, int) { EXPECT_EQ(it.output.outputWidth, 320); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " = " + c.text);
        // Everything is built anew for each case. Otherwise a value written by one case could pass
        // for the kept value of the next.
        Catalogue catalogue;
        catalogue.profiles().push_back(mp4Profile());
        SourceList list;
        list.append(source(640, 480, 1000000));
        list.append(source(1280, 720, 4000000));
        PanelModel panel;
        ASSERT_TRUE(ApplyProfile(list, catalogue, 0, panel));
        // Marking both items "Done" shows whether ApplyPanel resets the state. The loop below
        // wants "Ready" for each case, even for those that leave the item's values as they were.
        list.at(0).texts.stateText = list.at(1).texts.stateText = "Done";

        PanelList* l = panel.list(c.control);
        ASSERT_NE(l, nullptr);
        // select returns false for a text the list doesn't hold. Such texts, "176*144" for
        // example, are added first, so parsing is tested beyond the profile's own entries.
        if (!l->select(c.text)) {
            l->items.push_back(c.text);
            l->select(c.text);
        }
        ApplyPanel(panel, list);
        for (int i = 0; i < list.count(); ++i) {
            c.check(list.at(i), i);
            EXPECT_EQ(list.at(i).texts.stateText, "Ready");
        }
    }
}

// The same selection is applied twice. With the flag set the item keeps the profile's width of
// 320; without it "Smart Fit" writes the source's 640. Without this guard, a selection made during
// filling would overwrite the item's values.
TEST(Panel, NothingIsWrittenWhileTheListsAreFilled) {
    Catalogue catalogue;
    catalogue.profiles().push_back(mp4Profile());
    SourceList list;
    list.append(source(640, 480, 1000000));
    PanelModel panel;
    ASSERT_TRUE(ApplyProfile(list, catalogue, 0, panel));
    panel.Video_size1.select("Smart Fit");
    ApplyPanel(panel, list, /*trackListFilling=*/true);
    EXPECT_EQ(list.at(0).output.outputWidth, 320);
    ApplyPanel(panel, list);
    EXPECT_EQ(list.at(0).output.outputWidth, 640);
}

// Follows a size limit through its life: the entry that asks for a size, a chosen size, a second
// choice, a reload, and the return to a plain rate.
TEST(Panel, FitToSizeReachesEveryItemAndItsRow) {
    TFormat p = mp4Profile();
    SourceList list;
    for (int i = 0; i < 2; ++i) {
        list.append(source(640, 480, 1000000));
        ApplyProfileToItem(p, 0, list.at(i), false);
    }
    list.at(1).checked = false; // the panel writes every item, checked or not
    PanelModel panel;
    panel.Load(p, list.at(0));
    ASSERT_FALSE(panel.video_quality1.items.empty());
    // The entry stands last, behind the profile's rates, and must stay there after a size is
    // chosen so that another one can be asked for.
    EXPECT_EQ(panel.video_quality1.items.back(), kFitToSizeItem);

    // "Fit to size..." itself is no choice yet.
    panel.video_quality1.select(kFitToSizeItem);
    ApplyPanel(panel, list);
    // Selecting the entry writes no limit: it stays 0, which means none, and the rate stays the
    // profile's 768000.
    EXPECT_EQ(list.at(0).output.maxSizeBytes, 0);
    EXPECT_EQ(list.at(0).output.videoBitRate, 768000);

    // Sizes are decimal: 25000000 bytes read "25 MB" without a fraction, while 7500000 read "7.5
    // MB". The chosen size becomes an entry of its own and is selected.
    panel.chooseFitSize(25000000);
    EXPECT_EQ(panel.video_quality1.text(), "Fit 25 MB");
    panel.chooseFitSize(7500000); // a second choice replaces the first
    EXPECT_EQ(panel.video_quality1.items,
              (std::vector<std::string>{"Smart Fit", "384 kbps", "768 kbps", "Fit 7.5 MB", kFitToSizeItem}));
    ApplyPanel(panel, list);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.at(i).output.maxSizeBytes, 7500000) << i;
        EXPECT_EQ(list.at(i).output.videoBitRate, 768000) << i; // the fit works the rate out per job
        // The row shows the limit in place of an estimate, which would be 11.2 MB for (768 + 128)
        // kbit/s over 100 s.
        EXPECT_EQ(list.at(i).texts.outputSizeText, "max 7.5 MB") << i;
    }

    // Loaded again from a limited item, the list shows its limit.
    PanelModel again;
    // The profile doesn't offer "Fit 7.5 MB", so Load has to add that entry from the item's limit
    // before it can select it.
    again.Load(p, list.at(0));
    EXPECT_EQ(again.video_quality1.text(), "Fit 7.5 MB");

    // A rate takes the limit away.
    panel.video_quality1.select("384 kbps");
    ApplyPanel(panel, list);
    // Writing a rate must also reset the limit; one left behind would come back as "Fit 7.5 MB" on
    // the next Load.
    EXPECT_EQ(list.at(0).output.maxSizeBytes, 0);
    EXPECT_EQ(list.at(0).output.videoBitRate, 384000);
    // The row is back to the estimate: (384 + 128) kbit/s over 100 s is 6.4 MB.
    EXPECT_EQ(list.at(0).texts.outputSizeText,
              OutputSizeEstimate(list.at(0), false, list.at(0).output.videoEncoder));
    // rfind with position 0 looks at the start of the text alone, so npos means that it doesn't
    // begin with "max".
    EXPECT_EQ(list.at(0).texts.outputSizeText.rfind("max", 0), std::string::npos);

    // Reads the size back from an entry's text. As 0 means no limit, a text without a readable
    // number and a plain rate both give 0.
    EXPECT_EQ(FitSizeOfItem("Fit 16 MB"), 16000000);
    EXPECT_EQ(FitSizeOfItem("Fit MB"), 0);
    EXPECT_EQ(FitSizeOfItem("Fit x MB"), 0);
    EXPECT_EQ(FitSizeOfItem("768 kbps"), 0);
}

TEST(ApplyProfile, AProfilesSizeLimitReachesTheItems) {
    TFormat p = mp4Profile();
    p.MaxSize = 16000000;
    auto item = source(640, 480, 1000000);
    ApplyProfileToItem(p, 0, *item, false);
    EXPECT_EQ(item->output.maxSizeBytes, 16000000);
    // The limit is shown even where the estimate lies below it: 768 and 128 kbit/s over 100 s
    // would be 11.2 MB. One decimal is kept here, unlike in an entry such as "Fit 25 MB".
    EXPECT_EQ(item->texts.outputSizeText, "max 16.0 MB");
}

// The text is cut at the first character that doesn't belong to the number, and a decimal point
// does belong to it. A number without a unit comes back whole.
TEST(Panel, LeadingNumberText) {
    EXPECT_EQ(LeadingNumberText("25 fps"), "25");
    EXPECT_EQ(LeadingNumberText("29.97 fps"), "29.97");
    EXPECT_EQ(LeadingNumberText("44100 Hz"), "44100");
    EXPECT_EQ(LeadingNumberText("25x"), "25x"); // the other character is the last: not cut
    EXPECT_EQ(LeadingNumberText("30"), "30");
}

TEST(Panel, OutputSizeEstimate) {
    // A rate of -1 falls back to the source's, here 1000 and 128 kbit/s. In DVD mode the encoder
    // decides the video rate: 39.1 MB over 100 s is 3128 kbit/s, so 3000 for H264 and avc1, and
    // 11.6 MB is 928 kbit/s, so 800 for xvid. The last case, 8128 kbit/s over 7200 s, gives
    // 7315200000 bytes, which needs 64-bit arithmetic and is shown in GB.
    const struct {
        const char* name;
        int64_t videoRate, audioRate;
        bool dvdMode;
        const char* encoder;
        int64_t durationUs;
        const char* text;
    } cases[] = {
        // 100 s at (128 + 1000) kbit/s = 14.1 MB.
        {"source rates", -1, -1, false, "", 100000000, "14.1 MB"},
        {"own rates", 768000, 96000, false, "", 100000000, "10.8 MB"},
        {"DVD, H.264", -1, -1, true, "H264", 100000000, "39.1 MB"},
        {"DVD, avc1 in lower case", -1, -1, true, "avc1", 100000000, "39.1 MB"},
        {"DVD, other", -1, -1, true, "xvid", 100000000, "11.6 MB"},
        {"gigabytes", 8000000, 128000, false, "", 7200000000, "7.3 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = source(640, 480, 1000000);
        it->output.videoBitRate = c.videoRate;
        it->output.audioBitRate = c.audioRate;
        it->source.durationUs = c.durationUs;
        EXPECT_EQ(OutputSizeEstimate(*it, c.dvdMode, c.encoder), c.text);
    }
}

TEST(ApplyProfile, EveryItemTakesTheProfileAndKeepsVolumeAndAspect) {
    Catalogue catalogue;
    // An empty profile at index 0 makes the index matter: taking the first entry instead of entry
    // 1 would give the wrong name and size.
    catalogue.profiles().push_back(TFormat{});
    catalogue.profiles().push_back(mp4Profile());
    SourceList list;
    // append returns the stored item, so volume and aspect can be set in place. Both differ from
    // what the builder sets, which makes an overwrite visible.
    list.append(source(640, 480, 1000000)).output.volume = 150;
    list.append(source(1280, 720, 4000000)).output.aspectText = "16:9";
    // An unchecked item that is already "Done" must take the profile too and go back to "Ready".
    list.at(1).checked = false;
    list.at(1).texts.stateText = "Done";
    PanelModel panel;
    ASSERT_TRUE(ApplyProfile(list, catalogue, 1, panel));
    for (int i = 0; i < 2; ++i) {
        const auto& it = list.at(i);
        EXPECT_EQ(it.output.profileIndex, 1);
        EXPECT_EQ(it.output.profileName, "MP4 Video");
        EXPECT_EQ(it.output.outputExt, ".mp4");
        EXPECT_EQ(it.output.outputWidth, 320);
        EXPECT_EQ(it.output.videoBitRate, 768000);
        EXPECT_DOUBLE_EQ(it.output.frameRate, 29.97);
        EXPECT_EQ(it.output.channels, 2);
        EXPECT_EQ(it.texts.stateText, "Ready");
        // 100 s at (128 + 768) kbit/s.
        EXPECT_EQ(it.texts.outputSizeText, "11.2 MB");
    }
    EXPECT_EQ(list.at(0).output.volume, 150);
    EXPECT_EQ(list.at(1).output.aspectText, "16:9");
    // The panel shows the last item's values; its empty audio encoder became "-1".
    EXPECT_EQ(panel.Video_size1.text(), "320*240");
    EXPECT_EQ(list.at(1).output.audioEncoder, "-1");
    // The first item isn't the one shown in the panel, so its audio encoder stays empty.
    EXPECT_EQ(list.at(0).output.audioEncoder, "");

    // Index 2 is one past the last profile, and an empty list has no item to show in the panel;
    // both calls are refused.
    EXPECT_FALSE(ApplyProfile(list, catalogue, 2, panel));
    SourceList empty;
    EXPECT_FALSE(ApplyProfile(empty, catalogue, 1, panel));
}

} // namespace
} // namespace clipmoth::profiles
