#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::engine {

// The one place where a launch reports its progress. Reports from every thread pass one mutex, so
// the sink sees them one at a time and in order; the mutex guards nothing else, and the sink never
// waits for the window, so no worker does either.
class ProgressWriter
{
public:
    explicit ProgressWriter(std::shared_ptr<ProgressSink> sink)
        : m_sink(std::move(sink))
    {}

    // Counts a new work item on `kind`'s row and reports it; returns the item's number on that
    // row (1, 2, ...).
    int beginItem(WorkerKind kind, const QString& path);
    void step(WorkerKind kind, const QString& step);
    void counts(long long processed, long long tested);
    void detected(const QString& path);
    void finished(EngineState state);

    // Drops every later report.
    void detach() { m_detached = true; }

private:
    [[nodiscard]] ProgressSink* sink() const { return m_detached ? nullptr : m_sink.get(); }

    std::shared_ptr<ProgressSink> m_sink;
    std::mutex m_mutex;
    std::array<int, 3> m_rowCounts{};
    std::atomic<bool> m_detached = false;
};

}  // namespace vlt::engine
