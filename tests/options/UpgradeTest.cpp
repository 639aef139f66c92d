/*
 * Tests the updater, which replaces an installed version with the verified .new files beside it.
 * Most tests build an Installed folder, disturb it or interrupt the upgrade, and then compare the
 * files with the old or the new version as a whole, since a mix of the two is never acceptable.
 * Others check what the updater reads before it starts, namely the hand-over file and the signed
 * release. The last ones run the built updater program itself, so it must exist in the program
 * folder of the tests.
 */
#include "options/Upgrade.h"
#include "options/UpdateRules.h"
#include "options/Signature.h"
#include "tests/options/SignedRelease.h"
#include "tests/support/TestMedia.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every regular file below `root` with its content.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
    return files;
}

// The files of the installed version: without the downloads that wait beside them.
std::map<std::string, std::string> installedFiles(const fs::path& root) {
    std::map<std::string, std::string> files = filesBelow(root);
    // Only the .new files are dropped. A leftover journal or saved old file stays in the map and
    // makes a comparison fail.
    std::erase_if(files, [](const auto& f) { return f.first.ends_with(".new"); });
    return files;
}

using F = std::map<std::string, std::string>;

// An installed version and the verified downloads of the next one beside it.
struct Installed {
    // Declared first because folder is taken from it.
    test::TempDir dir;
    fs::path folder = dir.path();
    const F before{{"clipmoth", "old program"}, {"Data/oldfilm.dat", "old clip"}};
    // Data/extra has no counterpart in the old version, so undoing the upgrade must delete it and
    // not restore it.
    const F after{{"clipmoth", "new program"}, {"Data/oldfilm.dat", "new clip"}, {"Data/extra", "a new program"}};
    Release release;

    Installed() {
        for (const auto& [name, text] : before)
            writeFile(folder / name, text);
        // Differs from the 0755 in the release, so the tests can tell whether the mode was changed
        // by the upgrade or kept.
        fs::permissions(folder / "clipmoth", static_cast<fs::perms>(0700));
        // With the ending added, Data/extra waits as Data/extra.new.
        for (const auto& [name, text] : after)
            writeFile(folder / (name + ".new"), text);
        release.versionText = "6.3";
        release.version = 6.3;
        release.expires = static_cast<int64_t>(std::time(nullptr)) + 3600;
        // The lines are made from the same texts as the waiting downloads, in the order in which
        // the files are moved.
        release.files = {test::TestVendor::Line("clipmoth", "new program", 0755),
                         test::TestVendor::Line("Data/oldfilm.dat", "new clip"),
                         test::TestVendor::Line("Data/extra", "a new program", 0755)};
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
};

TEST(Upgrade, InstallsEveryFileOrNone) {
    const struct {
        const char* name;
        std::function<void(Installed&)> spoil;
        bool ok;
    } cases[] = {
        {"all replaced, one new file", [](Installed&) {}, true},
        {"second move fails",
         [](Installed& i) {
             // A file cannot be moved over a folder that is not empty. The program comes first in
             // the release and has been replaced by then, so this row makes the updater undo a
             // finished move.
             fs::remove(i.folder / "Data/oldfilm.dat");
             writeFile(i.folder / "Data/oldfilm.dat/inside", "in the way");
         },
         false},
        {"a download is missing", [](Installed& i) { fs::remove(i.folder / "Data/oldfilm.dat.new"); }, false},
        {"a download swapped before the updater ran",
         [](Installed& i) { writeFile(i.folder / "Data/extra.new", "an unsigned program"); }, false},
        {"a link below the program folder",
         [](Installed& i) {
             // The files are still reachable under their old paths, but now through a link, which
             // must be enough to refuse the upgrade.
             fs::rename(i.folder / "Data", i.folder / "Real");
             fs::create_directory_symlink(i.folder / "Real", i.folder / "Data");
         },
         false},
    };
    for (const auto& c : cases) {
        Installed i;
        c.spoil(i);
        // Taken after the spoiling, because some rows change the installed files themselves and a
        // failed upgrade has to return to that state.
        const F spoiled = filesBelow(i.folder);
        Result<void> r = InstallRelease(i.folder.string() + "/", i.release);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r ? "" : r.error().full());
        if (c.ok) {
            // Compares all files, so neither a .new file nor a journal may remain after a success.
            EXPECT_EQ(filesBelow(i.folder), i.after) << c.name;
            // Modes from the release, for a new program too.
            EXPECT_EQ(fs::status(i.folder / "clipmoth").permissions(), static_cast<fs::perms>(0755)) << c.name;
            EXPECT_EQ(fs::status(i.folder / "Data/extra").permissions(), static_cast<fs::perms>(0755)) << c.name;
            EXPECT_EQ(fs::status(i.folder / "Data/oldfilm.dat").permissions(), static_cast<fs::perms>(0644));
        } else {
            // The installed files as they were, and nothing the upgrade made.
            F expected;
            for (const auto& [name, text] : spoiled)
                if (!name.ends_with(".new")) expected[name] = text;
            EXPECT_EQ(installedFiles(i.folder), expected) << c.name;
            EXPECT_FALSE(fs::exists(i.folder / kJournalFile)) << c.name;
            // Checks that modes survive a failure. Normally the program must still have its
            // execute bit from 0700. In the row with the link, the clip in Real is looked at
            // instead, and it must not have gained one.
            EXPECT_EQ(fs::status(i.folder / (fs::is_symlink(i.folder / "Data") ? "Real/oldfilm.dat" : "clipmoth"))
                              .permissions() &
                          fs::perms::owner_exec,
                      fs::is_symlink(i.folder / "Data") ? fs::perms::none : fs::perms::owner_exec)
                << c.name;
        }
    }
}

