#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace vlt::engine {

// A work list with a fixed capacity: a producer waits while it is full, consumers wait while it is
// empty; both give up when their stop token is asked to stop. Closing it lets consumers drain it.
//
// A waiting producer is woken only once the list has drained to half its capacity, and nobody is
// woken who is not waiting: a fast producer and busy consumers would otherwise trade a wake-up
// (a system call and two switches) for every single item.
template <typename T> class BoundedQueue
{
public:
    explicit BoundedQueue(std::size_t capacity)
        : m_capacity(capacity == 0 ? 1 : capacity)
        , m_lowWater(m_capacity / 2)
    {}

    // Appends `value` once there is room; false when stopped or closed first.
    bool push(T value, std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        if (!m_closed && m_items.size() >= m_capacity) {
            ++m_waitingProducers;
            m_notFull.wait(lock, stop, [this] { return m_closed || m_items.size() < m_capacity; });
            --m_waitingProducers;
        }
        if (m_closed || stop.stop_requested() || m_items.size() >= m_capacity) {
            return false;
        }
        m_items.push_back(std::move(value));
        if (m_waitingConsumers > 0) {
            m_notEmpty.notify_one();
        }
        return true;
    }

    // The next value; nothing once the queue is closed and empty, or as soon as `stop` is asked.
    std::optional<T> pop(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        if (!m_closed && m_items.empty()) {
            ++m_waitingConsumers;
            m_notEmpty.wait(lock, stop, [this] { return m_closed || !m_items.empty(); });
            --m_waitingConsumers;
        }
        if (m_items.empty() || stop.stop_requested()) {
            return std::nullopt;
        }
        T value = std::move(m_items.front());
        m_items.pop_front();
        if (m_waitingProducers > 0 && m_items.size() <= m_lowWater) {
            m_notFull.notify_one();
        }
        return value;
    }

    // No more values will come; waiting consumers drain what is left, then get nothing.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }

private:
    const std::size_t m_capacity;
    const std::size_t m_lowWater;
    std::mutex m_mutex;
    std::condition_variable_any m_notFull;
    std::condition_variable_any m_notEmpty;
    std::deque<T> m_items;
    std::size_t m_waitingProducers = 0;
    std::size_t m_waitingConsumers = 0;
    bool m_closed = false;
};

}  // namespace vlt::engine
