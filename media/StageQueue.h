#pragma once
// A bounded queue between two stages of a running job: the producer waits while it is full (so a
// fast stage never runs far ahead of a slow one and memory stays bounded), the consumer waits
// while it is empty. close() wakes both sides for good: a stage that failed or a job that was
// stopped ends every stage waiting on it. Any thread; the queue's mutex guards everything.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace clipmoth::media {

template <typename T> class StageQueue {
public:
    explicit StageQueue(size_t capacity) : m_capacity(capacity ? capacity : 1) {}
    StageQueue(const StageQueue&) = delete;
    StageQueue& operator=(const StageQueue&) = delete;

    // False when the queue was closed (the item is dropped).
    bool push(T item) {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed) return false;
        m_items.push_back(std::move(item));
        lock.unlock();
        m_notEmpty.notify_one();
        return true;
    }

    // The next item; nothing once the queue is closed.
    std::optional<T> pop() {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return m_closed || !m_items.empty(); });
        return take(lock);
    }

    enum class Wait { Item, Timeout, Closed };

    // Waits at most timeout for the next item.
    Wait popFor(std::chrono::milliseconds timeout, T& item) {
        std::unique_lock lock(m_mutex);
        if (!m_notEmpty.wait_for(lock, timeout, [&] { return m_closed || !m_items.empty(); }))
            return Wait::Timeout;
        auto taken = take(lock);
        if (!taken) return Wait::Closed;
        item = std::move(*taken);
        return Wait::Item;
    }

    // Drops what is queued and refuses everything from now on.
    void close() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            dropped.swap(m_items);
        }
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

    size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>& lock) {
        if (m_closed) return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        lock.unlock();
        m_notFull.notify_one();
        return item;
    }

    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<T> m_items;
    bool m_closed = false;
};

} // namespace clipmoth::media
