#pragma once
// The updater's work, run by the `Upgrade` program after the main program handed an update over:
// read Update.dat and the signed release beside it, wait for the program to end, and install
// every verified download over its target; then start the program again.
//
// Crash safety: before the first change, a journal (Upgrade.journal) lists every target and
// whether it existed. Each old file is kept as a hard link under its previous name, and each new
// file replaces its target by one rename, so the program file is never missing. Once every file
// is in place the journal gets its commit line. A run that was killed is finished by
// FinishInterruptedUpgrade, which the next Upgrade and the program's start-up call first: without
// the commit line it puts every previous file back (and removes files that were new); with it,
// it removes the previous files. Either way one whole version is left.
#include "common/Result.h"
#include "options/ReleaseManifest.h"

#include <chrono>
#include <functional>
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

// Reads the signed release beside the hand-over (Update.release) and checks it: its signature
// under `publicKey`, newer than `installedVersion`, not expired at `now`, and naming exactly the
// hand-over's targets.
Result<Release> ReadHandedRelease(const std::string& programFolder, const HandOver& handOver,
                                  std::string_view publicKey, double installedVersion, int64_t now);

// Called before each step of InstallRelease with the step's number (from 0); a test kills the
// process there to try every instant.
using StepHook = std::function<void(int step)>;

// Installs every file of `release` from its verified download (target + ".new") below
// `programFolder`. Each download is checked against its manifest line (size and SHA-256) from a
// descriptor kept open up to the move, takes the manifest's mode, and must be the very file that
// lands at the target. Links below the program folder are refused. When any step fails, every
// target gets its previous file back, files that were new are removed, and the error is returned.
Result<void> InstallRelease(const std::string& programFolder, const Release& release,
                            const StepHook& beforeStep = {});

enum class Replay {
    Nothing,    // no interrupted upgrade
    RolledBack, // the previous version was put back
    Completed,  // the new version was already whole; its leftovers were removed
};
// Finishes an upgrade that was interrupted (see above), and removes the hand-over files and
// downloads it leaves.
Replay FinishInterruptedUpgrade(const std::string& programFolder);

// At the program's start, before anything else: finishes an interrupted upgrade. When that
// changed any file, the running program may be the other version, so it starts again from its
// file with the same arguments (this call then does not return).
void FinishUpgradeAtStart(const std::string& programFolder, char** argv);

// The reason of a refused or failed update, left for the restarted program to show.
void WriteUpgradeFailure(const std::string& programFolder, const std::string& reason);
// The reason left by the updater, removed once read; empty when there is none.
std::string TakeUpgradeFailure(const std::string& programFolder);

// Removes the hand-over, the release and every "<target>.new" the hand-over names.
void DiscardHandOver(const std::string& programFolder, const std::vector<std::string>& targets);

// True once no process runs the program file `path`; false when one still does at the timeout.
bool WaitForExit(const std::string& path, std::chrono::milliseconds timeout);

} // namespace clipmoth::options
