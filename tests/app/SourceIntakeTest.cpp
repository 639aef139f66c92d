#include "app/core/SourceIntake.h"
#include "app/core/WindowFit.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace clipmoth::app {
namespace {

// The files an import leaves out are told once, grouped by reason, a few names each.
TEST(SkippedSummary, OneShortAccountGroupedByReason) {
    using Skips = std::vector<sources::ImportSkip>;
    const struct {
        const char* what;
        Skips skipped;
        int chosen;
        const char* text;
    } cases[] = {
        {"nothing skipped", {}, 3, ""},
        {"one of two", {{"/a/song.mp3", "no video stream"}}, 2,
         "1 of the chosen files was not added.\nno video stream: song.mp3"},
        {"the only file", {{"/a/b.mp4", "already listed"}}, 1, "The chosen file was not added.\nalready listed: b.mp4"},
        {"grouped, in the order met, at most three names each",
         {{"/x/1.mp4", "already listed"},
          {"/x/s.mp3", "no video stream"},
          {"/x/2.mp4", "already listed"},
          {"/x/3.mp4", "already listed"},
          {"/x/4.mp4", "already listed"},
          {"/x/5.mp4", "already listed"}},
         9,
         "6 of the chosen files were not added.\nalready listed: 1.mp4, 2.mp4, 3.mp4 and 2 more\n"
         "no video stream: s.mp3"},
        {"none added", {{"/x/a.jpg", ""}, {"/x/b.jpg", ""}}, 2,
         "None of the chosen files was added.\nnot a video: a.jpg, b.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkippedSummary(c.skipped, c.chosen), c.text) << c.what;
}

// A folder's files that are no media at all are not news; everything named, and every media
// file a folder gave, is.
TEST(SkippedSummary, FolderFilesThatDoNotOpenAreNotTold) {
    const std::vector<sources::ImportSkip> skipped = {
        {"/f/notes.txt", "cannot open: Invalid data found when processing input"},
        {"/f/song.mp3", "no video stream"},
        {"/g/named.txt", "cannot open: Invalid data found when processing input"},
    };
    const auto told = ReportableSkips(skipped, {"/f", "/g/named.txt"});
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].path, "/f/song.mp3");
    EXPECT_EQ(told[1].path, "/g/named.txt");
}

// The add dialog opens where the last file came from, else in the videos folder, else at home.
TEST(AddDialogFolder, LastFolderThenVideosThenHome) {
    test::TempDir last, videos;
    const std::string gone = last.path().string() + "/removed";
    const struct {
        std::string last, videos, expected;
    } cases[] = {
        {last.path().string(), videos.path().string(), last.path().string()},
        {"", videos.path().string(), videos.path().string()},
        {gone, videos.path().string(), videos.path().string()},
        {gone, gone, "/home/me"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddDialogFolder(c.last, c.videos, "/home/me"), c.expected) << c.last;
}

// A window is placed inside the available area; too large, it is cut with bars that scroll its
// whole content, whatever the scale made of the screen.
TEST(WindowFit, InsideTheAvailableAreaAtAnyScale) {
    const struct {
        const char* what;
        QSize design;
        QRect area;
        QRect geometry;
        bool vertical, horizontal;
        int maxX, maxY;
    } cases[] = {
        {"fits: centred with integer halves", {877, 516}, {0, 0, 1280, 900}, {202, 192, 877, 516}, false, false, 0, 0},
        {"fits below a top panel", {877, 680}, {0, 28, 1280, 872}, {202, 124, 877, 680}, false, false, 0, 0},
        // 1280 x 900 at scale 2 is 640 x 450 logical; a 27 pixel panel leaves 423.
        {"scale 2: cut both ways", {877, 516}, {0, 27, 640, 423}, {0, 27, 640, 423}, true, true, 249, 105},
        {"too high, and the bar makes it too wide", {700, 680}, {0, 0, 710, 600}, {0, 0, 710, 600}, true, true, 2, 92},
        {"only too wide: the bar's height is added", {877, 516}, {0, 0, 800, 600}, {0, 36, 800, 528}, false, true, 77, 0},
    };
    for (const auto& c : cases) {
        const WindowFit f = FitWindow(c.design, c.area, 12);
        EXPECT_EQ(f.geometry, c.geometry) << c.what;
        EXPECT_TRUE(c.area.contains(f.geometry)) << c.what;
        EXPECT_EQ(f.vertical, c.vertical) << c.what;
        EXPECT_EQ(f.horizontal, c.horizontal) << c.what;
        EXPECT_EQ(f.maxScrollX, c.maxX) << c.what;
        EXPECT_EQ(f.maxScrollY, c.maxY) << c.what;
    }
}

} // namespace
} // namespace clipmoth::app
