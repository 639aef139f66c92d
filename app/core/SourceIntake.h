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
// finished(ready) follows.
sources::ImportEvents IntakeEvents(const profiles::TFormat& profile, int profileIndex,
                                   sources::SourceList& list, std::function<void(bool ready)> finished);

} // namespace clipmoth::app
