/*
 * Exercises the profile chooser from its small text and list helpers up to a whole panel driven by
 * mouse, wheel, keys and animation ticks. Caption, label and encoder-filter tests load the shipped
 * format.dat; the behaviour tests instead use makeCatalogue, whose page sizes and profile numbers
 * are known in advance. Rig joins such a catalogue to settings in a temporary folder, a source
 * list and a panel, and its make() builds the chooser on top. Stored choices must be written to
 * the settings before make(), because the chooser takes its starting profile and recent list from
 * them. Results are then read from the sprite engines, the list items, the settings and the host
 * callbacks that Rig records.
 */
#include "profiles/Chooser.h"
#include "settings/Settings.h"
#include "platform/IniFile.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace clipmoth::profiles {
namespace {

using G = ChooserGeometry;
using sources::SourceList;

// Builds a recent list from its first entries and pads the rest with -1, the mark of an empty
// slot. The head must hold no more than kRecentCount values, since the writes are not
// bounds-checked.
RecentSlots slots(std::initializer_list<int> head) {
    RecentSlots s;
    s.fill(-1);
    int k = 0;
    for (int v : head)
        s[static_cast<size_t>(k++)] = v;
    return s;
}

// The whole list shifts by one and the choice goes in front; a previous entry of the same profile
// is blanked after the shift instead of being closed up. Choosing 7 in 3, 7, 5 first gives 7, 3,
// 7, 5, and then the old 7 turns into -1.
TEST(ShiftRecent, MovesEveryEntryDownAndLeavesAnOldEntryOfTheChoiceEmptyInPlace) {
    struct Case {
        const char* what;
        RecentSlots before;
        int chosen;
        RecentSlots after;
    };
    // The values start at 100 and are distinct, so the chosen 9 has no old entry to blank and only
    // the drop at the end is seen.
    RecentSlots full;
    for (int k = 0; k < kRecentCount; ++k)
        full[static_cast<size_t>(k)] = 100 + k;
    RecentSlots fullAfter;
    fullAfter[0] = 9;
    // Each slot takes its left neighbour's value: slot 1 gets 100, slot 2 gets 101, and the value
    // that stood last is gone.
    for (int k = 1; k < kRecentCount; ++k)
        fullAfter[static_cast<size_t>(k)] = 100 + k - 1;
    const Case cases[] = {
        {"an old entry becomes an empty slot", slots({3, 7, 5}), 7, slots({7, 3, -1, 5})},
        {"into an empty list", slots({}), 4, slots({4})},
        {"the first entry again", slots({4, 2}), 4, slots({4, -1, 2})},
        {"a full list drops the last", full, 9, fullAfter},
        {"empty slots move like entries", slots({1, -1, 2}), 3, slots({3, 1, -1, 2})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftRecent(c.before, c.chosen), c.after) << c.what;
}

TEST(ProfileCaption, ShowsSizeAndCodecs) {
    // The expected captions depend on the real data file, so renaming a profile or changing its
    // size or encoders in format.dat must be matched in this table.
    auto shipped = Catalogue::load(std::string(CLIPMOTH_SOURCE_DIR) + "/data/format.dat");
    ASSERT_TRUE(shipped.ok()) << shipped.error().full();
    const Catalogue& catalogue = shipped.value();
    struct Case {
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {"Nokia Lumia 920", "Nokia Lumia 920 - 1280x768, H.264 + AAC"},
        {"MP3 Audio", "MP3 Audio - MP3"},
        {"WMV Video (Windows Media)", "WMV Video (Windows Media) - 640x480, WMV 8 + WMA"},
        {"Phone, HEVC 2160p", "Phone, HEVC 2160p - 3840x2160, HEVC + AAC"},
        {"AV1 1080p (WebM)", "AV1 1080p (WebM) - 1920x1080, AV1 + Opus"},
        {"Voice note (Opus)", "Voice note (Opus) - Opus"},
    };
    for (const Case& c : cases) {
        // A negative index means that the name was not found. The assertion stops the test before
        // that index reaches at().
        const int p = catalogue.findByName(c.name);
        ASSERT_GE(p, 0) << c.name;
        EXPECT_EQ(ProfileCaption(catalogue.at(p)), c.caption);
    }
    // Every shipped profile names its codecs in words a person reads, not encoder names.
    for (const TFormat& f : catalogue.profiles()) {
        const std::string caption = ProfileCaption(f);
        // A profile added to the data with an encoder that has no readable name fails here if the
        // raw name leaks into its caption.
        EXPECT_EQ(caption.find("lib"), std::string::npos) << caption;
        EXPECT_EQ(caption.find("pcm_"), std::string::npos) << caption;
        EXPECT_NE(caption.find(" - "), std::string::npos) << caption;
    }
    TFormat source;
    source.Name = "As the source";
    // A width and height of -1 stand for keeping the source's dimensions, which the caption must
    // put into words and not print as -1x-1.
    source.Width = -1;
    source.Height = -1;
    source.VideoEncoder = "mpeg4";
    source.AudioEncoder = "mp3";
    EXPECT_EQ(ProfileCaption(source), "As the source - source size, MPEG-4 + MP3");
}

TEST(ChooserPages, TodaysPageLeavesOutWhatTheLibrariesCannotMake) {
    auto shipped = Catalogue::load(std::string(CLIPMOTH_SOURCE_DIR) + "/data/format.dat");
    ASSERT_TRUE(shipped.ok());
    const Catalogue& catalogue = shipped.value();
    // The last category is the one captioned "Today", so its index follows kCategoryCount when
    // categories are added.
    const int today = kCategoryCount - 1;
    test::TempDir dir;
    app::Settings settings(dir.path().string());
    const int av1 = catalogue.findByName("AV1 1080p (MP4)");
    ASSERT_GE(av1, 0);
    // Puts the AV1 profile into the recent list before either chooser is built, so that page 0 has
    // a picture which the second chooser must leave out.
    settings.setRecent(1, av1);
    SettingsChoiceStore<app::Settings> store(settings);
    SourceList list;
    PanelModel panel;
    // Collects the profile indices that the pictures carry as tags, which lets two pages be
    // compared without regard to the order of their pictures.
    auto tags = [](const TSpriteEngine& e) {
        std::set<int> t;
        for (int i = 0; i < e.count(); ++i)
            t.insert(e.at(i).tag);
        return t;
    };
    // Every profile offered: the page holds every one of its category, AV1 included.
    ProfileChooser all(shipped.value(), store, list, panel, {});
    // An empty Host sets no offered callback, and this chooser then treats every profile as
    // available.
    EXPECT_EQ(all.page(today).Caption, "Today");
    EXPECT_TRUE(tags(all.page(today).Engine).count(av1));
    EXPECT_TRUE(tags(all.page(0).Engine).count(av1));
    // Libraries without an AV1 encoder: the AV1 profiles are left off, the others stay.
    ProfileChooser::Host host;
    // The callback captures the catalogue by reference, so the catalogue has to outlive the
    // chooser that holds this host.
    host.offered = [&](int p) { return catalogue.at(p).VideoEncoder != "av1"; };
    ProfileChooser some(shipped.value(), store, list, panel, host);
    // The filtered page is compared with the full one picture by picture: a profile must be
    // present exactly when its encoder is not av1, which catches both a leftover AV1 picture and
    // one removed by mistake.
    const std::set<int> shown = tags(some.page(today).Engine);
    for (int p : tags(all.page(today).Engine))
        EXPECT_EQ(shown.count(p) == 1, catalogue.at(p).VideoEncoder != "av1") << catalogue.at(p).Name;
    // The filter covers recent choices as well: the stored AV1 profile is still in the settings
    // but gets no picture.
    EXPECT_FALSE(tags(some.page(0).Engine).count(av1));
}

// Words such as "Nokia", "Video" and "Audio" are dropped where the rest still identifies the
// profile, and the part in brackets stays because it is what differs between profiles with the
// same icon.
TEST(ShortProfileName, TellsApartTheProfilesThatShareAPicture) {
    const std::pair<const char*, const char*> cases[] = {
        {"Nokia Lumia 920 (720p)", "Lumia 920 (720p)"},
        {"MP4 Video (H.264/AAC)", "MP4 (H.264/AAC)"},
        {"Other phones, 3GP (352x288)", "3GP (352x288)"},
        {"OGG Vorbis Audio", "OGG Vorbis"},
        {"VCD (PAL)", "VCD (PAL)"},
        {"Videos Audiophile", "Videos Audiophile"}, // only whole words go
    };
    for (const auto& [name, shortName] : cases)
        EXPECT_EQ(ShortProfileName(name), shortName) << name;

    // On a page, only pictures whose icon repeats carry a label of their own.
    auto shipped = Catalogue::load(std::string(CLIPMOTH_SOURCE_DIR) + "/data/format.dat");
    ASSERT_TRUE(shipped.ok());
    test::TempDir dir;
    app::Settings settings(dir.path().string());
    SettingsChoiceStore<app::Settings> store(settings);
    SourceList list;
    PanelModel panel;
    ProfileChooser ch(shipped.value(), store, list, panel, {});
    const TSpriteEngine& lumia = ch.page(1).Engine;
    for (int i = 0; i < lumia.count(); ++i) {
        // On page 1 the LUMIA920 icon is the one that repeats, so a picture must have a label
        // exactly when it uses that icon.
        const bool shared = lumia.at(i).icon() == "LUMIA920";
        EXPECT_EQ(lumia.at(i).label.empty(), !shared) << lumia.at(i).caption;
    }
}

// A catalogue with `perPage` profiles on each listed page and one profile on each other page.
Catalogue makeCatalogue(std::map<int, int> perPage) {
    // Profiles are appended page by page, so an index follows from the sizes. With an empty map
    // profile p sits on page p + 1; with {{2, 2}} profile 0 is on page 1 and profiles 1 and 2 are
    // on page 2. Page 0 gets none, as it shows the recent choices.
    Catalogue c;
    for (int page = 1; page <= 11; ++page) {
        // The count() test keeps an unlisted page at one profile; reading perPage[page] directly
        // would insert a zero and leave that page empty.
        const int n = perPage.count(page) ? perPage[page] : 1;
        for (int i = 0; i < n; ++i) {
            TFormat f;
            f.Ext = ".mp4";
            f.Icon = "MP4";
            f.Category = page;
            f.Name = "Page " + std::to_string(page) + " profile " + std::to_string(i);
            // These rates and dimensions feed the expected texts and size estimates of the apply
            // tests, so changing them changes the numbers there.
            f.Resolutions = "320*240,Smart Fit";
            f.VideoBitRates = "768 kbps";
            f.Width = 320;
            f.Height = 240;
            f.VideoBitRate = 768000;
            f.AudioBitRate = 128000;
            f.SampleRate = 44100;
            f.ChannelCount = 2;
            f.VideoEncoder = "H264";
            f.AudioEncoder = "aac";
            c.profiles().push_back(f);
        }
    }
    return c;
}

// Makes a source of the given length in microseconds, so 100000000 is 100 seconds. The source bit
// rates enter the size estimates, while volume 150 and aspect 16:9 are user choices that applying
// a profile must leave alone.
std::unique_ptr<sources::TDVDItem> item(int64_t durationUs) {
    auto it = SourceList::createItem();
    it->source.durationUs = durationUs;
    it->source.sourceVideoBitRate = 1000000;
    it->source.sourceAudioBitRate = 128000;
    it->source.sourceWidth = 640;
    it->source.sourceHeight = 480;
    it->output.volume = 150;
    it->output.aspectText = "16:9";
    return it;
}

// A chooser over a settings file in a temporary folder, recording what it asks of its owner.
struct Rig {
    // The settings are built from dir and the store from the settings, which works because the
    // members are declared in that order.
    explicit Rig(Catalogue c, int items = 1)
        : catalogue(std::move(c)), settings(dir.path().string()), store(settings) {
        for (int i = 0; i < items; ++i)
            list.append(item(100000000));
    }
    // Builds a new chooser over the same settings and list, then destroys the one before it. A
    // second call therefore acts as a restart, and references obtained through the earlier chooser
    // must not be used after it. The callbacks capture this, so a Rig must stay where it was
    // created.
    ProfileChooser& make() {
        ProfileChooser::Host host;
        host.showMessage = [this](const std::string& m) { messages.push_back(m); };
        host.waitShowing = [this] { return waitShowing; };
        host.profileApplied = [this](int p) { applied.push_back(p); };
        host.panelOpenChanged = [this](bool open) { openEvents.push_back(open); };
        chooser = std::make_unique<ProfileChooser>(catalogue, store, list, panel, host);
        return *chooser;
    }

    // Declaration order matters from here on: settings needs dir, store needs settings, and
    // chooser comes last so that it is destroyed before the objects it was given.
    test::TempDir dir;
    Catalogue catalogue;
    app::Settings settings;
    SettingsChoiceStore<app::Settings> store;
    SourceList list;
    PanelModel panel;
    // Read through the callback at the moment the chooser asks, so a test can change it after
    // make().
    bool waitShowing = false;
    std::vector<std::string> messages;
    std::vector<int> applied;
    std::vector<bool> openEvents;
    std::unique_ptr<ProfileChooser> chooser;
};

// Moves the mouse to the middle of picture i of the current page, scrolling the page with the
// wheel until the picture is wholly in view; false when it can never be brought into view.
bool pointAtPicture(ProfileChooser& ch, int i, int& cx, int& cy) {
    const TSprite& s = ch.current().Engine.at(i);
    for (int guard = 0; guard < 100; ++guard) {
        // Sprite positions are in page coordinates; subtracting the scroll offset gives the canvas
        // position that the mouse functions expect.
        const int top = s.y() - ch.scrollOffset();
        const int bottom = top + s.h();
        if (top >= G::kViewTop && bottom <= G::kViewBottom) {
            cx = s.x() + s.w() / 2;
            cy = (top + bottom) / 2;
            return true;
        }
        // A positive wheel step scrolls towards the top and a negative one towards the end.
        // wheel() returns false when the page cannot move further, which ends the search.
        if (!ch.wheel(top < G::kViewTop ? 1 : -1)) return false;
    }
    return false;
}

// Pictures sit eight to a row, 95 apart across and 120 apart down. Two rows need no scrolling; 17
// pictures make three rows and 28 make four.
TEST(ChooserLayout, TheFirstSixteenSitAsWrittenAndLongerPagesScrollToEveryPicture) {
    for (int size : {17, 28}) {
        SCOPED_TRACE(size);
        Rig rig(makeCatalogue({{1, size}, {8, size}}));
        ProfileChooser& ch = rig.make();
        ch.open();
        const TSpriteEngine& engine = ch.current().Engine;
        ASSERT_EQ(engine.count(), size);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(engine.at(i).x(), 16 + 95 * (i % 8)) << i;
            EXPECT_EQ(engine.at(i).y(), 40 + 120 * (i / 8)) << i;
        }
        // Picture 16 starts the third row: column 0 gives x 16, and row 2 gives y 40 + 2 * 120 =
        // 280.
        EXPECT_EQ(engine.at(16).x(), 16);
        EXPECT_EQ(engine.at(16).y(), 280);
        // Each row after the second adds 120 of scrolling, so one extra row gives 120 and two give
        // 240.
        EXPECT_EQ(ch.maxScroll(), size == 17 ? 120 : 240);
        EXPECT_FALSE(ch.scrollThumb().width() == 0);

        // Every picture can be hovered and chosen with the mouse.
        std::set<int> chosen;
        for (int i = 0; i < size; ++i) {
            // Choosing a picture closes the panel, so it has to be opened again for each round.
            ch.open();
            int cx = 0, cy = 0;
            ASSERT_TRUE(pointAtPicture(ch, i, cx, cy)) << i;
            ch.canvasMouseMove(cx, cy);
            EXPECT_EQ(ch.current().Engine.hoveredIndex(), i);
            const int tag = ch.current().Engine.at(i).tag;
            ch.canvasMouseDown(cx, cy, MouseButton::Left);
            EXPECT_FALSE(ch.isOpen());
            EXPECT_EQ(ch.currentProfile(), tag);
            chosen.insert(tag);
        }
        // A set drops duplicates, so its size equals the picture count only if every click chose a
        // different profile.
        EXPECT_EQ(static_cast<int>(chosen.size()), size);
    }
}

TEST(ChooserLayout, ScrolledOutPicturesAreNotHoveredUnderTheTabsOrTheCaption) {
    Rig rig(makeCatalogue({{1, 17}}));
    ProfileChooser& ch = rig.make();
    ch.open();
    // The 17th picture lies under the caption line until the page scrolls.
    ch.canvasMouseMove(16 + 41, 285);
    EXPECT_EQ(ch.current().Engine.hoveredIndex(), -1);
    // Ten steps ask for more than the page has; the offset stops at the maximum of 120, and the
    // call still returns true because the page moved.
    EXPECT_TRUE(ch.wheel(-10));
    EXPECT_EQ(ch.scrollOffset(), 120);
    // The first row now lies under the tabs: the tab takes the point, not the picture.
    ch.canvasMouseMove(16 + 41, 20 + 0);
    EXPECT_EQ(ch.current().Engine.hoveredIndex(), -1);
    EXPECT_FALSE(ch.wheel(-1)); // at the end
    EXPECT_TRUE(ch.wheel(10));
    EXPECT_EQ(ch.scrollOffset(), 0);
}

TEST(ChooserLayout, TheScrollBarThumbDragsThePage) {
    Rig rig(makeCatalogue({{1, 28}}));
    ProfileChooser& ch = rig.make();
    ch.open();
    // This is a copy of the thumb at offset 0. It does not follow the later drag, so afterwards
    // only its horizontal position is still of use.
    const SpriteRect thumb = ch.scrollThumb();
    EXPECT_EQ(thumb.top, G::kBarTop);
    ch.canvasMouseDown(thumb.left + 2, thumb.top + 2, MouseButton::Left);
    // The pointer goes 50 past the end of the bar to check that the offset stops at maxScroll()
    // and the thumb does not leave its track.
    ch.canvasMouseMove(thumb.left + 2, G::kBarBottom + 50);
    EXPECT_EQ(ch.scrollOffset(), ch.maxScroll());
    EXPECT_EQ(ch.scrollThumb().bottom, G::kBarBottom);
    ch.frameMouseMove(); // leaving the canvas while dragging keeps the panel
    EXPECT_TRUE(ch.isOpen());
    ch.canvasMouseUp();
    // A press on the track jumps there.
    ch.canvasMouseDown(thumb.left + 2, G::kBarTop + 1, MouseButton::Left);
    ch.canvasMouseUp();
    // After the drag the thumb is at the bottom, so the press near the top of the bar hits the
    // track and brings the page back to its start.
    EXPECT_EQ(ch.scrollOffset(), 0);
    EXPECT_TRUE(ch.isOpen());
}

// Walks all pages with the Right key first, then checks row moves, Home, End, Enter and Escape on
// the page of 17 pictures.
TEST(ChooserKeyboard, ArrowsReachEveryPictureOfEveryPageAndEnterApplies) {
    Rig rig(makeCatalogue({{1, 17}, {7, 21}, {8, 28}}));
    ProfileChooser& ch = rig.make();
    ch.open();
    std::set<int> reached;
    for (int page = 0; page < ProfileChooser::kPageCount; ++page) {
        // Taken afresh for each page, since NextTab makes another engine current. A page without
        // pictures, such as the recent page here, skips the inner loop.
        const TSpriteEngine& engine = ch.current().Engine;
        for (int i = 0; i < engine.count(); ++i) {
            ch.key(ChooserKey::Right);
            const int hovered = engine.hoveredIndex();
            ASSERT_EQ(hovered, i);
            const TSprite& s = engine.at(hovered);
            // The hovered picture is in view, grown by its hover margin.
            EXPECT_GE(s.y() - 5 - ch.scrollOffset(), G::kViewTop);
            EXPECT_LE(s.y() + s.h() + 5 - ch.scrollOffset(), G::kViewBottom);
            reached.insert(s.tag);
        }
        ch.key(ChooserKey::NextTab);
    }
    // The three listed pages give 17 + 21 + 28 = 66 profiles and the other eight pages one each,
    // so 74 different tags must have been reached.
    EXPECT_EQ(static_cast<int>(reached.size()), rig.catalogue.count());
    // NextTab wraps from the last page to the first, so kPageCount steps end where they began.
    EXPECT_EQ(ch.currentPage(), ProfileChooser::kStartPage);

    // Up and down move by rows; down from above a short last row lands on its last picture.
    ch.key(ChooserKey::NextTab);
    ch.key(ChooserKey::PreviousTab);
    ch.key(ChooserKey::NextTab);
    ASSERT_EQ(ch.currentPage(), 2);
    ch.key(ChooserKey::PreviousTab);
    ASSERT_EQ(ch.currentPage(), 1);
    const TSpriteEngine& lumia = ch.current().Engine;
    // The page still remembers picture 16 from the walk above, although other tabs were selected
    // in between, so Left gives 15.
    ch.key(ChooserKey::Left); // the last hovered picture of the page
    EXPECT_EQ(lumia.hoveredIndex(), 15);
    // One row is eight pictures: Up goes from 15 to 7 and the first Down returns to 15. The second
    // would need picture 23, which does not exist, so it lands on 16, the last one.
    ch.key(ChooserKey::Up);
    EXPECT_EQ(lumia.hoveredIndex(), 7);
    ch.key(ChooserKey::Down);
    ch.key(ChooserKey::Down);
    EXPECT_EQ(lumia.hoveredIndex(), 16);
    EXPECT_EQ(ch.scrollOffset(), 120);
    ch.key(ChooserKey::Down);
    EXPECT_EQ(lumia.hoveredIndex(), 16);
    ch.key(ChooserKey::Home);
    EXPECT_EQ(lumia.hoveredIndex(), 0);
    EXPECT_EQ(ch.scrollOffset(), 0);
    ch.key(ChooserKey::End);
    EXPECT_EQ(lumia.hoveredIndex(), 16);
    const int tag = lumia.at(16).tag;
    ch.key(ChooserKey::Enter);
    EXPECT_FALSE(ch.isOpen());
    EXPECT_EQ(ch.currentProfile(), tag);
    EXPECT_EQ(rig.applied, std::vector<int>{tag});

    ch.open();
    ch.key(ChooserKey::Escape);
    EXPECT_FALSE(ch.isOpen());
    EXPECT_EQ(ch.currentProfile(), tag);
}

// With no picture under the mouse the first key starts from an end: End from the last picture,
// Home and the arrows from the first.
TEST(ChooserKeys, WithNothingHoveredEndGoesToTheLastPicture) {
    const struct {
        ChooserKey key;
        int hovered;
    } cases[] = {{ChooserKey::End, 4}, {ChooserKey::Home, 0}, {ChooserKey::Right, 0}, {ChooserKey::Up, 0}};
    for (const auto& c : cases) {
        // Each key gets its own chooser, because a hover left by the previous key would change
        // where the next one starts.
        Rig rig(makeCatalogue({{1, 5}}));
        ProfileChooser& ch = rig.make();
        ch.open();
        ASSERT_EQ(ch.current().Engine.hoveredIndex(), -1);
        ch.key(c.key);
        EXPECT_EQ(ch.current().Engine.hoveredIndex(), c.hovered) << static_cast<int>(c.key);
    }
}

// A picture opens from a vertical line at its middle, and its half width grows by 2 per tick.
// Picture i waits 2 * i ticks, so after tick t its half width is 2 * (t - 2 * i), or 0 while that
// is negative: at tick 5 the three pictures have 10, 6 and 2.
TEST(ChooserAnimation, OpeningStartsEachPictureTwoTicksAfterTheOneBefore) {
    Rig rig(makeCatalogue({{1, 3}}));
    ProfileChooser& ch = rig.make();
    ch.open();
    const TSpriteEngine& e = ch.current().Engine;
    // Gives the rectangle that is expected while a picture opens: full height, centred on its
    // middle, and of no width when halfWidth is 0.
    auto line = [](const TSprite& s, int halfWidth) {
        const int mid = s.x() + s.w() / 2;
        return SpriteRect{mid - halfWidth, s.y(), mid + halfWidth, s.y() + s.h()};
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.at(i).dest, line(e.at(i), 0)) << i;
        EXPECT_TRUE(e.at(i).opening);
        EXPECT_EQ(e.at(i).delay, -2 * i);
    }
    // Tick by tick: the half width of each picture's drawn rectangle.
    const int expected[][3] = {{2, 0, 0}, {4, 0, 0}, {6, 2, 0}, {8, 4, 0}, {10, 6, 2}};
    for (const auto& row : expected) {
        EXPECT_TRUE(ch.tick());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e.at(i).dest, line(e.at(i), row[i])) << i;
    }
    // The first picture is whole after 21 ticks, exactly at its place.
    for (int t = 5; t < 21; ++t)
        ch.tick();
    EXPECT_FALSE(e.at(0).opening);
    EXPECT_EQ(e.at(0).dest, e.at(0).place());
    EXPECT_TRUE(e.at(2).opening);
    // The third picture starts four ticks after the first and so finishes at tick 25. Ten more
    // ticks after the 21st pass that point.
    for (int t = 0; t < 10; ++t)
        ch.tick();
    EXPECT_FALSE(ch.tick()); // all open: nothing moves
    // Under the mouse a picture grows by 5 on every side.
    const TSprite& s = e.at(1);
    ch.canvasMouseMove(s.x() + 10, s.y() + 10);
    EXPECT_TRUE(ch.tick());
    EXPECT_EQ(s.dest, (SpriteRect{s.x() - 5, s.y() - 5, s.x() + s.w() + 5, s.y() + s.h() + 5}));
    // On the picture's edge it is not hovered.
    ch.canvasMouseMove(s.x(), s.y() + 10);
    ch.tick();
    // Losing the hover brings the drawn rectangle back to its plain place in one tick, just as the
    // growth took one tick.
    EXPECT_EQ(s.dest, s.place());
    ch.close();
    EXPECT_FALSE(ch.tick());
}

