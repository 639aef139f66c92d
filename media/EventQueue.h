#pragma once
// A thread-safe queue of calls: worker threads post, the owner's thread runs them.
// The command-line tool and the tests use it as the engine's event dispatcher; the windows
// post onto the Qt event loop instead.
#include "common/Dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace clipmoth::media {

class EventQueue {
public:
    void post(std::function<void()> call) {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_cv.notify_one();
    }

    // Runs everything queued now; returns how many calls ran.
    int runPending() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(m_mutex);
            calls.swap(m_calls);
        }
        for (auto& c : calls)
            c();
        return static_cast<int>(calls.size());
    }

    // Waits up to the timeout for at least one call, then runs what is queued.
    int waitAndRun(std::chrono::milliseconds timeout) {
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, timeout, [&] { return !m_calls.empty(); });
        }
        return runPending();
    }

    // The dispatcher to hand to the engine and the core's asynchronous parts.
    Dispatcher dispatcher() {
        return [this](std::function<void()> c) { post(std::move(c)); };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_calls;
};

} // namespace clipmoth::media
