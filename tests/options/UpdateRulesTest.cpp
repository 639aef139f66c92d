/*
 * Checks the rules of the update without a server: how a manifest text is read, what a check
 * decides from it, where a downloaded file may go and on which day the automatic check runs. Most
 * tests are tables of inputs with the expected result, so a new rule usually means a new row. The
 * tests of the automatic trigger differ, because each start changes the stored date and count that
 * the next one reads, and their rows must stay in order.
 */
#include "options/UpdateRules.h"
#include "settings/Settings.h"
#include "options/UpdateCheck.h"
#include "options/UpdateManifest.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

namespace clipmoth::options {
namespace {

TEST(UpdateManifest, ReadsEveryPart) {
    const Manifest m = ParseManifest("6.3\n"
                                     "What is new:\n"
                                     "faster DVD loading\n"
                                     "<download>\n"
                                     "https://h/u/clipmoth\n"
                                     "DestDir:\\\n"
                                     "https://h/u/format.dat\n"
                                     "DestDir:\\Data\\\n"
                                     "<end>\n");
    EXPECT_DOUBLE_EQ(m.version, 6.3);
    EXPECT_TRUE(m.hasDownload);
    EXPECT_TRUE(m.complete);
    EXPECT_FALSE(m.hasLink);
    // The lines between the version and the marker are joined again, without a line break at the
    // end.
    EXPECT_EQ(m.message, "What is new:\nfaster DVD loading");
    ASSERT_EQ(m.files.size(), 2u);
    EXPECT_EQ(m.files[0].url, "https://h/u/clipmoth");
    // The parser keeps a destination as it was written, backslashes included; turning it into a
    // path is left to TargetPath.
    EXPECT_EQ(m.files[0].destination, "\\");
    EXPECT_EQ(m.files[1].destination, "\\Data\\");
}

TEST(UpdateManifest, LinkAndBrokenLists) {
    const Manifest link =
        ParseManifest("7\r\nSee the site<link>https://example.org/new\r\n<download>\r\n<end>\r\n");
    EXPECT_DOUBLE_EQ(link.version, 7);
    EXPECT_TRUE(link.hasLink);
    EXPECT_EQ(link.message, "See the site");
    EXPECT_EQ(link.link, "https://example.org/new");

    EXPECT_FALSE(ParseManifest("6.3\nnews\n").hasDownload);
    EXPECT_FALSE(ParseManifest("6.3\nnews\n<download>\nhttp://h/a\nDestDir:\n").complete); // no <end>
    const Manifest odd = ParseManifest("6.3\n<download>\nhttp://h/a\n<end>\n"); // URL without destination
    EXPECT_FALSE(odd.complete);
    EXPECT_TRUE(odd.files.empty());
    // Here the line after the URL is not a full DestDir: entry, and it still counts as an empty
    // destination. The list may also end without a final line break.
    EXPECT_EQ(ParseManifest("6.3\n<download>\nhttp://h/a\nDest\n<end>").files.at(0).destination, "");
}

TEST(UpdateManifest, VersionLine) {
    const struct {
        const char* line;
        double version;
    } cases[] = {{"6.3", 6.3}, {" 7 ", 7}, {"6.30", 6.3}, {"10.0", 10}, {"six", 0}, {"6.3 beta", 0},
                 {"", 0},      {".", 0},   {"v7", 0},     {"6,3", 0},   {"1e3", 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseVersion(c.line), c.version) << c.line;
}

TEST(UpdateManifest, OnlyHttpAndHttpsAreWebAddresses) {
    // The scheme is compared without regard to case.
    for (const char* yes : {"http://a", "https://a/b", "HTTPS://A"})
        EXPECT_TRUE(IsWebAddress(yes)) << yes;
    // A scheme with nothing after it is refused, and so is a valid address behind a leading space.
    for (const char* no : {"file:///etc/passwd", "javascript:alert(1)", "ftp://a", "https://", "/usr/bin/x",
                           "mailto:a@b", " https://a"})
        EXPECT_FALSE(IsWebAddress(no)) << no;
}

TEST(UpdateCheckDecision, EveryCaseOfTheManifest) {
    using K = CheckDecision::Kind;
    const Result<std::string> failed = makeError(kMsgNetwork);
    const std::string twoFiles =
        "6.3\nnews\n<download>\nhttp://h/a\nDestDir:\nhttp://h/b\nDestDir:Data\n<end>\n";
    // For a failed fetch or an equal version the manual form shows a tip and the automatic form
    // stays silent. The other rows do not follow that split: a text without the marker stops even
    // a manual check, and a broken or empty list gives a tip even in an automatic one.
    const struct {
        const char* name;
        Result<std::string> text;
        CheckForm form;
        K kind;
        std::string shown;
    } cases[] = {
        {"no network, manual", failed, CheckForm::Manual, K::Tip, kMsgNetwork},
        {"no network, automatic", failed, CheckForm::Automatic, K::Stop, ""},
        {"same version, manual", std::string("6.2\n<download>\n<end>\n"), CheckForm::Manual, K::Tip,
         kMsgNoUpdates},
        {"same version, automatic", std::string("6.2\n<download>\n<end>\n"), CheckForm::Automatic, K::Stop,
         ""},
        {"not a number", std::string("new!\nnews\n<download>\n"), CheckForm::Manual, K::Tip, kMsgNoUpdates},
        {"no marker", std::string("6.3\nnews\n"), CheckForm::Manual, K::Stop, ""},
        {"link", std::string("6.3\nGo<link>http://x/\n<download>\n"), CheckForm::Automatic, K::Offer, "Go"},
        {"two files", twoFiles, CheckForm::Automatic, K::Offer, "news"},
        {"no end", std::string("6.3\nnews\n<download>\nhttp://h/a\nDestDir:\n"), CheckForm::Automatic, K::Tip,
         kMsgServerUnavailable},
        {"no files", std::string("6.3\nnews\n<download>\n<end>\n"), CheckForm::Manual, K::Tip,
         kMsgServerUnavailable},
    };
    for (const auto& c : cases) {
        const CheckDecision d = DecideCheck(c.text, 6.2, c.form);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        // For Stop the text must be empty, so nothing is left that could be shown by mistake.
        EXPECT_EQ(d.text, c.shown) << c.name;
    }
    const CheckDecision offer = DecideCheck(twoFiles, 6.2, CheckForm::Manual);
    ASSERT_EQ(offer.files.size(), 2u);
    EXPECT_EQ(offer.files[1].url, "http://h/b");
    EXPECT_EQ(DecideCheck(std::string("6.3\nGo<link>http://x/\n<download>\n"), 6.2, CheckForm::Manual).link,
              "http://x/");
}

TEST(UpdateRules, TargetPathStaysInTheProgramFolder) {
    const std::string folder = "/opt/clipmoth/";
    // The target is the folder, the destination and the last part of the URL: "\Data\" with
    // ".../oldfilm.dat" gives /opt/clipmoth/Data/oldfilm.dat. A ".." is refused wherever it
    // stands, as are shares, drive letters and URLs without a file name. Update.dat is refused
    // only directly in the program folder, where the hand-over file of that name lies.
    const struct {
        const char* destination;
        const char* url;
        const char* target; // nullptr: refused
    } cases[] = {
        {"", "http://h/u/clipmoth", "/opt/clipmoth/clipmoth"},
        {"\\", "http://h/u/clipmoth", "/opt/clipmoth/clipmoth"},
        {"\\Data\\", "http://h/u/oldfilm.dat", "/opt/clipmoth/Data/oldfilm.dat"},
        {"Data", "http://h/u/oldfilm.dat", "/opt/clipmoth/Data/oldfilm.dat"},
        {"/Data/x/", "http://h/a", "/opt/clipmoth/Data/x/a"},
        {".\\Data", "http://h/a", "/opt/clipmoth/Data/a"},
        {"\\..\\", "http://h/a", nullptr},
        {"Data\\..\\..\\home", "http://h/a", nullptr},
        {"..", "http://h/a", nullptr},
        {"\\\\server\\share", "http://h/a", nullptr},
        {"//etc", "http://h/a", nullptr},
        {"C:\\Windows", "http://h/a", nullptr},
        {"", "http://h/u/", nullptr},
        {"", "http://h/u/..", nullptr},
        {"", "http://h/u/a\\..\\..\\b", nullptr},
        {"", "http://h/u/Update.dat", nullptr},
        {"Data", "http://h/u/Update.dat", "/opt/clipmoth/Data/Update.dat"},
    };
    for (const auto& c : cases) {
        Result<std::string> t = TargetPath(folder, c.destination, c.url);
        if (c.target) {
            ASSERT_TRUE(t.ok()) << c.destination << " " << c.url;
            EXPECT_EQ(t.value(), c.target);
        } else {
            EXPECT_FALSE(t.ok()) << c.destination << " " << c.url << " gave " << (t ? t.value() : "");
        }
    }
}

TEST(UpdateRules, InsideFolder) {
    // The folder itself does not count as inside, and /opt/cc/a shows that the comparison includes
    // the slash. Paths with ".", ".." or a double slash are refused even where they would lead
    // back inside.
    const struct {
        const char* path;
        bool inside;
    } cases[] = {{"/opt/c/a", true},     {"/opt/c/Data/", true}, {"/opt/c/Data/x", true},
                 {"/opt/c/", false},     {"/opt/c", false},      {"/opt/cc/a", false},
                 {"/opt/c/../x", false}, {"/opt/c/./a", false},  {"/opt/c//a", false},
                 {"/home/u/doc", false}, {"/", false},           {"", false},
                 {"opt/c/a", false},     {"/opt/c/a/..", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder("/opt/c/", c.path), c.inside) << c.path;
}

TEST(UpdateRules, ProgressTexts) {
    EXPECT_EQ(ProgressLabel(2, 3), "[2/3]");
    EXPECT_EQ(PercentText(0, 100), "0 %");
    EXPECT_EQ(PercentText(1, 200), "1 %"); // 0.5 rounds up
    // 2 of 3 is 66.67 percent, which rounds to 67.
    EXPECT_EQ(PercentText(2, 3), "67 %");
    EXPECT_EQ(PercentText(5, 5), "100 %");
    // A length of zero must not lead to a division by zero.
    EXPECT_EQ(PercentText(0, 0), "0 %");
}

// Days of use, one start a line: the date of the start and whether it runs the check.
struct Start {
    const char* today;
    bool checks;
};

// Plays the starts one after another on the same settings, so each row depends on the rows before
// it.
void expectStarts(app::Settings& s, std::initializer_list<Start> starts, const char* what) {
    int n = 0;
    for (const auto& st : starts) {
        EXPECT_EQ(AutomaticTrigger(s, st.today), st.checks) << what << ", start " << n << " on " << st.today;
        // The date is stored on each start, whether or not the check runs; that is how a second
        // start on the same day is recognised.
        EXPECT_EQ(s.date(), st.today);
        ++n;
    }
}

TEST(UpdateRules, AutomaticTriggerCountsDaysOfUse) {
    EXPECT_EQ(FrequencyDays(0), 1);
    EXPECT_EQ(FrequencyDays(1), 7);
    EXPECT_EQ(FrequencyDays(2), 30);
    // An index past the known choices gets the longest interval.
    EXPECT_EQ(FrequencyDays(9), 30);
    {
        test::TempDir dir;
        app::Settings s(dir.path().string());
        // Choice 0 is every day, so a single new day already reaches the limit.
        s.setAutoUpdata(0);
        // The first start after installation (stored date 2010-02-02) is a new day.
        expectStarts(
            s, {{"2026-03-01", true}, {"2026-03-01", false}, {"2026-03-02", true}, {"2026-03-02", false}},
            "every day");
    }
    {
        test::TempDir dir;
        app::Settings s(dir.path().string());
        // Default frequency: every week, counted in distinct days of use, not calendar days.
        expectStarts(s,
                     {{"2026-03-01", false},
                      {"2026-03-01", false},
                      {"2026-03-05", false},
                      {"2026-04-20", false},
                      {"2026-04-21", false},
                      {"2026-04-22", false},
                      {"2026-04-23", false},
                      {"2026-04-24", true},
                      {"2026-04-24", false},
                      {"2026-04-25", false}},
                     "every week");
        // 2026-04-24 was the seventh distinct day, so the check ran and the count went back to 0.
        // The second start on that day added nothing, and 2026-04-25 made it 1.
        EXPECT_EQ(s.dateCount(), 1);
    }
    {
        test::TempDir dir;
        app::Settings s(dir.path().string());
        s.setAutoUpdata(0);
        // Together with the daily choice this reaches the limit on the first start, so only the
        // switch holds the check back.
        s.setUpdata(false);
        // Automatic checking off: the count still resets, and nothing runs.
        EXPECT_FALSE(AutomaticTrigger(s, "2026-03-01"));
        EXPECT_EQ(s.dateCount(), 0);
    }
}

} // namespace
} // namespace clipmoth::options
