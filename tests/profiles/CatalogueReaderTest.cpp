/*
 * Checks the catalogue parser and the small helpers around it against inputs with known results.
 * Some tests load a fixture by its path; others read its text, change or cut it in one place and
 * parse the string, so that one difference decides the outcome. Either way the result is tested
 * for success before a profile is read from it, and a failure carries one fixed message with the
 * cause in its detail. The helpers for stored indexes, page names, comma lists and icons are run
 * through tables or single calls.
 */
#include "profiles/Format.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace clipmoth::profiles {
namespace {

std::string fixture(const std::string& name) {
    return test::SourceDir() + "tests/profiles/fixtures/" + name;
}

// Read in binary so that line endings reach the parser unchanged. A file that cannot be opened
// gives an empty string here, and the failure shows only in the test that uses it.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const kFailure = "Initialization failed, please reinstall! Code=003";

TEST(CatalogueReader, ReadsEdgeCasesSortsStablyAndCompactsCategories) {
    auto c = Catalogue::load(fixture("edges.dat"));
    ASSERT_TRUE(c.ok()) << c.error().full();
    ASSERT_EQ(c->count(), 4);

    // File order 3, 1, 3, 7: sorted by category with the two 3s in file order, then renumbered
    // without the gaps.
    struct Expect {
        const char* name;
        int category;
    } order[] = {{"First", 1}, {"Third A", 2}, {"Third B", 2}, {"Seventh", 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->at(i).Name, order[i].name) << i;
        // Category holds the compacted number, not the one in the file: 1 stays 1, 3 becomes 2 and
        // 7 becomes 3. Texts are not adjusted, so the note of Third A still speaks of category 3.
        EXPECT_EQ(c->at(i).Category, order[i].category) << i;
    }

    // Everything of a full profile.
    const TFormat& a = c->at(1);
    EXPECT_EQ(a.ID, 30);
    EXPECT_EQ(a.Ext, ".mp4");
    EXPECT_EQ(a.Extra, "x");
    EXPECT_EQ(a.Icon, "MP4");
    EXPECT_EQ(a.Note, "first of category 3");
    EXPECT_EQ(a.Resolutions, "640*360,320*240,Smart Fit");
    EXPECT_EQ(a.FrameRates, "23.976 fps,Smart Fit");
    EXPECT_EQ(a.VideoBitRates, "768 kbps,Smart Fit");
    EXPECT_EQ(a.AudioBitRates, "128 kbps");
    EXPECT_EQ(a.SampleRates, "44100 Hz");
    EXPECT_EQ(a.ChannelList, "2 Channels Stereo");
    EXPECT_EQ(a.AudioEnclist, "aac,mp3");
    EXPECT_EQ(a.VideoEnclist, "H264,mpeg4");
    EXPECT_EQ(a.Width, 640);
    EXPECT_EQ(a.Height, 360);
    // Rates are held in bits per second, while the lists keep the panel's text: 768000 here
    // against "768 kbps" above.
    EXPECT_EQ(a.VideoBitRate, 768000);
    EXPECT_DOUBLE_EQ(a.FrameRate, 23.976);
    EXPECT_EQ(a.SampleRate, 44100);
    EXPECT_EQ(a.AudioBitRate, 128000);
    EXPECT_EQ(a.ChannelCount, 2);
    EXPECT_EQ(a.Value1, 1);
    EXPECT_EQ(a.Value2, -2);
    EXPECT_EQ(a.Value3, 3);
    EXPECT_EQ(a.AudioEncoder, "aac");
    EXPECT_EQ(a.VideoEncoder, "H264");
    EXPECT_EQ(a.Norm, 2);
    EXPECT_EQ(a.Formate, 5);

    // Empty encoder-list tags, -1 frame rate, 32-bit extremes sign-extended, no trailing elements.
    const TFormat& first = c->at(0);
    EXPECT_EQ(first.ID, 10);
    EXPECT_EQ(first.AudioEnclist, "");
    EXPECT_EQ(first.VideoEnclist, "");
    EXPECT_EQ(first.Width, 176);
    EXPECT_EQ(first.Height, 144);
    EXPECT_EQ(first.VideoBitRate, -1);
    // The stored frame rate is in thousandths, so the -1 of an automatic rate is scaled too and
    // reads as -0.001. A comparison with exactly -1 would miss it.
    EXPECT_DOUBLE_EQ(first.FrameRate, -0.001);
    EXPECT_EQ(first.SampleRate, int64_t{-2147483648LL});
    EXPECT_EQ(first.AudioBitRate, int64_t{2147483647});
    EXPECT_EQ(first.ChannelCount, -1);
    EXPECT_EQ(first.AudioEncoder, "");
    EXPECT_EQ(first.VideoEncoder, "");
    EXPECT_EQ(first.Norm, 0);
    EXPECT_EQ(first.Formate, 0);

    // Lines without a closing tag, without ">", without any tag; no encoder-list lines at all;
    // an empty AudioEncoder tag followed by a VideoEncoder.
    const TFormat& b = c->at(2);
    // A damaged text line gives whatever text it can, or none, and still takes up its place, so
    // the fields after it do not shift. Numbers are stricter: a bad one refuses the whole file.
    EXPECT_EQ(b.Note, "");
    EXPECT_EQ(b.Resolutions, "320*240,Smart Fit");
    EXPECT_EQ(b.FrameRates, "");
    // The list is kept with its quotes; only SplitCommaList resolves them, here into the items 96
    // kbps and 1"2.
    EXPECT_EQ(b.AudioBitRates, "\"96 kbps\",\"1\"\"2\"");
    EXPECT_EQ(b.ChannelList, "6 Channels");
    // A missing encoder-list line reads the same as an empty tag, as in the first profile.
    EXPECT_EQ(b.AudioEnclist, "");
    EXPECT_EQ(b.VideoEnclist, "");
    EXPECT_EQ(b.Width, -1);
    EXPECT_EQ(b.Height, -1);
    EXPECT_DOUBLE_EQ(b.FrameRate, 29.97);
    EXPECT_EQ(b.AudioEncoder, "");
    EXPECT_EQ(b.VideoEncoder, "xvid");
    EXPECT_EQ(b.Norm, 0);

    // Only an AudioEnclist line; an empty VideoEncoder tag, then Formate without Norm.
    const TFormat& seventh = c->at(3);
    EXPECT_EQ(seventh.AudioEnclist, "mp3");
    EXPECT_EQ(seventh.VideoEnclist, "");
    EXPECT_EQ(seventh.Width, 0);
    EXPECT_EQ(seventh.Height, 0);
    EXPECT_EQ(seventh.AudioEncoder, "");
    EXPECT_EQ(seventh.VideoEncoder, "");
    // Formate is found by its tag, not by its position: without a Norm line the 9 does not slide
    // into Norm.
    EXPECT_EQ(seventh.Norm, 0);
    EXPECT_EQ(seventh.Formate, 9);
}

TEST(CatalogueReader, KeepsFileOrderWithinCategoriesTwoOneTwo) {
    // Built from the one-profile fixture so that only the header differs.
    const std::string one = readText(fixture("one.dat"));
    const size_t start = one.find("<Profile");
    const size_t end = one.find("</Product>");
    // The block includes its line breaks, so copies can be joined end to end and still count as
    // whole lines.
    const std::string block = one.substr(start, end - start);
    auto with = [&](const std::string& name, int category) {
        std::string b = block;
        // The lengths 12 and 11 are those of the searched texts, which the fixture must contain:
        // otherwise find returns npos and replace throws.
        b.replace(b.find("Category=\"1\""), 12, "Category=\"" + std::to_string(category) + "\"");
        b.replace(b.find("<Name>Only<"), 11, "<Name>" + name + "<");
        return b;
    };
    const std::string text = "first line\n" + with("x", 2) + with("y", 1) + with("z", 2) + "</Product>\n";
    auto c = Catalogue::parse(text);
    ASSERT_TRUE(c.ok()) << c.error().full();
    ASSERT_EQ(c->count(), 3);
    // y moves ahead with category 1, while x and z tie on 2 and must stay in the order they were
    // written.
    EXPECT_EQ(c->at(0).Name, "y");
    EXPECT_EQ(c->at(1).Name, "x");
    EXPECT_EQ(c->at(2).Name, "z");
    EXPECT_EQ(c->at(0).Category, 1);
    EXPECT_EQ(c->at(1).Category, 2);
    EXPECT_EQ(c->at(2).Category, 2);
}

TEST(CatalogueReader, LineEndingsDoNotMatter) {
    const std::string lf = readText(fixture("edges.dat"));
    std::string crlf, cr;
    for (char ch : lf) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        cr += ch == '\n' ? '\r' : ch;
    }
    for (const std::string* text : {&crlf, &cr}) {
        auto c = Catalogue::parse(*text);
        ASSERT_TRUE(c.ok()) << c.error().full();
        ASSERT_EQ(c->count(), 4);
        EXPECT_EQ(c->at(1).Note, "first of category 3");
        // Formate stands near the end of a profile, so a CRLF counted as two line breaks would
        // have shifted the fields before it.
        EXPECT_EQ(c->at(1).Formate, 5);
        EXPECT_EQ(c->at(3).Formate, 9);
    }
}

