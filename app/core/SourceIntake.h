#pragma once
// Where files enter the source list, from the add button's dialog, the command line, a drop
// or a second copy of the program: folders become the files inside them, then the import
// probes and appends them and the list is made ready.
// Thread: the interface thread.
#include "profiles/Format.h"
#include "sources/DVDItem.h"
#include "sources/FileImport.h"

#include <functional>
#include <string>
#include <vector>

namespace clipmoth::app {

// Folders give their files, searched below them in name order; files stay as they are, in the
// order given. Names that exist as neither are kept (the import skips them).
std::vector<std::string> ExpandSourcePaths(const std::vector<std::string>& paths);

struct IntakeResult {
    sources::ImportResult import;
    bool ready = false; // the list holds items and its first one is current and checked
};

// Imports the files with the current profile and makes the list ready when it holds items.
// processEvents lets the interface repaint between files.
IntakeResult ImportSources(const std::vector<std::string>& files, sources::SourceList& list,
                           const profiles::TFormat& profile, int profileIndex,
                           const std::function<void()>& processEvents);

} // namespace clipmoth::app
