#pragma once

#include <chrono>

#include <QString>
#include <QStringList>

namespace vlt::platform {

// Outcome of a program run to its end.
struct ProcessOutcome
{
    bool started = false;
    bool timedOut = false;  // killed, with its children, at the deadline
    int exitCode = -1;
};

// Starts programs with argument lists, never through a shell.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Starts `program` and returns at once.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
    // Runs `program` to its end; at `deadline` it and every process it started are killed.
    virtual ProcessOutcome run(const QString& program,
                               const QStringList& arguments,
                               const QString& workingFolder,
                               std::chrono::milliseconds deadline) = 0;
};

}  // namespace vlt::platform