TEST(ChooserApply, EveryItemTakesTheProfileAndKeepsVolumeAndAspect) {
    Catalogue c = makeCatalogue({});
    c.at(3).VideoBitRate = -1; // automatic: the estimate takes the source's rate (DVD: 3 Mbit/s for H.264)
    struct Case {
        bool dvd;
        int profile;
        const char* size;
    };
    // 100 s at 128 kbit/s audio and 768 kbit/s, the source's 1 Mbit/s or 3 Mbit/s video.
    const Case cases[] = {{false, 2, "11.2 MB"}, {false, 3, "14.1 MB"}, {true, 3, "39.1 MB"}};
    for (const Case& cs : cases) {
        Rig rig(c, 3);
        // The list mode decides which video rate an automatic profile is estimated with, so it is
        // set before the profile is applied.
        rig.list.setDvdMode(cs.dvd);
        ProfileChooser& ch = rig.make();
        ASSERT_TRUE(ch.apply(cs.profile));
        for (int i = 0; i < rig.list.count(); ++i) {
            const auto& it = rig.list.at(i);
            EXPECT_EQ(it.output.profileIndex, cs.profile);
            EXPECT_EQ(it.output.profileName, rig.catalogue.at(cs.profile).Name);
            EXPECT_EQ(it.output.outputWidth, 320);
            EXPECT_EQ(it.output.videoEncoder, "H264");
            EXPECT_EQ(it.output.volume, 150);
            EXPECT_EQ(it.output.aspectText, "16:9");
            // The size is the summed bit rates times 100 s divided by 8, in millions of bytes: 768
            // + 128 kbit/s give 11.2 MB, 1000 + 128 give 14.1 MB and 3000 + 128 give 39.1 MB.
            EXPECT_EQ(it.texts.outputSizeText, cs.size) << cs.dvd;
            EXPECT_EQ(it.texts.stateText, "Ready");
        }
        EXPECT_EQ(rig.panel.Video_size1.text(), "320*240");
        EXPECT_EQ(ch.currentName(), rig.catalogue.at(cs.profile).Name);
        EXPECT_EQ(ch.currentCategory(), rig.catalogue.at(cs.profile).Category);
        // The owner is told once per choice, not once for each of the three items.
        EXPECT_EQ(rig.applied, std::vector<int>{cs.profile});
    }
}

