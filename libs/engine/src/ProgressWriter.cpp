/*
 * Splits a path into name and folder, and passes the workers' reports on to the launch's sink.
 * Each report takes the writer's mutex and then asks sink(), which gives null after detach(), so
 * late reports are dropped without an error.
 */
#include "ProgressWriter.h"

#include <QFileInfo>

namespace vlt::engine {

// A bare name such as "a.txt" gets the folder "./", because QFileInfo::path() answers "." for it;
// "/a.txt" keeps its single "/".
RowFile rowFile(const QString& path)
{
    const QFileInfo info(path);
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder.append(QLatin1Char('/'));
    }
    return {info.fileName(), folder};
}

int ProgressWriter::beginItem(WorkerKind kind, const QString& path)
{
    std::lock_guard lock(m_mutex);
    // Counted before the sink is asked for, so numbering goes on after detach().
    const int number = ++m_rowCounts.at(static_cast<std::size_t>(kindNumber(kind)));
    if (ProgressSink* to = sink()) {
        to->itemStarted(kind, number, path);
    }
    return number;
}

void ProgressWriter::step(WorkerKind kind, const QString& step)
{
    std::lock_guard lock(m_mutex);
    if (ProgressSink* to = sink()) {
        to->workerStep(kind, step);
    }
}

void ProgressWriter::counts(long long processed, long long tested)
{
    std::lock_guard lock(m_mutex);
    if (ProgressSink* to = sink()) {
        to->counts(processed, tested);
    }
}

void ProgressWriter::detected(const QString& path)
{
    std::lock_guard lock(m_mutex);
    if (ProgressSink* to = sink()) {
        to->fileDetected(path);
    }
}

void ProgressWriter::finished(EngineState state)
{
    std::lock_guard lock(m_mutex);
    if (ProgressSink* to = sink()) {
        to->finished(state);
    }
}

}  // namespace vlt::engine
