#pragma once

#include <array>

#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::engine {

// One of the eighteen text slots of the module interface's progress contract.
class ProgressSlot
{
public:
    virtual ~ProgressSlot() = default;
    virtual void write(const QString& text) = 0;
};

// The eighteen slots in their order: files processed, files tested, then per worker row (documents,
// images, archives) the caption and cells 0 to 3 (file name, folder, kind word, step), and the
// detected file. A null slot drops its writes.
using ProgressSlots = std::array<ProgressSlot*, 18>;

// Turns a launch's progress events into writes of the eighteen slots, for callers that speak the
// slot contract (the engine module's launch call).
class SlotProgressSink final : public ProgressSink
{
public:
    explicit SlotProgressSink(const ProgressSlots& progressSlots)
        : m_slots(progressSlots)
    {}

    void itemStarted(WorkerKind kind, int number, const QString& path) override;
    void workerStep(WorkerKind kind, const QString& step) override;
    void counts(qint64 processed, qint64 tested) override;
    void fileDetected(const QString& path) override;

    void finished(EngineState /*state*/) override {}

private:
    void put(std::size_t index, const QString& text) const;

    ProgressSlots m_slots;
};

}  // namespace vlt::engine
