#pragma once
// The uninstaller's work without its window: the manifest Uninstall.txt that the install step
// wrote, and the removal of its entries one by one.
//
// The manifest is trusted only as far as it stays where the install put things: a file entry is
// removed only inside the program folder (links in its folders followed and checked) or when it
// is this installation's desktop entry; folder entries only inside the program folder or the
// folder itself (or the desktop entry's folder, which the install lists when it made it), and a
// folder chain climbs no higher than the program folder. Anything else in a
// damaged or altered manifest (a user's document, "/", ".." steps) is skipped untouched.
#include "common/Result.h"

#include <string>
#include <vector>

namespace clipmoth::uninstaller {

inline constexpr const char* kHeader = "Clipmoth Uninstall";
inline constexpr const char* kManifestFile = "Uninstall.txt";
inline constexpr const char* kAppTitle = "Clipmoth Uninstall";
inline constexpr const char* kMsgQuestion =
    "Are you sure you want to completely remove Clipmoth and all of it's components?";
inline constexpr const char* kMsgError = "Uninstall error!";
inline constexpr const char* kMsgDone = "Clipmoth was successfully removed from your computer.";
inline constexpr const char* kTipCaption = "Tip";

// The question is asked only when the program runs under its installed name.
inline bool AsksFirst(const std::string& programFileName) {
    return programFileName == "uninstaller";
}

// The manifest's lines (line 0 the header). Fails when the file is missing or unreadable, or its
// first line is not exactly the header.
Result<std::vector<std::string>> LoadManifest(const std::string& programFolder);

struct Entry {
    enum class Kind { File, Folder, FolderChain };
    Kind kind = Kind::File;
    std::string path;
};
// "<SDIR>" anywhere in the line: a folder chain, the text after the line's first 6 characters;
// else "<DIR>": one folder, after the first 5; else the whole line is a file.
Entry ClassifyEntry(const std::string& line);

// The desktop entry the install step writes: $XDG_DATA_HOME (or ~/.local/share) followed by
// "/applications/clipmoth.desktop".
std::string DesktopEntryPath();

// Milliseconds the window waits before and after an entry so the person sees the removal go.
int WaitBefore(Entry::Kind kind);
int WaitAfter(Entry::Kind kind);

class Removal {
public:
    // programFolder ends in "/"; lines as loaded (line 0 the header).
    Removal(std::string programFolder, std::vector<std::string> lines,
            std::string desktopEntry = DesktopEntryPath());

    // Entries to process: indices 1 to count().
    int count() const { return static_cast<int>(m_lines.size()) - 1; }
    Entry entry(int index) const { return ClassifyEntry(m_lines.at(static_cast<size_t>(index))); }

    // In place of the uninstall registry key: removes the desktop entry when it is this
    // installation's (its Path= names this program folder). True when it was removed.
    bool removeDesktopEntry();

    // Removes entry `index` as its kind says; failures of a single entry are ignored. False when
    // the entry was skipped for leading outside the installation.
    bool remove(int index);

private:
    bool fileAllowed(const std::string& path) const;
    bool folderAllowed(const std::string& path) const;
    bool isOurDesktopEntry(const std::string& path) const;

    std::string m_folder;     // as given, ends in "/"
    std::string m_realFolder; // links resolved, ends in "/"
    std::vector<std::string> m_lines;
    std::string m_desktopEntry;
};

} // namespace clipmoth::uninstaller
