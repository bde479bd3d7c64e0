/*
 * Records launches instead of starting processes and answers with prepared results. run() uses a
 * queued outcome first, then the run handler, then a fixed default; startDetached() asks its own
 * handler or reports success. One mutex guards the call list, the queue and both handlers, and it
 * is released before a handler is called.
 */
#include <QMutexLocker>

#include <vlt/platform/FakeProcessLauncher.h>

namespace vlt::platform {

void FakeProcessLauncher::queueOutcome(const ProcessOutcome& outcome)
{
    const QMutexLocker locker(&m_mutex);
    m_queued.append(outcome);
}

void FakeProcessLauncher::setRunHandler(std::function<ProcessOutcome(const LaunchCall&)> handler)
{
    const QMutexLocker locker(&m_mutex);
    m_runHandler = std::move(handler);
}

void FakeProcessLauncher::setDetachedHandler(std::function<bool(const LaunchCall&)> handler)
{
    const QMutexLocker locker(&m_mutex);
    m_detachedHandler = std::move(handler);
}

QList<LaunchCall> FakeProcessLauncher::calls() const
{
    const QMutexLocker locker(&m_mutex);
    return m_calls;
}

bool FakeProcessLauncher::startDetached(const QString& program,
                                        const QStringList& arguments,
                                        const QString& workingFolder)
{
    const LaunchCall call{true, program, arguments, workingFolder, {}};
    std::function<bool(const LaunchCall&)> handler;
    {
        const QMutexLocker locker(&m_mutex);
        // Recorded before the handler is called, so a handler that looks at calls() finds its own
        // launch there.
        m_calls.append(call);
        handler = m_detachedHandler;
    }
    // Outside the lock: the handler may launch again.
    return handler ? handler(call) : true;
}

ProcessOutcome FakeProcessLauncher::run(const QString& program,
                                        const QStringList& arguments,
                                        const QString& workingFolder,
                                        std::chrono::milliseconds deadline)
{
    const LaunchCall call{false, program, arguments, workingFolder, deadline};
    std::function<ProcessOutcome(const LaunchCall&)> handler;
    {
        const QMutexLocker locker(&m_mutex);
        m_calls.append(call);
        // Each queued outcome serves one call, in the order queued: with two queued, the third
        // run() is the first to reach the handler.
        if (!m_queued.isEmpty()) {
            return m_queued.takeFirst();
        }
        handler = m_runHandler;
    }
    if (handler) {
        return handler(call);
    }
    return ProcessOutcome{true, false, 0};
}

}  // namespace vlt::platform