// The check at the moment of use: a download swapped after the updater checked it, just before
// its move, is caught and the previous version comes back.
TEST(Upgrade, ADownloadSwappedAfterItsCheckIsRefused) {
    Installed i;
    // Lies in the same folder, so a plain rename can put it in the place of the checked download.
    writeFile(i.folder / "evil", "an unsigned program");
    int swaps = 0;
    // The upgrade calls this function with a step number as it goes, which lets a test act at an
    // exact point.
    Result<void> r = InstallRelease(i.folder.string() + "/", i.release, [&](int step) {
        // Step 2 comes right before the first file's move, after its check.
        if (step == 2) {
            fs::rename(i.folder / "evil", i.folder / "clipmoth.new");
            ++swaps;
        }
    });
    // Without this the test could pass although the step was never reached and nothing was
    // swapped.
    EXPECT_EQ(swaps, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().detail.find("replaced after its check"), std::string::npos) << r.error().full();
    // Uses filesBelow and not installedFiles, so the refused downloads must be gone too, along
    // with the swapped file.
    EXPECT_EQ(filesBelow(i.folder), i.before);
}

// The updater killed at every step: the next start finishes or undoes the upgrade, and what is
// left is one whole version, never a mix and never without the program.
TEST(Upgrade, AKillAtEveryStepLeavesOneWholeVersion) {
    int steps = 0;
    {
        Installed probe;
        // A full run on a folder of its own counts the steps, so the loop below follows the code
        // when steps are added.
        ASSERT_TRUE(InstallRelease(probe.folder.string() + "/", probe.release, [&](int) { ++steps; }).ok());
    }
    // Guards against a loop that passes because it hardly runs.
    ASSERT_GT(steps, 6);
    for (int kill = 0; kill < steps; ++kill) {
        Installed i;
        const std::string folder = i.folder.string() + "/";
        // The upgrade runs in a child process so that the signal ends only the child. SIGKILL
        // cannot be caught, so no destructor or error path gets a chance to tidy up.
        pid_t child = ::fork();
        if (child == 0) {
            InstallRelease(folder, i.release, [&](int step) {
                if (step == kill) ::raise(SIGKILL);
            });
            // Reached only if the kill did not happen, which the WIFSIGNALED check then reports. A
            // normal exit is avoided because the child shares the parent's state and must not run
            // its cleanup.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "step " << kill;
        // The program file is there at every instant, whatever its version.
        EXPECT_TRUE(fs::is_regular_file(i.folder / "clipmoth")) << "step " << kill;
        const Replay replay = FinishInterruptedUpgrade(folder);
        // Killed before its journal, the updater changed nothing: the downloads still wait.
        EXPECT_EQ(fs::exists(i.folder / "clipmoth.new"), kill == 0) << "step " << kill;
        // The .new files are left out because they may still wait after a kill at step 0.
        const F now = installedFiles(i.folder);
        EXPECT_TRUE(now == i.before || now == i.after) << "step " << kill << ": " << ::testing::PrintToString(now);
        // Completed must be reported exactly when the new version is in place; an upgrade that was
        // undone has to give another answer.
        EXPECT_EQ(replay == Replay::Completed, now == i.after) << "step " << kill;
        // A second start finds nothing to do.
        EXPECT_EQ(FinishInterruptedUpgrade(folder), Replay::Nothing) << "step " << kill;
    }
}

TEST(Upgrade, TheHandedReleaseIsCheckedAgain) {
    test::TestVendor vendor;
    Installed i;
    const std::string folder = i.folder.string() + "/";
    // Names the same three files as the release, as absolute targets; the rows below change one
    // side or the other.
    HandOver h{"clipmoth", {i.path("clipmoth"), i.path("Data/oldfilm.dat"), i.path("Data/extra")}};
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const struct {
        const char* name;
        std::string release;
        HandOver handOver;
        bool ok;
    } cases[] = {
        {"as downloaded", vendor.sign("6.3", i.release.files), h, true},
        {"downgrade", vendor.sign("6.1", i.release.files), h, false},
        {"expired", vendor.sign("6.3", i.release.files, -10), h, false},
        {"another key", test::TestVendor().sign("6.3", i.release.files), h, false},
        {"hand-over names a file the release does not", vendor.sign("6.3", i.release.files),
         HandOver{"clipmoth", {i.path("clipmoth"), i.path("Data/oldfilm.dat"), i.path("uninstaller")}}, false},
        {"hand-over leaves a file out", vendor.sign("6.3", i.release.files),
         HandOver{"clipmoth", {i.path("clipmoth"), i.path("Data/oldfilm.dat")}}, false},
    };
    for (const auto& c : cases) {
        writeFile(i.folder / kReleaseFile, c.release);
        // 6.2 stands for the installed version, so the release for 6.1 is refused although its
        // signature is valid. The files must agree in both directions: a file missing from the
        // hand-over is refused just like one that the release does not name.
        Result<Release> r = ReadHandedRelease(folder, c.handOver, vendor.publicKey(), 6.2, now);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r ? "" : ": " + r.error().full());
    }
    fs::remove(i.folder / kReleaseFile);
    EXPECT_FALSE(ReadHandedRelease(folder, h, vendor.publicKey(), 6.2, now).ok());
}