TEST(ChooserApply, ANewChoiceIsStoredAndTheCurrentOneAgainOnlyApplies) {
    Rig rig(makeCatalogue({{1, 10}}));
    rig.settings.setDefaultProfile(7);
    // Recent slots are numbered from 1 in the settings but from 0 in the vector, hence the k - 1.
    for (int k = 1; k <= 3; ++k)
        rig.settings.setRecent(k, std::vector<int>{3, 7, 5}[static_cast<size_t>(k - 1)]);
    ProfileChooser& ch = rig.make();
    EXPECT_EQ(ch.currentProfile(), 7);
    EXPECT_EQ(ch.barLook(), BarLook::Startup);

    // At start-up the recent pictures carry their own profiles.
    ch.selectPage(0);
    ch.open();
    for (int t = 0; t < 40; ++t)
        ch.tick();
    ASSERT_EQ(ch.current().Engine.count(), 3);
    EXPECT_EQ(ch.current().Engine.at(1).tag, 7);

    // The current profile again: applied to the items, nothing stored but the last click.
    rig.list.at(0).output.profileIndex = 0;
    const TSprite& seven = ch.current().Engine.at(1);
    ch.canvasMouseDown(seven.x() + 5, seven.y() + 5, MouseButton::Left);
    EXPECT_EQ(rig.list.at(0).output.profileIndex, 7);
    EXPECT_EQ(ch.recentSlots(), slots({3, 7, 5}));
    EXPECT_EQ(rig.settings.defaultProfile(), 7);
    // A new IniFile is opened on the settings path, so this checks what reached the file and not a
    // value held by the settings object.
    EXPECT_EQ(platform::IniFile(rig.settings.filePath()).readString("LastClick", "Root", ""), "Recent");
    EXPECT_EQ(platform::IniFile(rig.settings.filePath()).readInteger("LastClick", "Subitem", -1), 7);

    // A new one: stored, first in the recent list, its old entry left empty.
    ASSERT_TRUE(ch.apply(5));
    EXPECT_EQ(ch.currentProfile(), 5);
    EXPECT_EQ(rig.settings.defaultProfile(), 5);
    EXPECT_EQ(ch.recentSlots(), slots({5, 3, 7, -1}));
    const TSpriteEngine& recent = ch.page(0).Engine;
    ASSERT_EQ(recent.count(), 3); // the empty slot takes no room
    EXPECT_EQ(recent.at(0).tag, 5);
    EXPECT_EQ(recent.at(2).tag, 7);
    EXPECT_EQ(recent.at(2).x(), 16 + 2 * 95);

    // A restart reads the same choices back.
    ProfileChooser& again = rig.make();
    EXPECT_EQ(again.currentProfile(), 5);
    EXPECT_EQ(again.currentName(), rig.catalogue.at(5).Name);
    EXPECT_EQ(again.page(0).Engine.count(), 3);
    EXPECT_EQ(again.page(0).Engine.at(0).tag, 5);
}

