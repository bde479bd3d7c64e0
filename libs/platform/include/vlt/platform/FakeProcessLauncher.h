#pragma once

#include <functional>

#include <QList>
#include <QMutex>

#include <vlt/platform/ProcessLauncher.h>

namespace vlt::platform {

// One call a FakeProcessLauncher received.
struct LaunchCall
{
    bool detached = false;
    QString program;
    QStringList arguments;
    QString workingFolder;
    std::chrono::milliseconds deadline{0};  // zero for detached starts
};

// Records every launch and answers from a script, for tests. run() answers with the next queued
// outcome, else with the run handler, else with a clean exit (started, exit code 0);
// startDetached() answers with the detached handler, else true. Thread-safe.
class FakeProcessLauncher final : public ProcessLauncher
{
public:
    // Queues the answer of one later run().
    void queueOutcome(const ProcessOutcome& outcome);
    // Answers run() calls left unscripted; it may also act as the program would (write files).
    void setRunHandler(std::function<ProcessOutcome(const LaunchCall&)> handler);
    // Answers startDetached() calls.
    void setDetachedHandler(std::function<bool(const LaunchCall&)> handler);
    // Every call so far, oldest first.
    [[nodiscard]] QList<LaunchCall> calls() const;

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override;
    ProcessOutcome run(const QString& program,
                       const QStringList& arguments,
                       const QString& workingFolder,
                       std::chrono::milliseconds deadline) override;

private:
    mutable QMutex m_mutex;
    QList<LaunchCall> m_calls;
    QList<ProcessOutcome> m_queued;
    std::function<ProcessOutcome(const LaunchCall&)> m_runHandler;
    std::function<bool(const LaunchCall&)> m_detachedHandler;
};

}  // namespace vlt::platform
