#pragma once
// The DVD import off the interface thread. A worker enumerates the source's titles and reads the
// main movie's length; the owner is then asked for the load mode (a dialog may run there), the
// list becomes an empty DVD list, and a second worker reads and probes one title after another.
// Each title reaches the owner as a posted call and is appended there, so the list fills while
// the disc is read and the owner's thread never waits for the disc.
//
// Use (the DVD button, after the replace question and entering the busy state):
//   AsyncDvdImport import(dispatcher);            // lives as long as the window
//   DvdImportEvents events;
//   events.chooseMode = [&](int count) { ask; show the progress; return allTitles; };
//   events.progress = [&](int position, int maximum, const std::string& text) { ... };
//   events.prepareItem = [&](TDVDItem& it) { apply the current profile };
//   events.onFinished = [&](const DvdImportResult& r) { leave busy state; ... };
//   import.start(library, source, list, std::move(events));
//
// Threads: an AsyncDvdImport, its list and its events belong to the owner's thread; start,
// stopAfterTitle, running and the destructor are called there, and every event runs there inside
// a call posted through the owner's dispatcher. Only the workers touch the library while an
// import runs (one at a time), so the owner must not use it until onFinished. A call that arrives
// after the AsyncDvdImport was destroyed does nothing.
#include "common/Dispatcher.h"
#include "sources/DVDImport.h"

#include <functional>
#include <memory>
#include <string>

namespace clipmoth::sources {

struct DvdImportEvents {
    // Once the source has titles (their count given), before the list changes: the load mode to
    // use, true for every title. Empty: every title.
    std::function<bool(int titleCount)> chooseMode;
    // Before each title: the progress bar's position and maximum and the label's text.
    std::function<void(int position, int maximum, const std::string& text)> progress;
    // A new item just before it is appended: the caller applies the current profile here.
    std::function<void(TDVDItem&)> prepareItem;
    // Once, at the end: no titles (nothing changed), every title done, or stopped after the title
    // in hand (cancelled set). The first item is current when the list holds any.
    std::function<void(const DvdImportResult& result)> onFinished;
};

class AsyncDvdImport {
public:
    explicit AsyncDvdImport(Dispatcher dispatcher);
    ~AsyncDvdImport(); // abandons the import (no more events) and waits for its worker
    AsyncDvdImport(const AsyncDvdImport&) = delete;
    AsyncDvdImport& operator=(const AsyncDvdImport&) = delete;

    // probe: the title prober the worker runs (empty: ProbeTitle); it must be safe to call on the
    // worker thread. The library and the list must outlive the import. False, changing nothing,
    // while an import runs.
    bool start(DvdTitleLibrary& library, std::string source, SourceList& list, DvdImportEvents events,
               TitleProber probe = {});
    // The progress dialog's cancel: the title in hand is still added, then onFinished runs with
    // cancelled set. Any thread.
    void stopAfterTitle();
    // True from start until onFinished has run.
    bool running() const;

private:
    struct State;
    Dispatcher m_dispatcher;
    std::shared_ptr<State> m_state;
};

} // namespace clipmoth::sources
