/*
 * Worker threads claim path indices from a shared counter and hand each outcome to a callback, in
 * whatever order the probes end. On the owner's side a run parks outcomes by index and appends
 * them strictly in the given order, so a quick probe waits for the files before it. Every index
 * flagged for probing has to reach probed(), or the run stays stuck there.
 */
#include "sources/ImportProbing.h"

#include <algorithm>

namespace clipmoth::sources {

int ProbeThreadCount(int threads, int files) {
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1. On 8
    // processors, threads 0 with 3 files gives 3.
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min(threads, files));
}

ProbePool::ProbePool(std::vector<std::string> paths, std::vector<bool> probe, int threads, Deliver deliver,
                     ProbeOptions options)
    : m_paths(std::move(paths)), m_probe(std::move(probe)), m_deliver(std::move(deliver)),
      m_options(options) {
    const int toProbe = static_cast<int>(std::count(m_probe.begin(), m_probe.end(), true));
    if (toProbe == 0) return;
    const int n = ProbeThreadCount(threads, toProbe);
    for (int i = 0; i < n; ++i)
        m_workers.emplace_back([this] { work(); });
}

ProbePool::~ProbePool() {
    // The flag is read only between files, so the join waits for probes already running. These
    // still deliver, so whatever the callback uses must outlive the pool.
    cancel();
    for (auto& t : m_workers)
        if (t.joinable()) t.join();
}

void ProbePool::work() {
    for (;;) {
        if (m_cancelled) return;
        // The atomic increment gives each index to one worker only.
        const size_t i = m_next.fetch_add(1);
        if (i >= m_paths.size()) return;
        if (!m_probe[i]) continue;
        ProbeOutcome outcome;
        auto probed = ProbeFile(m_paths[i], m_options);
        if (probed) {
            outcome.item = std::move(*probed);
        } else {
            outcome.reason = probed.error().message;
            if (!probed.error().detail.empty()) outcome.reason += ": " + probed.error().detail;
        }
        m_deliver(i, std::move(outcome));
    }
}

ImportRun::ImportRun(const std::vector<std::string>& paths, SourceList& list,
                     std::function<void(TDVDItem&)> prepareItem)
    : m_list(list), m_prepare(std::move(prepareItem)), m_paths(paths) {
    if (list.dvdMode()) {
        m_result.replacedDvdTitles = list.count() > 0;
        list.clear();
    }
    list.setDvdMode(false);
    const size_t n = paths.size();
    m_full.reserve(n);
    m_probe.assign(n, false);
    m_duplicateOf.assign(n, -1);
    m_ready.assign(n, false);
    m_outcomes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_full.push_back(ImportPath(paths[i]));
        // The search leaves out the path just added and finds its first occurrence: for A, B, A, A
        // both later copies point to index 0, never to each other.
        const auto earlier = std::find(m_full.begin(), m_full.end() - 1, m_full.back());
        if (earlier != m_full.end() - 1) {
            // The same file twice: its fate follows the first one's when its turn comes.
            m_duplicateOf[i] = static_cast<int>(earlier - m_full.begin());
            m_ready[i] = true;
        } else if (list.containsSource(m_full.back())) {
            m_ready[i] = true;
            m_outcomes[i].reason = "already listed";
        } else {
            m_probe[i] = true;
        }
    }
    flush();
}

void ImportRun::probed(size_t index, ProbeOutcome outcome) {
    // Drops a second outcome, or one for an index settled without a probe.
    if (index >= m_full.size() || m_ready[index]) return;
    m_outcomes[index] = std::move(outcome);
    m_ready[index] = true;
    flush();
}

void ImportRun::flush() {
    while (m_nextToAppend < m_full.size() && m_ready[m_nextToAppend]) {
        const size_t i = m_nextToAppend++;
        ProbeOutcome& o = m_outcomes[i];
        if (m_duplicateOf[i] >= 0) {
            // The earlier index is already settled and its item moved away, so an empty reason is
            // what shows that it was appended.
            const ProbeOutcome& first = m_outcomes[static_cast<size_t>(m_duplicateOf[i])];
            o.reason = first.reason.empty() ? "already listed" : first.reason;
        } else if (o.item && m_list.containsSource(m_full[i])) {
            // Listed meanwhile by another import.
            o.item.reset();
            o.reason = "already listed";
        }
        if (!o.item) {
            m_result.skipped.push_back({m_paths[i], o.reason});
            continue;
        }
        TDVDItem& item = *o.item;
        // Named before the append, so the count excludes this item, and before the callback, which
        // can thus see or replace the name.
        NameForList(item, m_list.count());
        if (m_prepare) m_prepare(item);
        const ItemId id = m_list.append(std::move(o.item)).id;
        m_result.addedIds.push_back(id);
        ++m_result.added;
    }
}

} // namespace clipmoth::sources