TEST(CatalogueReader, MalformedOrMissingFilesFailWithCode003) {
    struct Case {
        const char* file;
        const char* detail; // part of the failure detail
    } cases[] = {
        {"bad-missing-line.dat", "bad number"}, // lines counted, so the next numbers shift onto text
        {"bad-number.dat", "\"768k\" (VideoBitRate)"},
        {"bad-overflow.dat", "\"4294967296\" (AudioBitRate)"},
        {"bad-no-end.dat", "before </Product>"},
        {"bad-short-header.dat", "fewer than five"},
        {"bad-category.dat", "(Category)"},
        {"bad-empty.dat", "no profile"},
        {"no-such-file.dat", "cannot open"},
    };
    // The message is the same for a malformed and a missing file, so only the detail proves that
    // the intended check refused it. The overflow case holds 2 to the power 32, which would become
    // 0 if it were narrowed before the range check.
    for (const auto& c : cases) {
        auto r = Catalogue::load(fixture(c.file));
        ASSERT_FALSE(r.ok()) << c.file;
        EXPECT_EQ(r.error().message, kFailure) << c.file;
        EXPECT_NE(r.error().detail.find(c.detail), std::string::npos) << c.file << ": " << r.error().detail;
    }
}

TEST(CatalogueReader, EveryTruncationFailsCleanly) {
    // A file cut after any line (or in the middle of one) must fail, never read past its end.
    const std::string text = readText(fixture("edges.dat"));
    // The uncut text has to parse, or the failures below would prove nothing about the cuts.
    ASSERT_TRUE(Catalogue::parse(text).ok());
    const size_t endMarker = text.find("</Product>");
    // The first cut leaves an empty string, and the bound lets the last ones keep up to four
    // characters of the end marker, which must not pass for the whole of it.
    for (size_t cut = 0; cut < endMarker + 5; cut += 7) {
        auto r = Catalogue::parse(text.substr(0, cut));
        ASSERT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_EQ(r.error().message, kFailure);
    }
}

