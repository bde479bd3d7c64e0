#pragma once

#include <QObject>
#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::client {

// A running scan's progress as Qt signals. The engine reports from its own threads; connect with
// queued connections to handle the signals on the window thread. Emitting never waits for the
// receiver, so no worker waits for the window.
class ScanProgress final : public QObject, public engine::ProgressSink
{
    Q_OBJECT

public:
    void itemStarted(engine::WorkerKind kind, int number, const QString& path) override
    {
        Q_EMIT workerItem(kind, number, path);
    }

    void workerStep(engine::WorkerKind kind, const QString& step) override { Q_EMIT workerStepChanged(kind, step); }

    void counts(qint64 processed, qint64 tested) override { Q_EMIT countsChanged(processed, tested); }

    void fileDetected(const QString& path) override { Q_EMIT detected(path); }

    void finished(engine::EngineState state) override { Q_EMIT ended(state); }

Q_SIGNALS:
    void workerItem(vlt::engine::WorkerKind kind, int number, const QString& path);
    void workerStepChanged(vlt::engine::WorkerKind kind, const QString& step);
    void countsChanged(qint64 processed, qint64 tested);
    void detected(const QString& path);
    void ended(vlt::engine::EngineState state);
};

}  // namespace vlt::client
