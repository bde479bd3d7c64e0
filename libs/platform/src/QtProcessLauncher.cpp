#include <algorithm>
#include <climits>
#include <csignal>

#include <QProcess>

#include <unistd.h>
#include <vlt/platform/QtProcessLauncher.h>

namespace vlt::platform {

bool QtProcessLauncher::startDetached(const QString& program,
                                      const QStringList& arguments,
                                      const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

ProcessOutcome QtProcessLauncher::run(const QString& program,
                                      const QStringList& arguments,
                                      const QString& workingFolder,
                                      std::chrono::milliseconds deadline)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child between fork and exec: a new session makes the child the leader of a
    // process group that its own children join.
    process.setChildProcessModifier([] { ::setsid(); });

    ProcessOutcome outcome;
    process.start();
    if (!process.waitForStarted()) {
        return outcome;
    }
    outcome.started = true;
    const auto waitMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(deadline.count(), 0, INT_MAX));
    if (!process.waitForFinished(waitMs)) {
        // The child has not been reaped, so its id still names its group.
        const auto group = static_cast<pid_t>(process.processId());
        if (group > 0) {
            ::kill(-group, SIGKILL);
        }
        process.kill();
        process.waitForFinished(-1);
        outcome.timedOut = true;
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

}  // namespace vlt::platform