// The catalogue has 11 profiles, so 500 and 400 cannot be looked up: the default falls back to
// profile 0, and the bad recent entry is skipped without leaving a gap before profile 2.
TEST(ChooserApply, StoredIndicesOutsideTheCatalogueAreNotUsed) {
    Rig rig(makeCatalogue({}));
    rig.settings.setDefaultProfile(500);
    rig.settings.setRecent(1, 400);
    rig.settings.setRecent(2, 2);
    ProfileChooser& ch = rig.make();
    EXPECT_EQ(ch.currentProfile(), 0);
    EXPECT_EQ(ch.currentName(), rig.catalogue.at(0).Name);
    ASSERT_EQ(ch.page(0).Engine.count(), 1);
    EXPECT_EQ(ch.page(0).Engine.at(0).tag, 2);
    // count() is the first index past the end, the closest value that must be refused.
    EXPECT_FALSE(ch.apply(rig.catalogue.count()));
    // Neither the fallback to profile 0 nor the refused apply() writes to the settings, so the
    // stored number stays as it was.
    EXPECT_EQ(rig.settings.defaultProfile(), 500);
}

TEST(ChooserBar, AnEmptyListShowsTheMessageAndNothingElse) {
    Rig rig(makeCatalogue({}), 0);
    ProfileChooser& ch = rig.make();
    ch.barMouseEnter();
    EXPECT_EQ(ch.barLook(), BarLook::Hover);
    ch.barMouseLeave();
    EXPECT_EQ(ch.barLook(), BarLook::Normal);
    ch.barMouseDown(MouseButton::Left);
    ch.barMouseUp(MouseButton::Left);
    EXPECT_EQ(rig.messages, std::vector<std::string>{"Please click \"Load DVD or Load Video\" to start."});
    EXPECT_FALSE(ch.isOpen());
    EXPECT_TRUE(rig.openEvents.empty());
    EXPECT_EQ(ch.barLook(), BarLook::Normal); // the mouse-up look is ignored
    // With no items there is nothing to apply to: the call is refused and the default profile is
    // not changed.
    EXPECT_FALSE(ch.apply(1));
    EXPECT_EQ(rig.settings.defaultProfile(), 0);
}