TEST(Upgrade, HandOverFileIsChecked) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    fs::create_directories(dir.path() / "Data");
    // A path below this link lies inside the folder by its text but leads outside it, so checking
    // the text alone is not enough.
    fs::create_directory_symlink("/tmp", dir.path() / "elsewhere");
    // A program name without files is accepted. An empty file, a program name with a path in it, a
    // target outside the folder and a target named twice are refused.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"clipmoth\n" + folder + "clipmoth\n" + folder + "Data/oldfilm.dat\n", true},
        {"clipmoth\n", true},
        {"", false},
        {"../clipmoth\n" + folder + "clipmoth\n", false},
        {"clipmoth\n/home/someone/notes.txt\n", false},
        {"clipmoth\n" + folder + "Data/../../x\n", false},
        {"clipmoth\n" + folder + "elsewhere/x\n", false},
        {"clipmoth\n" + folder + "clipmoth\n" + folder + "clipmoth\n", false},
    };
    for (const auto& c : cases) {
        writeFile(dir.path() / kHandOverFile, c.text);
        Result<HandOver> h = ReadHandOver(folder);
        EXPECT_EQ(h.ok(), c.ok) << c.text;
        if (h) {
            EXPECT_EQ(h->programName, "clipmoth");
        }
    }
    fs::remove(dir.path() / kHandOverFile);
    EXPECT_FALSE(ReadHandOver(folder).ok());
}

