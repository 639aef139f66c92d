#include "sources/AsyncImport.h"

#include "media/Libraries.h"
#include "sources/ImportProbing.h"

namespace clipmoth::sources {

// What the dispatched calls touch; they hold it, so it outlives the AsyncImport while calls are
// queued. Owner's thread only.
struct AsyncImport::State {
    bool cancelled = false;
    bool running = false;
    std::unique_ptr<ImportRun> run;
    ImportEvents events;
    std::unique_ptr<ProbePool> pool; // joined on the owner's thread only

    void finishIfDone() {
        if (!running || !run->finished()) return;
        running = false;
        if (events.onFinished) events.onFinished(run->result());
    }
};

AsyncImport::AsyncImport(Dispatcher dispatcher, int threads)
    : m_dispatcher(std::move(dispatcher)), m_threads(threads), m_state(std::make_shared<State>()) {
    media::InitLibraries();
}

AsyncImport::~AsyncImport() {
    cancel();
    m_state->pool.reset();
}

bool AsyncImport::start(std::vector<std::string> paths, SourceList& list, ImportEvents events) {
    if (m_state->running) return false;
    // A new state: calls still queued for an earlier, cancelled import keep theirs.
    auto old = std::move(m_state);
    old->pool.reset();
    m_state = std::make_shared<State>();
    State& st = *m_state;
    st.events = std::move(events);
    st.run = std::make_unique<ImportRun>(paths, list, st.events.prepareItem);
    st.running = true;

    std::weak_ptr<State> weak = m_state;
    Dispatcher dispatcher = m_dispatcher;
    // Workers hold the state only weakly: the state owns the pool, and the pool's threads are
    // joined before the state goes away.
    auto deliver = [weak, dispatcher](size_t index, ProbeOutcome outcome) {
        auto state = weak.lock();
        if (!state) return;
        auto shared = std::make_shared<ProbeOutcome>(std::move(outcome));
        dispatcher([state, index, shared] {
            if (state->cancelled || !state->running) return;
            state->run->probed(index, std::move(*shared));
            if (state->events.onProgress) state->events.onProgress(state->run->done(), state->run->total());
            state->finishIfDone();
        });
    };
    if (st.run->finished()) {
        // Nothing to probe: the result still arrives as a call, as it would otherwise.
        auto state = m_state;
        m_dispatcher([state] {
            if (!state->cancelled) state->finishIfDone();
        });
        return true;
    }
    st.pool = std::make_unique<ProbePool>(st.run->fullPaths(), st.run->needsProbe(), m_threads, deliver);
    return true;
}

void AsyncImport::cancel() {
    m_state->cancelled = true;
    m_state->running = false;
    if (m_state->pool) m_state->pool->cancel();
}

bool AsyncImport::running() const {
    return m_state->running;
}

} // namespace clipmoth::sources
