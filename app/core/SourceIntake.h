#pragma once
// Where files enter the source list, from the add button's dialog, the command line, a drop
// or a second copy of the program: folders become the files inside them, then the import
// probes them off the interface thread, appends them in order and the list is made ready.
// Thread: the interface thread.
#include "profiles/Format.h"
#include "sources/AsyncImport.h"
#include "sources/DVDItem.h"
#include "sources/FileImport.h"

#include <functional>
#include <string>
#include <vector>

namespace clipmoth::app {

// Folders give their files, searched below them in name order; files stay as they are, in the
// order given. Names that exist as neither are kept (the import skips them).
std::vector<std::string> ExpandSourcePaths(const std::vector<std::string>& paths);

// The import's events for the window: each new item takes the current profile's settings, and
// at the end the list is made ready (first item current and checked) when it holds items;
// finished(ready, skipped) follows with SkippedSummary of what was left out.
// named: the paths as chosen, before folders gave their files.
sources::ImportEvents IntakeEvents(const profiles::TFormat& profile, int profileIndex,
                                   sources::SourceList& list, std::vector<std::string> named,
                                   std::function<void(bool ready, const std::string& skipped)> finished);

// The skipped files worth telling: every file chosen by name, and of the files a chosen folder
// gave only those that are media (a folder's other files, which do not even open, are no news).
std::vector<sources::ImportSkip> ReportableSkips(const std::vector<sources::ImportSkip>& skipped,
                                                 const std::vector<std::string>& named);

// One short account of the files an import left out, grouped by reason, a few names each:
// "2 of the chosen files were not added.\nalready listed: a.mp4, b.mp4\n...". Empty when none.
// chosen: how many files the account is about (added plus skipped).
std::string SkippedSummary(const std::vector<sources::ImportSkip>& skipped, int chosen);

// Where the add dialog opens: the folder the last added file came from, else the user's videos
// folder, else the home folder; each only when it exists.
std::string AddDialogFolder(const std::string& lastFolder, const std::string& videos, const std::string& home);

} // namespace clipmoth::app
