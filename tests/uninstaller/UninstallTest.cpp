#include "uninstaller/Uninstall.h"
#include "tests/support/TestMedia.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace clipmoth::uninstaller {
namespace {
namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison of contents.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, because opening a stream does not create them. The stream is a
// temporary that closes at the end of the statement, so the text is on disk before the next line
// of a test runs. An existing file is replaced.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Everything below `root`: folders as "name/", files with their content.
std::map<std::string, std::string> treeBelow(const fs::path& root) {
    // A sorted map makes two snapshots comparable with ==, whatever order the file system lists
    // the entries in.
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory() follows them: a link to a folder would
        // otherwise be recorded as a folder, and a link to a file as a copy of its content.
        if (it->is_symlink())
            tree[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = readFile(it->path());
    }
    return tree;
}

// Takes the desktop entry first and then the manifest entries from 1 to count(), in manifest
// order, so that folders come after the files in them. The results are dropped, since the callers
// judge by what is left on disk.
void removeAll(Removal& removal) {
    removal.removeDesktopEntry();
    for (int i = 1; i <= removal.count(); ++i)
        removal.remove(i);
}

// A home with a user's files and an existing ~/.local/opt, so that what must stay is there.
class UninstallTest : public ::testing::Test {
protected:
    // The variable is set before install() runs, and the cmake child process inherits it, so the
    // desktop entry lands in the temporary home and not in the real one. It stays set after the
    // test, and each test of this fixture sets it anew.
    void SetUp() override {
        writeFile(home / "Documents/notes.txt", "my notes");
        writeFile(home / ".local/opt/other/keep.txt", "another program");
        writeFile(home / ".local/share/applications/other.desktop", "[Desktop Entry]\n");
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    }

    // Installs from the build tree, so the program must have been built before these tests run.
    // The caller checks the exit code.
    test::CommandResult install() {
        return test::Run({"cmake", "--install", CLIPMOTH_BINARY_DIR, "--prefix", prefix.string()});
    }