TEST(CatalogueReader, NumbersAreSignedDecimal32Bit) {
    const std::string one = readText(fixture("one.dat"));
    // One sign and leading zeros are accepted, and 0012 is 12, not octal 10. Spaces, hex and
    // fractions are refused, as is the first value past the 32-bit range. The value is ignored
    // where ok is false.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"-1", true, -1},
        {"+7", true, 7},
        {"0012", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
    };
    for (const auto& c : cases) {
        std::string text = one;
        text.replace(text.find("<Width>640<"), 11, std::string("<Width>") + c.text + "<");
        auto r = Catalogue::parse(text);
        ASSERT_EQ(r.ok(), c.ok) << "\"" << c.text << "\"";
        if (c.ok) {
            EXPECT_EQ(r->at(0).Width, c.value) << c.text;
        }
    }
}

TEST(CatalogueReader, AProfileMayAskForASizeLimit) {
    const std::string one = readText(fixture("one.dat"));
    auto plain = Catalogue::parse(one);
    ASSERT_TRUE(plain.ok());
    // 0 stands for a profile without the element; an empty element is refused instead, as the last
    // case shows.
    EXPECT_EQ(plain->at(0).MaxSize, 0);
    struct Case {
        const char* text;
        int64_t bytes; // 0: the catalogue is refused
    } cases[] = {{"25M", 25000000}, {"16MiB", 16777216}, {"100MB", 100000000}, {"lots", 0}, {"", 0}};
    // M and MB are decimal and MiB is binary: 25M is 25 * 1000000, and 16MiB is 16 * 1048576 =
    // 16777216.
    for (const auto& c : cases) {
        std::string text = one;
        // The search text includes the two-space indent, so the fixture's layout matters: without
        // a match, insert throws.
        text.insert(text.find("  </Defaults>"), std::string("    <MaxSize>") + c.text + "</MaxSize>\n");
        auto r = Catalogue::parse(text);
        ASSERT_EQ(r.ok(), c.bytes > 0) << c.text;
        if (r.ok()) {
            EXPECT_EQ(r->at(0).MaxSize, c.bytes) << c.text;
            EXPECT_EQ(r->at(0).VideoEncoder, "H264"); // the elements before it still read
        } else {
            EXPECT_NE(r.error().detail.find("(MaxSize)"), std::string::npos) << r.error().detail;
        }
    }
}

