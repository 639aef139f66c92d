#pragma once
// The updater's work, run by the `Upgrade` program after the main program handed an update over:
// read Update.dat, wait for the program to end, move every verified download over its target
// (keeping the previous files until all are in place, putting them back otherwise), and start
// the program again.
#include "common/Result.h"

#include <chrono>
#include <string>
#include <vector>

namespace clipmoth::options {

struct HandOver {
    std::string programName;          // the program to wait for and start again
    std::vector<std::string> targets; // full paths, each with its verified download beside it
};

// Reads the hand-over file of `programFolder` (ending in "/"). Refuses a program name with a
// folder in it, a target outside the program folder (links followed), and a target named twice.
Result<HandOver> ReadHandOver(const std::string& programFolder);

// Moves each target's verified download over it. The file it replaces keeps its permissions for
// the new one and is kept under its previous name until every target is in place; then the
// previous files go. When one move fails, every target gets its previous file back, a target
// that was new is removed, the remaining downloads are removed, and the error is returned.
Result<void> ReplaceFiles(const std::vector<std::string>& targets);

// True once no process runs the program file `path`; false when one still does at the timeout.
bool WaitForExit(const std::string& path, std::chrono::milliseconds timeout);

} // namespace clipmoth::options