    // The order of these members matters: each one is initialised from the one above it, and dir
    // is destroyed last.
    test::TempDir dir;
    fs::path home = dir.path() / "home";
    fs::path prefix = home / ".local/opt/clipmoth";
    // Ends in a slash so that a relative name can be appended directly; the manifest names the
    // folder itself without the slash.
    std::string folder = prefix.string() + "/";
};

TEST_F(UninstallTest, InstallTwiceThenUninstallLeavesWhatWasThere) {
    const auto before = treeBelow(dir.path());
    test::CommandResult r = install();
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    // Kept for the second install, which must reproduce this tree byte for byte, the manifest
    // included.
    const auto installed = treeBelow(dir.path());
    for (const char* name :
         {"clipmoth-cli", "Upgrade", "format.dat", "Data/oldfilm.dat", "clipmoth.svg", "Uninstall.txt"})
        EXPECT_TRUE(fs::exists(prefix / name)) << name;
    const std::string desktop = readFile(home / ".local/share/applications/clipmoth.desktop");
    // The path in Exec is expected in quotes with %F, the placeholder for the opened files,
    // outside them. The Icon path has no quotes.
    EXPECT_NE(desktop.find("Exec=\"" + folder + "clipmoth\" %F"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Icon=" + folder + "clipmoth.svg"), std::string::npos) << desktop;

    // Every file of the program folder and the desktop entry is listed, files before folders.
    Result<std::vector<std::string>> lines = LoadManifest(folder);
    ASSERT_TRUE(lines.ok());
    size_t listedFiles = 0;
    bool folderSeen = false;
    for (int i = 1; i < static_cast<int>(lines->size()); ++i) {
        const Entry e = ClassifyEntry(lines.value()[static_cast<size_t>(i)]);
        if (e.kind == Entry::Kind::File) {
            // A file listed after its folder would still be inside when the folder's turn comes,
            // and a folder that is not empty stays.
            EXPECT_FALSE(folderSeen) << e.path;
            // Skipped before the counter, because it is listed but not on disk: counting it would
            // make listedFiles one more than filesOnDisk.
            if (e.path == folder + "Se001.ini") continue; // the program's own, not written yet
            EXPECT_TRUE(fs::is_regular_file(e.path)) << e.path;
            listedFiles++;
        } else {
            folderSeen = true;
        }
    }
    // The walk below covers the program folder alone, and the desktop entry lies outside it, so
    // the count starts at 1.
    size_t filesOnDisk = 1; // the desktop entry
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        filesOnDisk += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(listedFiles, filesOnDisk);
    EXPECT_EQ(lines->back(), "<SDIR>" + prefix.string());

    r = install();
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(treeBelow(dir.path()), installed);
    // The program's settings, written while it was used, go too.
    writeFile(prefix / "Se001.ini", "[Setup]\nSound=0\n");

    // The lines read after the first install still hold, since the second install left an
    // identical tree. Se001.ini is among them, which is why the settings written just above
    // disappear too.
    Removal removal(folder, lines.value(), DesktopEntryPath());
    removeAll(removal);
    EXPECT_EQ(treeBelow(dir.path()), before);
}

// The install made the desktop entry's folder: the uninstaller takes it away again when it is
// empty, and leaves it when something else came to live there.
TEST_F(UninstallTest, TheDesktopFolderTheInstallMadeGoesWhenEmpty) {
    const fs::path applications = home / ".local/share/applications";
    for (bool another : {false, true}) {
        // SetUp put other.desktop here. Deleting the folder makes the install create it, which is
        // the case under test, and gives the second round the same start as the first.
        fs::remove_all(applications);
        const auto before = treeBelow(dir.path());
        test::CommandResult r = install();
        ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
        // Installing again keeps knowing that the folder was ours.
        r = install();
        ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
        if (another) writeFile(applications / "other.desktop", "[Desktop Entry]\n");
        Result<std::vector<std::string>> lines = LoadManifest(folder);
        ASSERT_TRUE(lines.ok());
        Removal removal(folder, lines.value(), DesktopEntryPath());
        removeAll(removal);
        EXPECT_FALSE(fs::exists(prefix));
        // The folder must survive exactly in the round where another program's entry was added.
        EXPECT_EQ(fs::exists(applications), another);
        // With other.desktop added after the snapshot, the trees can't be equal, so the full
        // comparison is for the empty round.
        if (!another) {
            EXPECT_EQ(treeBelow(dir.path()), before);
        }
    }
}

TEST_F(UninstallTest, ManifestHeaderIsChecked) {
    // The first line must match exactly: another letter case, a trailing space or a carriage
    // return is refused. The header alone, even without a newline, is a valid manifest with no
    // entries.
    const struct {
        const char* text; // nullptr: no file
        bool ok;
    } cases[] = {{nullptr, false},
                 {"", false},
                 {"Clipmoth Uninstall", true},
                 {"Clipmoth Uninstall\n/x\n", true},
                 {"Clipmoth uninstall\n/x\n", false},
                 {"Clipmoth Uninstall \n/x\n", false},
                 {"Clipmoth Uninstall\r\n/x\n", false}};
    fs::create_directories(prefix);
    for (const auto& c : cases) {
        // Clears the file of the previous case, so that a case without text really runs without a
        // manifest.
        fs::remove(prefix / kManifestFile);
        if (c.text) writeFile(prefix / kManifestFile, c.text);
        Result<std::vector<std::string>> r = LoadManifest(folder);
        EXPECT_EQ(r.ok(), c.ok) << (c.text ? c.text : "no file");
        if (!r) {
            EXPECT_EQ(r.error().message, kMsgError);
        }
    }
}

TEST_F(UninstallTest, EntriesOutsideTheInstallationAreLeftAlone) {
    // A small installation with a link inside it to the user's document and folder.
    writeFile(prefix / "clipmoth", "program");
    writeFile(prefix / "Data/oldfilm.dat", "clip");
    writeFile(prefix / "Data/keep/user-put-this-here.txt", "user file in a subfolder");
    // Two kinds of link: one that is itself listed as a file to remove, and a folder link that
    // listed paths try to pass through.
    fs::create_symlink(home / "Documents/notes.txt", prefix / "notes-link");
    fs::create_directory_symlink(home / "Documents", prefix / "docs");
    writeFile(home / ".local/share/applications/clipmoth.desktop", "[Desktop Entry]\nPath=/somewhere/else\n");
    const std::string notes = (home / "Documents/notes.txt").string();
    // Entries that must be refused come as absolute paths, the root, a relative path, a path
    // through the docs link and one with "..". From home/.local/opt/clipmoth three steps up lead
    // to home, so the third entry names the user's real notes.txt although it begins with the
    // install folder.
    const std::vector<std::string> lines{
        kHeader,
        notes,
        "/",
        folder + "../../../Documents/notes.txt",
        folder + "docs/notes.txt",
        folder + "notes-link",
        "relative/notes.txt",
        (home / ".local/share/applications/clipmoth.desktop").string(),
        (home / ".local/share/applications/other.desktop").string(),
        "<DIR>" + (home / "Documents").string(),
        "<SDIR>" + (home / ".local/opt/other").string(),
        "<SDIR>/",
        "<DIR>" + folder + "docs",
        folder + "clipmoth",
        folder + "Data/oldfilm.dat",
        "<SDIR>" + folder + "Data/keep",
        "<SDIR>" + folder + "Data",
    };
    Removal removal(folder, lines, DesktopEntryPath());
    EXPECT_FALSE(removal.removeDesktopEntry()); // it belongs to an installation elsewhere
    // done[i - 1] is the answer for lines[i]. The fifth value, true, is notes-link, and the last
    // four are clipmoth, Data/oldfilm.dat, Data/keep and Data. Data/keep answers true although it
    // stays on disk with the user's file in it.
    std::vector<bool> done;
    for (int i = 1; i <= removal.count(); ++i)
        done.push_back(removal.remove(i));
    // Only the link inside the folder and the installation's own entries are taken.
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, true, false, false, false, false, false,
                                       false, false, true, true, true, true}));

