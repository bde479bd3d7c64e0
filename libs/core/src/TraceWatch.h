#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QByteArray>

namespace vlt::detail {

// Tells the trace whether any file it keeps open may have been deleted, moved or replaced, without
// looking its path up: one inotify instance watches each kept file and every folder above it.
// A thread of its own waits for the events and counts them, so asking costs no system call; only
// after an event does the trace look the paths up again. Without that thread (it could not be
// started) asking reads the pending events itself.
class TraceWatch
{
public:
    TraceWatch();
    ~TraceWatch();
    TraceWatch(const TraceWatch&) = delete;
    TraceWatch& operator=(const TraceWatch&) = delete;
    TraceWatch(TraceWatch&&) = delete;
    TraceWatch& operator=(TraceWatch&&) = delete;

    // Watches the file at `path` (absolute) and each folder above it. Returns the watches taken,
    // to be handed back to release(); empty when any of them could not be taken (no inotify,
    // the user's watch limit reached, a folder that cannot be read), in which case the caller
    // looks the path up before every line instead.
    [[nodiscard]] std::vector<int> watch(const QByteArray& path);
    void release(const std::vector<int>& watches);

    // A count that grows whenever something watched may have changed (events read, or lost
    // because the event queue overflowed).
    [[nodiscard]] std::uint64_t changes();

private:
    void releaseLocked(const std::vector<int>& watches);  // m_mutex held
    // Reads every pending event; true when there was any.
    [[nodiscard]] bool drain();
    void waitForEvents();

    int m_fd = -1;
    int m_wake = -1;  // eventfd that ends the waiting thread
    std::thread m_waiter;
    std::atomic<bool> m_waiting{false};   // the thread counts the events
    std::mutex m_mutex;                   // guards m_uses
    std::unordered_map<int, int> m_uses;  // watch descriptor -> kept files relying on it
    std::atomic<std::uint64_t> m_changes{0};
};

}  // namespace vlt::detail
