#pragma once
// The run-wide values the main window owns and its parts share, in one place.
// Thread: the interface thread.
#include <cstdint>
#include <string>

namespace clipmoth::app {

struct RunState {
    std::string lastOutputFile; // the last output file of this run, for the open-folder button
    bool firstShow = true;
    bool playerStopped = true;
    bool merge = false;         // "Merge into one file"
    std::string currentLocator; // what the preview opens: a file name or a DVD locator
    int64_t currentLength = 0;  // µs
    std::string dvdSourcePath;  // the DVD source chosen
    int profileIndex = 0;       // the current profile's position in the catalogue
};

} // namespace clipmoth::app