TEST(ChooserBar, PressOpensUnlessRightButtonOrWaiting) {
    Rig rig(makeCatalogue({}));
    ProfileChooser& ch = rig.make();
    ch.barMouseDown(MouseButton::Right);
    EXPECT_FALSE(ch.isOpen());
    rig.waitShowing = true;
    ch.barMouseDown(MouseButton::Left);
    ch.barMouseUp(MouseButton::Left);
    EXPECT_FALSE(ch.isOpen());
    // A press during the wait leaves the bar's look untouched, so it is still the one the chooser
    // started with.
    EXPECT_EQ(ch.barLook(), BarLook::Startup);
    rig.waitShowing = false;
    ch.barMouseDown(MouseButton::Middle);
    ch.barMouseUp(MouseButton::Middle);
    EXPECT_TRUE(ch.isOpen());
    EXPECT_EQ(ch.barLook(), BarLook::Hover);
    // One event for all the presses above shows that the right button and the press during the
    // wait reported nothing.
    EXPECT_EQ(rig.openEvents, std::vector<bool>{true});
    EXPECT_TRUE(rig.messages.empty());
}

TEST(ChooserPanel, ClosesWhenTheMouseLeavesThroughTheFrameAfterEnteringTheCanvas) {
    Rig rig(makeCatalogue({}));
    ProfileChooser& ch = rig.make();
    ch.open();
    ch.frameMouseMove(); // not yet over the canvas: stays open
    EXPECT_TRUE(ch.isOpen());
    // Moving over the canvas is what arms closing through the frame; no picture has to be hit.
    // Closing clears the flag, so the next opening starts unarmed.
    ch.canvasMouseMove(400, 200);
    EXPECT_TRUE(ch.menuEntered());
    ch.frameMouseMove();
    EXPECT_FALSE(ch.isOpen());
    EXPECT_FALSE(ch.menuEntered());
    EXPECT_EQ(rig.openEvents, (std::vector<bool>{true, false}));
    ch.close(); // closing a closed panel reports nothing
    EXPECT_EQ(rig.openEvents.size(), 2u);
}

