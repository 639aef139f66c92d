/*
 * Checks that building and parsing a DVD locator undo each other. A filled-in locator is turned
 * into text and read back, then a table of good and damaged texts goes through the parser. Texts
 * that parse are built again and must come out as they went in, so the parser may not quietly
 * repair or reorder fields.
 */
#include "media/DvdLocator.h"

#include <gtest/gtest.h>

namespace clipmoth::media {
namespace {

TEST(DvdLocator, BuildsTheLocatorText) {
    // The ids are given in hex but written in decimal: 0x81 becomes 129, 0x21 becomes 33, and the
    // flag true becomes 1.
    DvdLocator l{"/media/cdrom/", 4, 2, 28, 0x81, 0x21, 2, true};
    EXPECT_EQ(BuildDvdLocator(l), "opendvd:/media/cdrom/|Title=4,FromChapter=2,ToChapter=28,AudioID=129,"
                                  "SubtitleID=33,AudioChannels=2,Deinterlace=1");
    EXPECT_EQ(ParseDvdLocator(BuildDvdLocator(l)), l);
}

TEST(DvdLocator, ParsesWhatItBuildsAndRefusesTheRest) {
    struct Case {
        std::string text;
        bool ok;
    };
    // A valid field list that the shorter cases share, so what is wrong in them lies in the
    // prefix, the source or an added field.
    const std::string f =
        "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0";
    const Case cases[] = {
        {"opendvd:/dev/sr0" + f, true},
        {"opendvd:/tmp/a|b.iso" + f, true}, // a "|" in the source
        {"opendvd:/tmp/My Disc/" + f, true},
        {"/dev/sr0" + f, false},     // no prefix
        {"opendvd:" + f, false},     // no source
        {"opendvd:/dev/sr0", false}, // no fields
        {"opendvd:/dev/sr0|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2",
         false},
        {"opendvd:/dev/sr0" + f + ",Extra=1", false},
        {"opendvd:/dev/"
         "sr0|Title=x,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0",
         false},
        {"opendvd:/dev/"
         "sr0|Title=0,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0",
         false},
        {"opendvd:/dev/"
         "sr0|Title=1,FromChapter=4,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0",
         false},
        {"opendvd:/dev/"
         "sr0|Title=1,FromChapter=1,ToChapter=3,AudioID=-1,SubtitleID=0,AudioChannels=2,Deinterlace=0",
         false},
        {"opendvd:/dev/"
         "sr0|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=2",
         false},
        {"opendvd:/dev/"
         "sr0|Title=1,ToChapter=3,FromChapter=1,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0",
         false},
    };
    for (const Case& c : cases) {
        auto parsed = ParseDvdLocator(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        if (parsed) {
            EXPECT_EQ(BuildDvdLocator(*parsed), c.text);
        }
    }
    // The source holds a "|" itself, so the fields must not be split off at the first one.
    EXPECT_EQ(ParseDvdLocator("opendvd:/tmp/a|b.iso" + f)->source, "/tmp/a|b.iso");
}

} // namespace
} // namespace clipmoth::media
