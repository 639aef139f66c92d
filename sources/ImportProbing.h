#pragma once
// The machinery shared by ImportFiles and AsyncImport (not for other callers): a pool of worker
// threads that probe files, and the owner-side run that appends their items in the order the
// files were given.
//
// Threads: a ProbePool is created and destroyed on the owner's thread; its workers call `deliver`
// on their own threads, once per probed file, in no particular order. An ImportRun lives on the
// owner's thread with the list it fills.
#include "sources/DVDItem.h"
#include "sources/FileImport.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::sources {

struct ProbeOutcome {
    std::unique_ptr<TDVDItem> item; // null: skipped for `reason`
    std::string reason;
};

class ProbePool {
public:
    using Deliver = std::function<void(size_t index, ProbeOutcome outcome)>;

    // Probes paths[i] for every i with probe[i] set, on min(threads, that count) workers
    // (threads 0: the processor count), in index order as workers free up.
    ProbePool(std::vector<std::string> paths, std::vector<bool> probe, int threads, Deliver deliver,
              ProbeOptions options = {});
    ~ProbePool(); // cancels and joins
    ProbePool(const ProbePool&) = delete;
    ProbePool& operator=(const ProbePool&) = delete;

    // Files not yet started are not probed (and not delivered).
    void cancel() { m_cancelled = true; }

private:
    void work();

    std::vector<std::string> m_paths;
    std::vector<bool> m_probe;
    Deliver m_deliver;
    ProbeOptions m_options;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_cancelled{false};
    std::vector<std::thread> m_workers;
};

class ImportRun {
public:
    // Frees DVD titles (clearing DVD mode) and decides which paths need probing.
    ImportRun(const std::vector<std::string>& paths, SourceList& list,
              std::function<void(TDVDItem&)> prepareItem);

    const std::vector<std::string>& fullPaths() const { return m_full; }
    const std::vector<bool>& needsProbe() const { return m_probe; }

    // The outcome for file `index`; appends every item whose turn has come.
    void probed(size_t index, ProbeOutcome outcome);

    int total() const { return static_cast<int>(m_full.size()); }
    int done() const { return static_cast<int>(m_nextToAppend); }
    bool finished() const { return m_nextToAppend >= m_full.size(); }
    const ImportResult& result() const { return m_result; }

private:
    void flush();

    SourceList& m_list;
    std::function<void(TDVDItem&)> m_prepare;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_full;
    std::vector<bool> m_probe;
    std::vector<int> m_duplicateOf; // -1, or the earlier index of the same full path
    std::vector<bool> m_ready;
    std::vector<ProbeOutcome> m_outcomes;
    size_t m_nextToAppend = 0;
    ImportResult m_result;
};

// Threads for `threads` (0: the processor count, at least one) and `files` files.
int ProbeThreadCount(int threads, int files);

} // namespace clipmoth::sources