TEST(CatalogueReader, StartupProfileAndRecentSlotsStayInsideTheCatalogue) {
    struct Case {
        int stored;
        int count;
        int current;
        bool recentUsable;
    } cases[] = {
        {0, 5, 0, true},   {4, 5, 4, true},   {5, 5, 0, false}, {120, 5, 0, false},
        {-1, 5, 0, false}, {-7, 5, 0, false}, {0, 0, 0, false},
    };
    // An index outside the catalogue starts at profile 0, but makes a recent slot unusable. With a
    // count of 0 the startup index is still 0 although no profile is there, so a caller has to
    // check the count itself.
    for (const auto& c : cases) {
        EXPECT_EQ(StartupProfileIndex(c.stored, c.count), c.current) << c.stored << "/" << c.count;
        EXPECT_EQ(IsUsableRecent(c.stored, c.count), c.recentUsable) << c.stored << "/" << c.count;
    }
    // The kept slots stay in their order and close up: with five profiles, 9, 5 and both -1 drop
    // out.
    EXPECT_EQ(UsableRecentProfiles({3, -1, 9, 0, 4, 5, -1}, 5), (std::vector<int>{3, 0, 4}));
}

TEST(CatalogueReader, PageNamesAndFindByName) {
    EXPECT_STREQ(CategoryName(0), "Recent");
    EXPECT_STREQ(CategoryName(1), "Lumia");
    EXPECT_STREQ(CategoryName(11), "Web");
    EXPECT_STREQ(CategoryName(12), "Today");
    // Outside the pages the name is an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(CategoryName(13), "");
    EXPECT_STREQ(CategoryName(-1), "");
    auto c = Catalogue::load(fixture("edges.dat"));
    ASSERT_TRUE(c.ok());
    // Case is ignored, and the index is the place after sorting.
    EXPECT_EQ(c->findByName("third b"), 2);
    EXPECT_EQ(c->findByName("Nothing"), -1);
}

TEST(SplitCommaList, SplitsLikeThePanelLists) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"Smart Fit", {"Smart Fit"}},
        {"320*240,176*144,Smart Fit", {"320*240", "176*144", "Smart Fit"}},
        {"  a,   b,\t\nc", {"a", "b", "c"}}, // spaces and controls skipped before items
        {"a ,b", {"a ", "b"}},               // but kept at the end of an item
        {"a,", {"a", ""}},                   // trailing comma: one empty item
        {"a,  ", {"a", ""}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"\"x,y\",z", {"x,y", "z"}},                   // quoted item keeps its comma
        {"\"say \"\"hi\"\"\",b", {"say \"hi\"", "b"}}, // doubled quote is one quote
        {"\"\"", {""}},
        {"\"open", {"open"}},      // unterminated quote runs to the end
        {"\"a\"b,c", {"ab", "c"}}, // text after the closing quote stays with it
        {"-1", {"-1"}},
    };
    // Blank text gives no item at all, but a comma or a pair of quotes makes an empty item count:
    // "a," gives two items and a lone "" gives one.
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaList(c.text), c.items) << "\"" << c.text << "\"";
}

TEST(KnownIconNames, HoldsTheProgramsPictures) {
    const auto& names = KnownIconNames();
    // The count is exact, so a new picture has to be counted here, and the shipped catalogue's
    // test also wants a profile that uses it.
    EXPECT_EQ(names.size(), 105u);
    for (const char* n : {"3GP", "LUMIA920", "ASHA300", "N8", "X7", "E73", "HDMKV", "YOUTUBE", "PUREVIEW808",
                          "PHONE", "VOICE"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

} // namespace
} // namespace clipmoth::profiles