TEST(ChooserPanel, TabsHoverAndSelectAndTheSelectionSurvivesClosing) {
    Rig rig(makeCatalogue({}));
    ProfileChooser& ch = rig.make();
    ch.open();
    ch.canvasMouseMove(ChooserGeometry::TabLeft(3) + 10, 15);
    for (int i = 0; i < ProfileChooser::kPageCount; ++i)
        EXPECT_EQ(ch.page(i).Hovered, i == 3) << i;
    // Tab borders belong to neither tab, so the hover that tab 3 had a moment ago must be cleared
    // as well.
    ch.canvasMouseMove(ChooserGeometry::TabLeft(3), 15); // on the border between two tabs
    for (int i = 0; i < ProfileChooser::kPageCount; ++i)
        EXPECT_FALSE(ch.page(i).Hovered);
    ch.canvasMouseDown(ChooserGeometry::TabLeft(9) + 30, 10, MouseButton::Left);
    EXPECT_EQ(ch.currentPage(), 9);
    EXPECT_TRUE(ch.isOpen());
    for (int i = 0; i < ProfileChooser::kPageCount; ++i)
        EXPECT_EQ(ch.page(i).Selected, i == 9) << i;
    EXPECT_TRUE(ch.current().Engine.at(0).opening); // a new page opens with the animation
    // Each page here has a single picture in its top left corner, so this point is over neither a
    // tab nor a picture.
    ch.canvasMouseMove(400, 200);
    EXPECT_FALSE(ch.page(9).Hovered);
    ch.close();
    ch.open();
    EXPECT_EQ(ch.currentPage(), 9);
    // Below the pictures: nothing chosen, the panel stays open.
    ch.canvasMouseDown(400, 200, MouseButton::Left);
    EXPECT_TRUE(ch.isOpen());
    EXPECT_TRUE(rig.applied.empty());
}

