#include "sources/AsyncDvdImport.h"

#include "media/Libraries.h"

#include <atomic>
#include <thread>

namespace clipmoth::sources {

// What the posted calls and the worker share. The worker reads only the fields fixed before it
// started and the two flags; everything else is the owner's.
struct AsyncDvdImport::State {
    std::atomic<bool> stop{false};      // stopAfterTitle: the worker ends before its next title
    std::atomic<bool> abandoned{false}; // the AsyncDvdImport is gone: calls do nothing
    // Fixed before a worker starts.
    DvdTitleLibrary* library = nullptr;
    std::string source;
    TitleProber probe;
    DvdTitleScan scan;
    bool allTitles = true;
    // The owner's.
    bool running = false;
    SourceList* list = nullptr;
    DvdImportEvents events;
    DvdImportResult result;
    std::thread worker; // joined on the owner's thread only

    bool live() const { return running && !abandoned.load(); }
    void join() {
        if (worker.joinable()) worker.join();
    }
    void finish(bool cancelled) {
        join();
        result.cancelled = cancelled;
        if (list->count() > 0) list->setCurrentIndex(0);
        running = false;
        if (events.onFinished) events.onFinished(result);
    }
};

AsyncDvdImport::AsyncDvdImport(Dispatcher dispatcher)
    : m_dispatcher(std::move(dispatcher)), m_state(std::make_shared<State>()) {
    media::InitLibraries();
}

AsyncDvdImport::~AsyncDvdImport() {
    m_state->abandoned = true;
    m_state->stop = true;
    m_state->join();
}

bool AsyncDvdImport::start(DvdTitleLibrary& library, std::string source, SourceList& list, DvdImportEvents events,
                           TitleProber probe) {
    if (m_state->running) return false;
    m_state->join();
    m_state = std::make_shared<State>();
    auto state = m_state;
    state->library = &library;
    state->source = std::move(source);
    state->probe = probe ? std::move(probe) : TitleProber(&ProbeTitle);
    state->list = &list;
    state->events = std::move(events);
    state->running = true;
    const Dispatcher post = m_dispatcher;

    state->worker = std::thread([state, post] {
        DvdTitleScan scan = ScanDvdTitles(*state->library, state->source);
        post([state, post, scan = std::move(scan)]() mutable {
            if (!state->live()) return;
            state->join();
            State& st = *state;
            st.result.titleCount = scan.count;
            st.result.label = scan.label;
            if (scan.count < 1) {
                st.result.noTitles = true;
                st.finish(false);
                return;
            }
            // The question may run a dialog here; the worker has ended, so nothing else is posted.
            st.allTitles = st.events.chooseMode ? st.events.chooseMode(scan.count) : true;
            if (!st.live()) return;
            st.list->setDvdMode(true);
            st.list->clear();
            st.scan = std::move(scan);
            st.worker = std::thread([state, post] {
                State& w = *state;
                const int count = w.scan.count;
                for (int i = 0; i < count; ++i) {
                    if (w.stop.load() || w.abandoned.load()) {
                        post([state] {
                            if (state->live()) state->finish(true);
                        });
                        return;
                    }
                    post([state, i, count] {
                        if (!state->live() || !state->events.progress) return;
                        const bool all = state->allTitles;
                        state->events.progress(all ? i : 1, all ? count : 1, DvdTitleProgressText(i, count, all));
                    });
                    // Shared only to travel in a copyable call; the list takes the item itself.
                    auto item = std::make_shared<std::unique_ptr<TDVDItem>>(SourceList::createItem());
                    const DvdTitleRead read =
                        ReadDvdTitleItem(*w.library, w.source, w.scan, i, w.allTitles, w.probe, **item);
                    post([state, i, read, item] {
                        if (!state->live()) return;
                        State& o = *state;
                        if (read == DvdTitleRead::Unreadable) o.result.unreadable.push_back(i + 1);
                        if (read != DvdTitleRead::Filled) return;
                        if (o.events.prepareItem) o.events.prepareItem(**item);
                        o.list->append(std::move(*item));
                        ++o.result.added;
                    });
                }
                post([state] {
                    if (state->live()) state->finish(false);
                });
            });
        });
    });
    return true;
}

void AsyncDvdImport::stopAfterTitle() {
    m_state->stop = true;
}

bool AsyncDvdImport::running() const {
    return m_state->running;
}

} // namespace clipmoth::sources
