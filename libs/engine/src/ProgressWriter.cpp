#include "ProgressWriter.h"

#include <QFileInfo>

#include "FileKind.h"

namespace vlt::engine {
namespace {

constexpr std::size_t kFilesProcessed = 0;
constexpr std::size_t kFilesTested = 1;
constexpr std::size_t kDetected = 17;

constexpr std::size_t rowSlot(WorkerKind kind, std::size_t offset)
{
    return 2 + 5 * static_cast<std::size_t>(kind) + offset;  // offset 0 caption, 1 to 4 cells 0 to 3
}

}  // namespace

void ProgressWriter::put(std::size_t index, const QString& text)
{
    ProgressSlot* slot = m_slots.at(index);
    if (slot != nullptr && !m_detached) {
        slot->write(text);
    }
}

int ProgressWriter::beginItem(WorkerKind kind, const QString& path)
{
    const QFileInfo info(path);
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder.append(QLatin1Char('/'));
    }
    std::lock_guard lock(m_mutex);
    const int number = ++m_rowCounts.at(static_cast<std::size_t>(kind));
    put(rowSlot(kind, 0), QString::number(number));
    put(rowSlot(kind, 1), info.fileName());
    put(rowSlot(kind, 2), folder);
    put(rowSlot(kind, 3), kindWord(kind));
    return number;
}

void ProgressWriter::step(WorkerKind kind, const QString& step)
{
    std::lock_guard lock(m_mutex);
    put(rowSlot(kind, 4), step);
}

void ProgressWriter::counts(long long processed, long long tested)
{
    std::lock_guard lock(m_mutex);
    put(kFilesProcessed, QString::number(processed));
    put(kFilesTested, QString::number(tested));
}

void ProgressWriter::detected(const QString& path)
{
    std::lock_guard lock(m_mutex);
    put(kDetected, path);
}

}  // namespace vlt::engine
