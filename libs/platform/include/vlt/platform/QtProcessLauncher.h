#pragma once

#include <vlt/platform/ProcessLauncher.h>

namespace vlt::platform {

// Starts real programs with QProcess. A program run to its end gets a process group of its own
// (a new session), so that at its deadline the whole group is killed with SIGKILL. Its standard
// input and output are the null device; its error output is the caller's. Thread-safe.
class QtProcessLauncher final : public ProcessLauncher
{
public:
    // True when the program was started; it outlives this process.
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override;
    // Waits for the end or the deadline (a deadline of zero or less kills at once). A program
    // that crashed reports exit code -1.
    ProcessOutcome run(const QString& program,
                       const QStringList& arguments,
                       const QString& workingFolder,
                       std::chrono::milliseconds deadline) override;
};

}  // namespace vlt::platform