// The updater program itself: it waits for the running program to end, replaces it, and starts
// the new one; an update it refuses restarts the old one, which finds the reason beside it.
TEST(Upgrade, WaitsReplacesAndRestarts) {
    test::TestVendor vendor;
    // The second round adds a line to the download after signing, so it no longer matches the
    // release.
    for (bool tampered : {false, true}) {
        test::TempDir dir;
        const fs::path folder = dir.path();
        fs::copy_file(test::ProgramDir() + "Upgrade", folder / "Upgrade");
        // The running "program" is a copy of sleep under the program's name.
        fs::copy_file("/bin/sleep", folder / "clipmoth");
        // The new program is a script that leaves a file as proof that it was started. The rename
        // at its end keeps the test from reading that file half written.
        const std::string fresh = "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/ran.tmp\"\n"
                                  "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/restarted\"\n";
        writeFile(folder / "clipmoth.new", tampered ? fresh + "echo unsigned\n" : fresh);
        writeFile(folder / kHandOverFile, "clipmoth\n" + (folder / "clipmoth").string() + "\n");
        // A very high version, so that the check against the installed one does not refuse it.
        writeFile(folder / kReleaseFile, vendor.sign("99.0", {test::TestVendor::Line("clipmoth", fresh, 0755)}));
        // The updater is a separate process, so the test's own key can reach it only through the
        // settings file in its folder.
        writeFile(folder / "Se001.ini", "[Setup]\nUpdateKey=" + ToHex(vendor.publicKey()) + "\n");
        pid_t running = ::fork();
        if (running == 0) {
            ::execl((folder / "clipmoth").c_str(), "clipmoth", "1", static_cast<char*>(nullptr));
            // Reached only if the exec fails.
            _exit(127);
        }
        // Gives the child time to become the program; before that the updater would not find it
        // running under its name.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        test::CommandResult r = test::Run({(folder / "Upgrade").string()});
        EXPECT_EQ(r.exitCode, tampered ? 1 : 0) << r.errors;
        // It returned only after the program had ended.
        int status = 0;
        // WNOHANG does not wait: it returns 0 for a child that still runs. Getting the child's id
        // here therefore proves that it had ended before the updater returned.
        EXPECT_EQ(::waitpid(running, &status, WNOHANG), running);
        if (!tampered) {
            // The restarted program runs on its own, so its file is polled for, for up to 5
            // seconds.
            for (int i = 0; i < 100 && !fs::exists(folder / "restarted"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(readFile(folder / "restarted"), "restarted\n");
            EXPECT_EQ(fs::status(folder / "clipmoth").permissions(), static_cast<fs::perms>(0755));
            EXPECT_FALSE(fs::exists(folder / kFailureFile));
        } else {
            // The old program (sleep) was started again and is told why.
            EXPECT_EQ(readFile(folder / "clipmoth"), readFile("/bin/sleep"));
            EXPECT_NE(TakeUpgradeFailure(folder.string() + "/").find("does not match"), std::string::npos);
            // Taking the message also removes its file, so the reason is given only once.
            EXPECT_FALSE(fs::exists(folder / kFailureFile));
        }
        // Whether the update was installed or refused, nothing may be left that a later start
        // could take for a waiting upgrade.
        EXPECT_FALSE(fs::exists(folder / kHandOverFile));
        EXPECT_FALSE(fs::exists(folder / kReleaseFile));
        EXPECT_FALSE(fs::exists(folder / "clipmoth.old"));
        EXPECT_FALSE(fs::exists(folder / "clipmoth.new"));
    }
}

// The updater runs while the program's files are being replaced: it needs none of Qt's.
TEST(Upgrade, LinksNoQt) {
    test::CommandResult r = test::Run({"ldd", test::ProgramDir() + "Upgrade"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The updater needs this library, so finding it shows that ldd really listed the dependencies
    // and that the missing Qt below means something.
    EXPECT_NE(r.output.find("libsodium"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("libQt"), std::string::npos) << r.output;
}

} // namespace
} // namespace clipmoth::options
