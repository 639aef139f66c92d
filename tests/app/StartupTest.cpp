/*
 * Runs the program's start-up and checks that it stops at the first failing step and reports that
 * step. The first test passes in checks that log their calls and fail on demand, with a settings
 * file in a temporary folder. The second uses the machine's own checks and fills an empty folder
 * piece by piece, so the failure moves on step by step until the start succeeds. In both, start-up
 * must not write the settings file.
 */
#include "app/core/Startup.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

// Which step fails, and what the run must and must not have reached.
struct StartupCase {
    // Also becomes the end of the test's name, where the test library accepts only letters, digits
    // and underscores.
    const char* name;
    int failingStep; // 0 none, 1 media, 2 sound, 3 plugin, 4 catalogue
    const char* message;
    // True for a missing catalogue too: the Snap setting is read even then, but not when an
    // earlier step fails.
    bool snapRead;
};

class StartupOrder : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupOrder, StopsAtTheFirstFailureAndTouchesNothingAfterIt) {
    const auto& c = GetParam();
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    {
        // The enclosing block closes the stream, so the file is complete before its time is taken
        // and before start-up reads it.
        std::ofstream ini(folder + "Se001.ini");
        ini << "[Setup]\nSnap=BMP\nOutputDIR=/somewhere/else/\n[ProFiles]\nDefault=1\n";
    }
    // Compared again after the run, for the failing cases as well as the good one.
    const auto before = fs::last_write_time(folder + "Se001.ini");
    std::vector<std::string> calls;
    StartupChecks checks;
    checks.mediaLibraries = [&] {
        calls.push_back("media");
        return c.failingStep != 1;
    };
    checks.soundLibrary = [&] {
        calls.push_back("sound");
        return c.failingStep != 2;
    };
    checks.dvdPlugin = [&] {
        calls.push_back("dvd");
        return c.failingStep != 3;
    };
    // The requested path is checked, but the catalogue is loaded from the source tree, so the
    // temporary folder needs no copy.
    checks.loadCatalogue = [&](const std::string& path) -> Result<profiles::Catalogue> {
        calls.push_back("catalogue");
        EXPECT_EQ(path, folder + "format.dat");
        if (c.failingStep == 4) return makeError("no catalogue");
        return profiles::Catalogue::load(test::SourceDir() + "data/format.dat");
    };

    Settings settings(folder);
    const StartupState s = RunStartup(settings, checks);

    const std::vector<std::string> all{"media", "sound", "dvd", "catalogue"};
    // The failing step is itself called: with failingStep 2 the log must hold "media" and "sound"
    // and nothing more.
    const size_t reached = c.failingStep == 0 ? all.size() : static_cast<size_t>(c.failingStep);
    EXPECT_EQ(calls, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(reached)));
    EXPECT_EQ(StartupFailureMessage(s.failure), c.message);
    EXPECT_EQ(s.snapIsJpeg.has_value(), c.snapRead);
    if (c.snapRead) {
        EXPECT_FALSE(*s.snapIsJpeg);
    }
    EXPECT_EQ(fs::last_write_time(folder + "Se001.ini"), before);
    if (c.failingStep == 0) {
        ASSERT_TRUE(s.catalogue.has_value());
        EXPECT_EQ(s.profileIndex, 1);
        EXPECT_EQ(s.outputDir, "/somewhere/else/");
    } else {
        // After a failed catalogue the output folder stays empty as well, although the settings
        // file names one.
        EXPECT_FALSE(s.catalogue.has_value());
        EXPECT_TRUE(s.outputDir.empty());
    }
}

// The codes do not follow the order of the steps: the plugin is checked third but has Code=001.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOrder,
    ::testing::Values(StartupCase{"AllPresent", 0, "", true},
                      StartupCase{"NoMedia", 1, "Initialization failed, please reinstall! Code=002", false},
                      StartupCase{"NoSound", 2, "Initialization failed, please reinstall! Code=002-1", false},
                      StartupCase{"NoPlugin", 3, "Initialization failed, please reinstall! Code=001", false},
                      StartupCase{"NoCatalogue", 4, "Initialization failed, please reinstall! Code=003",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The machine's own checks on a program folder laid out by hand.
TEST(StartupOnThisMachine, MissingDataThenMissingPluginThenMissingCatalogue) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    Settings settings(folder);

    // The folder has no Data yet, and that counts as the media failure, the first in the order.
    EXPECT_EQ(RunStartup(settings, SystemStartupChecks(folder)).failure, StartupFailure::Media);

    fs::create_directory(folder + "Data");
    EXPECT_EQ(RunStartup(settings, SystemStartupChecks(folder)).failure, StartupFailure::DvdPlugin);

    // Not a loadable library: still the plugin's failure.
    std::ofstream(folder + "Data/libdvddec.so") << "not a library";
    EXPECT_EQ(RunStartup(settings, SystemStartupChecks(folder)).failure, StartupFailure::DvdPlugin);

    const std::string built = test::ProgramDir() + "Data/libdvddec.so";
    // The checks above have already counted; those below need a plugin that really loads.
    if (!fs::exists(built)) GTEST_SKIP() << "the DVD plugin is not built";
    // The text file still lies at this path, and without overwrite_existing the copy would throw.
    fs::copy_file(built, folder + "Data/libdvddec.so", fs::copy_options::overwrite_existing);
    EXPECT_EQ(RunStartup(settings, SystemStartupChecks(folder)).failure, StartupFailure::Catalogue);
    fs::copy_file(test::SourceDir() + "data/format.dat", folder + "format.dat");
    const auto s = RunStartup(settings, SystemStartupChecks(folder));
    EXPECT_TRUE(s.ok());
    // With no settings file the output goes to the program folder itself, and a successful start
    // does not create the file.
    EXPECT_EQ(s.outputDir, folder);
    EXPECT_FALSE(fs::exists(folder + "Se001.ini"));
}

} // namespace
} // namespace clipmoth::app
