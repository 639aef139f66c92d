#include "settings/Settings.h"
#include "tests/support/TestMedia.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace clipmoth::app {
namespace {

TEST(Settings, FreshInstallReadsEveryDefault) {
    test::TempDir dir;
    Settings s(dir.path().string());
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(s.outputDir(), folder);
    EXPECT_EQ(s.snapDir(), folder);
    EXPECT_EQ(s.snap(), "JPEG");
    EXPECT_TRUE(s.snapIsJpeg());
    EXPECT_EQ(s.mergeTip(), "0");
    EXPECT_TRUE(s.loadDvdMode());
    EXPECT_FALSE(s.loadDvdTip());
    EXPECT_EQ(s.threadMode(), 3);
    EXPECT_EQ(s.batchCount(), 0);
    EXPECT_TRUE(s.sound());
    EXPECT_EQ(s.soundFile(), folder + "Complete.wav");
    EXPECT_TRUE(s.updata());
    EXPECT_EQ(s.autoUpdata(), 1);
    EXPECT_EQ(s.date(), "2010-02-02");
    EXPECT_EQ(s.dateCount(), 0);
    EXPECT_EQ(s.defaultProfile(), 0);
    for (int slot = 1; slot <= Settings::kRecentSlots; ++slot)
        EXPECT_EQ(s.recent(slot), -1);
    EXPECT_FALSE(std::filesystem::exists(s.filePath())); // reading never creates the file
}

TEST(Settings, DefaultFoldersAreTestedAfreshEachTime) {
    test::TempDir dir;
    Settings s(dir.path().string());
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(s.outputDir(), folder);
    std::filesystem::create_directory(dir.path() / "OutputVideo");
    EXPECT_EQ(s.outputDir(), folder + "OutputVideo/");
    EXPECT_EQ(s.snapDir(), folder);
    std::filesystem::create_directory(dir.path() / "OutputPicture");
    EXPECT_EQ(s.snapDir(), folder + "OutputPicture/");
    std::filesystem::remove(dir.path() / "OutputVideo");
    EXPECT_EQ(s.outputDir(), folder);
    // A stored folder is used as stored, even when it no longer exists.
    ASSERT_TRUE(s.setOutputDir("/no/such/folder/"));
    EXPECT_EQ(s.outputDir(), "/no/such/folder/");
}

TEST(Settings, SnapFormatIsJpegOnlyForExactJpeg) {
    test::TempDir dir;
    Settings s(dir.path().string());
    for (const char* v : {"BMP", "bmp", "xyz", "jpeg", "Jpeg"}) {
        ASSERT_TRUE(s.setSnap(v));
        EXPECT_FALSE(s.snapIsJpeg()) << v;
    }
    ASSERT_TRUE(s.setSnap("JPEG"));
    EXPECT_TRUE(s.snapIsJpeg());
}

TEST(Settings, WritesAreSeenByTheNextReader) {
    test::TempDir dir;
    Settings writer(dir.path().string());
    Settings reader(dir.path().string());
    ASSERT_TRUE(writer.setRecent(3, 42));
    ASSERT_TRUE(writer.setDefaultProfile(5));
    ASSERT_TRUE(writer.setSound(false));
    ASSERT_TRUE(writer.setLastClickRoot("Lumia"));
    ASSERT_TRUE(writer.setLastClickSubitem(5));
    EXPECT_EQ(reader.recent(3), 42);
    EXPECT_EQ(reader.defaultProfile(), 5);
    EXPECT_FALSE(reader.sound());
}

TEST(Settings, RefusedWriteCarriesThePath) {
    test::TempDir dir;
    Settings s((dir.path() / "gone").string());
    EXPECT_FALSE(s.setSnap("BMP"));
    EXPECT_EQ(s.lastError(), "Unable to write to " + s.filePath());
}

} // namespace
} // namespace clipmoth::app
