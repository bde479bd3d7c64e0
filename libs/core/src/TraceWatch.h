#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QByteArray>

namespace vlt::detail {

// Tells the trace whether any file it keeps open may have been deleted, moved or replaced, without
// looking its path up: one inotify instance watches each kept file and every folder above it.
// Asking costs one non-blocking read; only after an event does the trace look the paths up again.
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

    // A count that grows whenever something watched may have changed (events read since the last
    // call, or lost because the event queue overflowed). Drains the pending events.
    [[nodiscard]] std::uint64_t changes();

private:
    void releaseLocked(const std::vector<int>& watches);  // m_mutex held

    int m_fd = -1;
    std::mutex m_mutex;                   // guards m_uses
    std::unordered_map<int, int> m_uses;  // watch descriptor -> kept files relying on it
    std::atomic<std::uint64_t> m_changes{0};
};

}  // namespace vlt::detail
