/*
 * Turns progress reports into text and writes it to numbered slots: two counters, five slots for
 * each worker kind, then the detected file. Workers of the same kind therefore overwrite the same
 * row.
 */
#include "vlt/engine/ProgressSlots.h"

namespace vlt::engine {
namespace {

constexpr std::size_t kFilesProcessed = 0;
constexpr std::size_t kFilesTested = 1;
constexpr std::size_t kDetected = 17;

// Offset 0 is the row's caption, 1 to 4 its cells 0 to 3.
constexpr std::size_t rowSlot(WorkerKind kind, std::size_t offset)
{
    // Images with offset 3 gives 2 + 5 + 3 = 10. The last row ends at 2 + 10 + 4 = 16, just below
    // kDetected.
    return 2 + 5 * static_cast<std::size_t>(kindNumber(kind)) + offset;
}

}  // namespace

void SlotProgressSink::put(std::size_t index, const QString& text) const
{
    if (ProgressSlot* slot = m_slots.at(index)) {
        slot->write(text);
    }
}

void SlotProgressSink::itemStarted(WorkerKind kind, int number, const QString& path)
{
    const RowFile file = rowFile(path);
    put(rowSlot(kind, 0), QString::number(number));
    put(rowSlot(kind, 1), file.name);
    put(rowSlot(kind, 2), file.folder);
    put(rowSlot(kind, 3), kindWord(kind));
}

void SlotProgressSink::workerStep(WorkerKind kind, const QString& step)
{
    // itemStarted() leaves this cell alone, so the previous step stays until a new one arrives.
    put(rowSlot(kind, 4), step);
}

void SlotProgressSink::counts(qint64 processed, qint64 tested)
{
    put(kFilesProcessed, QString::number(processed));
    put(kFilesTested, QString::number(tested));
}

void SlotProgressSink::fileDetected(const QString& path)
{
    put(kDetected, path);
}

}  // namespace vlt::engine