TEST(ChooserPanel, APictureWithoutItsIconIsNeverHovered) {
    Rig rig(makeCatalogue({{2, 2}}));
    // Profile 1 is the first picture of page 2, as page 1 takes profile 0. The icon is changed
    // before make(), so the chooser is built with it.
    rig.catalogue.at(1).Icon = "NOSUCHICON";
    ProfileChooser& ch = rig.make();
    ch.selectPage(2);
    ch.open();
    const TSprite& blank = ch.current().Engine.at(0);
    EXPECT_EQ(blank.w(), 0);
    EXPECT_EQ(blank.h(), 0);
    // Tries the corner and a point just inside it, where a hover margin added to an empty picture
    // could otherwise count as a hit.
    ch.canvasMouseMove(blank.x(), blank.y());
    ch.canvasMouseMove(blank.x() + 1, blank.y() + 1);
    EXPECT_EQ(ch.current().Engine.hoveredIndex(), -1);
    EXPECT_EQ(ch.hoverCaption(), "");
    // The keyboard passes over it.
    ch.key(ChooserKey::Right);
    EXPECT_EQ(ch.current().Engine.hoveredIndex(), 1);
    // The only picture to the left is the blank one, so the hover stays at 1, and Enter then
    // applies profile 2.
    ch.key(ChooserKey::Left);
    EXPECT_EQ(ch.current().Engine.hoveredIndex(), 1);
    EXPECT_TRUE(ch.key(ChooserKey::Enter));
    EXPECT_EQ(ch.currentProfile(), 2);
}

} // namespace
} // namespace clipmoth::profiles
