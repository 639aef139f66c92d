#include "options/Upgrade.h"
#include "options/UpdateRules.h"
#include "tests/support/TestMedia.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace clipmoth::options {
namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every regular file below `root` with its content.
std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return files;
}

TEST(Upgrade, ReplacesEveryFileOrNone) {
    using F = std::map<std::string, std::string>;
    const F before{{"clipmoth", "old program"}, {"Data/oldfilm.dat", "old clip"}};
    const struct {
        const char* name;
        F downloads;      // verified downloads beside the targets
        bool blockSecond; // the second target is a folder holding a file: it cannot be replaced
        bool ok;
        F after;
    } cases[] = {
        {"all replaced, one new file",
         {{"clipmoth.new", "new program"}, {"Data/oldfilm.dat.new", "new clip"}, {"Data/extra.new", "extra"}},
         false,
         true,
         {{"clipmoth", "new program"}, {"Data/oldfilm.dat", "new clip"}, {"Data/extra", "extra"}}},
        {"second move fails",
         {{"clipmoth.new", "new program"}, {"Data/oldfilm.dat.new", "new clip"}, {"Data/extra.new", "extra"}},
         true,
         false,
         before},
        {"a download is missing",
         {{"clipmoth.new", "new program"}, {"Data/extra.new", "extra"}},
         false,
         false,
         before},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path folder = dir.path();
        for (const auto& [name, text] : before)
            WriteFile(folder / name, text);
        fs::permissions(folder / "clipmoth", fs::perms::owner_all | fs::perms::group_read);
        for (const auto& [name, text] : c.downloads)
            WriteFile(folder / name, text);
        std::vector<std::string> targets{(folder / "clipmoth").string(),
                                         (folder / "Data/oldfilm.dat").string(),
                                         (folder / "Data/extra").string()};
        F after = c.after;
        if (c.blockSecond) {
            fs::remove(folder / "Data/oldfilm.dat");
            WriteFile(folder / "Data/oldfilm.dat/inside", "in the way");
            after.erase("Data/oldfilm.dat");
            after["Data/oldfilm.dat/inside"] = "in the way";
        }
        Result<void> r = ReplaceFiles(targets);
        EXPECT_EQ(r.ok(), c.ok) << c.name;
        EXPECT_EQ(Files(folder), after) << c.name;
        if (fs::exists(folder / "clipmoth")) {
            EXPECT_EQ(fs::status(folder / "clipmoth").permissions(),
                      fs::perms::owner_all | fs::perms::group_read)
                << c.name;
        }
    }
}

TEST(Upgrade, HandOverFileIsChecked) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    fs::create_directories(dir.path() / "Data");
    fs::create_directory_symlink("/tmp", dir.path() / "elsewhere");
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
        WriteFile(dir.path() / kHandOverFile, c.text);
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
// the new one.
TEST(Upgrade, WaitsReplacesAndRestarts) {
    test::TempDir dir;
    const fs::path folder = dir.path();
    fs::copy_file(test::ProgramDir() + "Upgrade", folder / "Upgrade");
    // The running "program" is a copy of sleep under the program's name.
    fs::copy_file("/bin/sleep", folder / "clipmoth");
    WriteFile(folder / "clipmoth.new", "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/ran.tmp\"\n"
                                       "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/restarted\"\n");
    WriteFile(folder / kHandOverFile, "clipmoth\n" + (folder / "clipmoth").string() + "\n");
    pid_t running = ::fork();
    if (running == 0) {
        ::execl((folder / "clipmoth").c_str(), "clipmoth", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    test::CommandResult r = test::Run({(folder / "Upgrade").string()});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // It returned only after the program had ended.
    int status = 0;
    EXPECT_EQ(::waitpid(running, &status, WNOHANG), running);
    for (int i = 0; i < 100 && !fs::exists(folder / "restarted"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(folder / "restarted"), "restarted\n");
    EXPECT_FALSE(fs::exists(folder / kHandOverFile));
    EXPECT_FALSE(fs::exists(folder / "clipmoth.old"));
    EXPECT_TRUE(fs::status(folder / "clipmoth").permissions() ==
                fs::status(folder / "Upgrade").permissions());
}

} // namespace
} // namespace clipmoth::options
