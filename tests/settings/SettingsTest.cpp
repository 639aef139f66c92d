/*
 * Checks how settings are read, written and placed on disk. A read returns the stored value or a
 * default, and a write reaches the file at once, so separate objects on one folder agree.
 * ForProgram picks the place: the program folder when it holds its own settings, otherwise the
 * user's configuration and media folders. The tests of that choice redirect the home folder
 * through environment variables, so the real one stays out of it.
 */
#include "settings/Settings.h"
#include "tests/support/TestMedia.h"

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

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
    // Slots count from 1, and -1 marks one that holds no profile.
    for (int slot = 1; slot <= Settings::kRecentSlots; ++slot)
        EXPECT_EQ(s.recent(slot), -1);
    EXPECT_FALSE(std::filesystem::exists(s.filePath())); // reading never creates the file
}

TEST(Settings, DefaultFoldersAreTestedAfreshEachTime) {
    test::TempDir dir;
    Settings s(dir.path().string());
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(s.outputDir(), folder);
    // The same object is asked before and after the folder appears, so a default remembered from
    // the first read would fail here.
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
        // The setter takes these values too; the comparison with "JPEG" is exact, so a difference
        // in case is enough to make it fail.
        ASSERT_TRUE(s.setSnap(v));
        EXPECT_FALSE(s.snapIsJpeg()) << v;
    }
    ASSERT_TRUE(s.setSnap("JPEG"));
    EXPECT_TRUE(s.snapIsJpeg());
}

TEST(Settings, WritesAreSeenByTheNextReader) {
    test::TempDir dir;
    Settings writer(dir.path().string());
    // Created before the writes, so it can't have picked up the new values during its
    // construction.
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
    // The folder "gone" isn't created, so the write fails, while building the object doesn't.
    Settings s((dir.path() / "gone").string());
    EXPECT_FALSE(s.setSnap("BMP"));
    EXPECT_EQ(s.lastError(), "Unable to write to " + s.filePath());
}

// HOME and XDG_CONFIG_HOME pointed at a temporary home for the life of the object.
class TemporaryHome {
public:
    // Saves the old values before changing them. An unset variable is kept as nullopt, distinct
    // from one set to an empty text, so the destructor can unset it again. With XDG_CONFIG_HOME
    // unset, the configuration falls back to .config under HOME.
    TemporaryHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // The value is copied into a string at once, because a later setenv may invalidate the
            // pointer from getenv.
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", home().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryHome() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Names a folder inside the temporary one without creating it, so its existence later shows
    // that something was written there.
    std::string home() const { return m_dir.path().string() + "/home"; }

private:
    test::TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(Settings, AProgramFolderWithoutItsOwnSettingsUsesTheUsersPlaces) {
    // Declared first, so the environment is restored after the other objects of the test are gone.
    TemporaryHome home;
    test::TempDir program;
    const std::string folder = program.path().string() + "/";
    Settings s = Settings::ForProgram(folder);
    EXPECT_FALSE(s.portable());
    EXPECT_EQ(s.filePath(), home.home() + "/.config/clipmoth/Se001.ini");
    EXPECT_EQ(s.programFolder(), folder);
    EXPECT_EQ(s.soundFile(), folder + "Complete.wav"); // data files stay beside the program
    // Made on first use, never in the program folder.
    EXPECT_EQ(s.outputDir(), home.home() + "/Videos/Clipmoth/");
    EXPECT_TRUE(std::filesystem::is_directory(home.home() + "/Videos/Clipmoth"));
    EXPECT_EQ(s.snapDir(), home.home() + "/Pictures/Clipmoth/");
    ASSERT_TRUE(s.setThreadMode(5));
    EXPECT_TRUE(std::filesystem::exists(home.home() + "/.config/clipmoth/Se001.ini"));
    // A new object reads the value, which shows that it came from the file.
    EXPECT_EQ(Settings::ForProgram(folder).threadMode(), 5);
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));

    // The user's folders as user-dirs.dirs names them, and XDG_CONFIG_HOME when set.
    const std::string config = home.home() + "/elsewhere";
    std::filesystem::create_directories(config);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ForProgram runs. The $HOME in an entry must be expanded to the temporary home.
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                 "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                                 "XDG_PICTURES_DIR=\"/srv/bilder\"\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    Settings named = Settings::ForProgram(folder);
    EXPECT_EQ(named.filePath(), config + "/clipmoth/Se001.ini");
    EXPECT_EQ(named.videoOutputFolderDefault(), home.home() + "/Filme/Clipmoth/");
    // A folder stored in the settings goes before the one named in user-dirs.dirs.
    EXPECT_EQ(named.setOutputDir("/chosen/"), true);
    EXPECT_EQ(named.outputDir(), "/chosen/");
}

TEST(Settings, APortableProgramFolderKeepsItsOwnSettings) {
    TemporaryHome home;
    test::TempDir program;
    const std::string folder = program.path().string() + "/";
    std::filesystem::create_directories(program.path() / "OutputVideo");
    // Written before ForProgram runs, because that call decides which place is used.
    std::ofstream(program.path() / "Se001.ini") << "[Setup]\nThreadMode=1\n";
    Settings s = Settings::ForProgram(folder);
    EXPECT_TRUE(s.portable());
    EXPECT_EQ(s.filePath(), folder + "Se001.ini");
    EXPECT_EQ(s.threadMode(), 1);
    EXPECT_EQ(s.outputDir(), folder + "OutputVideo/");
    // There is no OutputPicture folder here, so the program folder itself is the default.
    EXPECT_EQ(s.snapDir(), folder);
    // The home folder still doesn't exist, so nothing was written on the user's side.
    EXPECT_FALSE(std::filesystem::exists(home.home()));
}

} // namespace
} // namespace clipmoth::app