    EXPECT_EQ(readFile(home / "Documents/notes.txt"), "my notes");
    EXPECT_EQ(readFile(home / ".local/opt/other/keep.txt"), "another program");
    EXPECT_TRUE(fs::exists(home / ".local/share/applications/other.desktop"));
    EXPECT_TRUE(fs::exists(home / ".local/share/applications/clipmoth.desktop"));
    // The link itself went, not what it points to; the chain stopped at the non-empty folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(prefix / "notes-link")));
    EXPECT_FALSE(fs::exists(prefix / "clipmoth"));
    EXPECT_EQ(readFile(prefix / "Data/keep/user-put-this-here.txt"), "user file in a subfolder");
    EXPECT_TRUE(fs::exists(home / ".local/opt"));
}

// The folder marker is found anywhere in the line, but the path is cut at a fixed length: "x<DIR>"
// has six characters, and dropping the first five leaves ">". A bare "<SDIR>" gives an empty path.
TEST(Uninstall, EntryKinds) {
    const struct {
        const char* line;
        Entry::Kind kind;
        const char* path;
    } cases[] = {{"/opt/c/a", Entry::Kind::File, "/opt/c/a"},
                 {"<DIR>/opt/c/Data", Entry::Kind::Folder, "/opt/c/Data"},
                 {"<SDIR>/opt/c", Entry::Kind::FolderChain, "/opt/c"},
                 {"<SDIR>", Entry::Kind::FolderChain, ""},
                 {"x<DIR>", Entry::Kind::Folder, ">"}};
    for (const auto& c : cases) {
        const Entry e = ClassifyEntry(c.line);
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.path, c.path) << c.line;
    }
    // The name has to match as a whole; a longer name that begins with it does not ask.
    EXPECT_TRUE(AsksFirst("uninstaller"));
    EXPECT_FALSE(AsksFirst("uninstaller-copy"));
    EXPECT_EQ(WaitBefore(Entry::Kind::FolderChain), 1000);
    EXPECT_EQ(WaitAfter(Entry::Kind::File), 10);
}

} // namespace
} // namespace clipmoth::uninstaller
