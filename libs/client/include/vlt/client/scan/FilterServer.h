#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vlt/platform/ProcessLauncher.h>

namespace vlt::client {

// One long-lived extraction helper (`kqFilterLink --serve`) that runs task after task, so that a
// scan does not pay the helper's start-up for every file. Owned and used by one thread only, but
// for interrupt(), which any thread may call.
// The helper is started on the first request, and again after it was killed or crashed.
class FilterServer
{
public:
    // `program` is the helper, started in `workingFolder`; nothing is started yet.
    FilterServer(QString program, QString workingFolder);

    // Ends the helper: closes its input, and kills its process group if it does not end at once.
    ~FilterServer();

    FilterServer(const FilterServer&) = delete;
    FilterServer& operator=(const FilterServer&) = delete;

    // Runs one task given as the helper's argument list and waits for its exit code until
    // `deadline`. `started` is false when the helper cannot be started or the arguments cannot be
    // sent as one request (a tab or line feed in a field); the caller then runs the task alone.
    // At the deadline the helper's process group is killed (`timedOut`); a helper that ends
    // without an answer reads as a crash (exit code -1). Either way the next request starts a
    // fresh helper. A partial output is left to the caller.
    [[nodiscard]] platform::ProcessOutcome run(const QStringList& arguments, std::chrono::milliseconds deadline);

    // Kills the running helper at once (the task in progress ends as timed out) and refuses every
    // later task the same way, for a scan that is being stopped. Safe from any thread.
    void interrupt();

    // The running helper's process id, or -1 when none runs.
    [[nodiscard]] pid_t pid() const { return m_pid; }

    // How many helpers this server has started so far.
    [[nodiscard]] int starts() const { return m_starts; }

    // The request line for `arguments`: the fields joined by tabs, with a line feed; empty when
    // a field holds a tab or a line feed or the list is empty.
    [[nodiscard]] static QByteArray requestLine(const QStringList& arguments);

private:
    bool start();
    // Reaps a helper that has ended by itself; true when it had.
    bool reapIfEnded();
    // Kills the helper's process group, reaps it and forgets it.
    void stop();

    QString m_program;
    QString m_workingFolder;
    // Why: interrupt() may kill the helper from another thread; the owner kills, reaps and forgets
    // it under the same lock, so the process group it kills is never one reused after a reap.
    std::mutex m_pidMutex;
    std::atomic<pid_t> m_pid = -1;
    std::atomic<bool> m_interrupted = false;
    int m_socket = -1;  // our end of the helper's stdin and stdout
    int m_starts = 0;
};

}  // namespace vlt::client
