#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include <QString>

#include "vlt/engine/SearchEngine.h"

namespace vlt::engine {

// The one place where a launch writes its progress slots. Writes from every thread pass one mutex,
// so each write is applied before the next starts; the mutex guards nothing else, and no other lock
// of the engine is held while a slot write waits for the window.
class ProgressWriter
{
public:
    explicit ProgressWriter(const ProgressSlots& progressSlots)
        : m_slots(progressSlots)
    {}

    // Counts a new work item on `kind`'s row and shows it there (caption, file name, folder, kind
    // word) in one go; returns the item's number on that row (1, 2, ...).
    int beginItem(WorkerKind kind, const QString& path);
    // Shows `step` in cell 3 of `kind`'s row.
    void step(WorkerKind kind, const QString& step);
    // Writes the files-processed and files-tested numbers.
    void counts(long long processed, long long tested);
    // Writes the detected-file slot.
    void detected(const QString& path);

    // Drops every later write.
    void detach() { m_detached = true; }

private:
    void put(std::size_t index, const QString& text);  // caller holds m_mutex

    ProgressSlots m_slots;
    std::mutex m_mutex;
    std::array<int, 3> m_rowCounts{};
    std::atomic<bool> m_detached = false;
};

}  // namespace vlt::engine
