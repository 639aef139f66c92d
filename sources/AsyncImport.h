#pragma once
// The file import off the interface thread. The chosen files are probed on worker threads,
// several at once (the processor count unless told otherwise), and the new items are appended to
// the list on the owner's thread in the order the files were given: an item whose probe ends
// early waits for the files before it. The list tells its observers of every append as it
// happens, so the list view fills while the import runs.
//
// Use (the add-video button, after the DVD question and the file dialog):
//   AsyncImport import(dispatcher);                 // lives as long as the window
//   ImportEvents events;
//   events.prepareItem = [&](TDVDItem& it) { profiles::ApplyProfileToItem(profile, p, it, false); };
//   events.onFinished = [&](const ImportResult& r) { leave busy state; MakeListReady(list); ... };
//   enter busy state; import.start(paths, list, std::move(events));
//
// Threads: an AsyncImport, its list and its events belong to the owner's thread; start, cancel,
// running and the destructor are called there. The workers only open files and fill items of
// their own; each result reaches the owner as a call posted through the dispatcher the owner
// supplies, and every event runs inside such a call on the owner's thread. A call that arrives
// after cancel() or after the AsyncImport was destroyed does nothing.
#include "common/Dispatcher.h"
#include "sources/DVDItem.h"
#include "sources/FileImport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::sources {

struct ImportEvents {
    // A new item just before it is appended: the caller applies the current profile here.
    std::function<void(TDVDItem&)> prepareItem;
    // After each file, appended or skipped: how many of the chosen files are done, of how many.
    std::function<void(int done, int total)> onProgress;
    // Once, after the last file. Not after cancel().
    std::function<void(const ImportResult& result)> onFinished;
};

class AsyncImport {
public:
    // threads: files probed at once; 0 the processor count.
    explicit AsyncImport(Dispatcher dispatcher, int threads = 0);
    ~AsyncImport(); // cancels and waits for the workers
    AsyncImport(const AsyncImport&) = delete;
    AsyncImport& operator=(const AsyncImport&) = delete;

    // Starts importing paths into list: DVD titles in it are freed at once and DVD mode is
    // cleared (as ImportFiles does); the rest follows through the dispatcher. The list must
    // outlive the import or the cancel. False, changing nothing, while an import runs.
    bool start(std::vector<std::string> paths, SourceList& list, ImportEvents events);
    // Stops: files not yet probed are not, items already appended stay, onFinished is not
    // called. Returns at once; workers still probing finish their file and drop it.
    void cancel();
    // True from start until onFinished has run (or cancel).
    bool running() const;

private:
    struct State;
    Dispatcher m_dispatcher;
    int m_threads;
    std::shared_ptr<State> m_state;
};

} // namespace clipmoth::sources
