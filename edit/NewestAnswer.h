#pragma once
// The owner's side of a worker that answers only its newest request. The owner asks (each
// request gets a rising id and the continuation to run with its answer); the worker posts each
// answer, with its request's id, into a slot that holds one, and the dispatcher brings it to the
// owner's thread. There the answer runs its continuation only when it answers the newest request:
// a late answer, or one to a request dropped since, is thrown away.
//
// Thread: ask, drop, waiting and the continuations on the owner's thread; post on the worker.
// A delivery queued when the owner is gone does nothing. m_lock guards m_slot.
#include "common/Dispatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace clipmoth::edit {

// Answer has a `uint64_t request` member: the id of the request it answers.
template <typename Answer> class NewestAnswer {
public:
    using Then = std::function<void(Answer& answer)>;

    explicit NewestAnswer(Dispatcher dispatcher)
        : m_dispatch(std::move(dispatcher)), m_alive(std::make_shared<Alive>(Alive{this})), m_workerRef(m_alive) {}
    NewestAnswer(const NewestAnswer&) = delete;
    NewestAnswer& operator=(const NewestAnswer&) = delete;

    // A new request: the answer to any older one is dropped from now on. Without a continuation
    // nothing is waited for. Returns the request's id.
    uint64_t ask(Then then) {
        m_then = std::move(then);
        m_waiting = static_cast<bool>(m_then);
        return ++m_newest;
    }
    // Whatever is on its way is dropped.
    void drop() {
        ++m_newest;
        m_then = nullptr;
        m_waiting = false;
    }
    bool waiting() const { return m_waiting; }

    // The worker: into the slot (an answer not yet taken is older, and replaced), then to the
    // owner's thread through the dispatcher.
    void post(Answer answer) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_slot = std::move(answer);
        }
        m_dispatch([ref = m_workerRef] {
            if (const auto alive = ref.lock()) alive->answers->deliver();
        });
    }

private:
    struct Alive {
        NewestAnswer* answers;
    };

    void deliver() {
        std::optional<Answer> answer;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            answer.swap(m_slot);
        }
        // Taken by an earlier delivery, or late: a newer request is on its way, or it was dropped.
        if (!answer || answer->request != m_newest) return;
        m_waiting = false;
        Then then = std::move(m_then);
        m_then = nullptr;
        if (then) then(*answer);
    }

    Dispatcher m_dispatch;
    // Owner's thread.
    uint64_t m_newest = 0;
    Then m_then;
    bool m_waiting = false;
    std::shared_ptr<Alive> m_alive;
    // The worker's reference, made before any worker starts and only read afterwards.
    const std::weak_ptr<Alive> m_workerRef;

    std::mutex m_lock;
    std::optional<Answer> m_slot;
};

} // namespace clipmoth::edit
