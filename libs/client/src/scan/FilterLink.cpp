/*
 * Runs the external helper program for one task at a time and translates its exit code into a
 * FilterOutcome. run() clears old output, tries the long-lived FilterServer if one is given, falls
 * back to a separate launch, and checks that the promised file exists. probeFormat() builds on
 * run() and reads the format code from the file the helper leaves. The static functions supply the
 * task code, deadline and argument list, so both ways of starting the helper get the same request.
 */
#include "vlt/client/scan/FilterLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vlt/client/scan/FilterServer.h>
#include <vlt/platform/ProcessLauncher.h>

namespace vlt::client {
namespace {

using namespace std::chrono_literals;

// The helper writes beside its output and renames at the end; a killed helper leaves this.
QString partialOutput(const QString& output)
{
    return output + QStringLiteral(".part");
}

FilterOutcome outcomeOfExit(int exitCode)
{
    switch (exitCode) {
    case kFilterExitDone:
        return FilterOutcome::Written;
    case kFilterExitNotText:
        return FilterOutcome::NotText;
    case kFilterExitUnsupported:
        return FilterOutcome::Unsupported;
    case kFilterExitLocked:
        return FilterOutcome::Locked;
    case kFilterExitMalformed:
        return FilterOutcome::Malformed;
    case kFilterExitLimitReached:
    // Running out of memory is reported like a reached limit, but run() tells the two apart by the
    // raw exit code.
    case kFilterExitOutOfMemory:
        return FilterOutcome::LimitReached;
    default:
        return FilterOutcome::Failed;
    }
}

}  // namespace

FilterLink::FilterLink(platform::ProcessLauncher& launcher, QString programFolder)
    : m_launcher(launcher)
    , m_programFolder(std::move(programFolder))
{}

QString FilterLink::program() const
{
    return QDir(m_programFolder).filePath(QStringLiteral("kqFilterLink"));
}

QString FilterLink::taskCode(FilterTask task)
{
    switch (task) {
    case FilterTask::DocumentText:
        return QStringLiteral("STF");
    case FilterTask::ImagePass1:
        return QStringLiteral("GPC");
    case FilterTask::ImagePass2:
        return QStringLiteral("SOF");
    case FilterTask::FormatProbe:
        return QStringLiteral("GFF");
    }
    return {};
}

// The first image pass gets 60 seconds and the other tasks 10.
std::chrono::milliseconds FilterLink::deadline(FilterTask task)
{
    switch (task) {
    case FilterTask::ImagePass1:
        return 60000ms;
    case FilterTask::FormatProbe:
        return 10000ms;
    case FilterTask::DocumentText:
    case FilterTask::ImagePass2:
        // Why: the output file used to be polled 1000 times, 10 ms apart.
        return 1000 * 10ms;
    }
    return 10000ms;
}

QStringList FilterLink::arguments(FilterTask task, const QString& input, const QString& output, int caller)
{
    return {QStringLiteral("korvanta"), taskCode(task), input, output, QString::number(caller)};
}

// One-line form of arguments() for the trace, with the paths quoted for the reader. The helper
// itself is given the separate list, so a change to the order must be made in both.
QString FilterLink::parameterText(FilterTask task, const QString& input, const QString& output, int caller)
{
    return QStringLiteral("korvanta ") + taskCode(task) + QStringLiteral(" \"") + input + QStringLiteral("\" \"")
           + output + QStringLiteral("\" ") + QString::number(caller);
}

// The time stamp comes first in the name: "report.hwp" probed on 5 March at 14:07:09 gives
// "0305140709report.hwp.gff".
QString FilterLink::probeResultPath(const QString& resultLogFolder, const QString& input, const QDateTime& now)
{
    return QDir(resultLogFolder)
        .filePath(now.toString(QStringLiteral("MMddHHmmss")) + QFileInfo(input).fileName() + QStringLiteral(".gff"));
}

// No process starts here; the server starts its helper when the first request is run.
std::unique_ptr<FilterServer> FilterLink::makeServer() const
{
    return std::make_unique<FilterServer>(program(), m_programFolder);
}

FilterRun
FilterLink::run(FilterTask task, const QString& input, const QString& output, int caller, FilterServer* server)
{
    // Both files must go before the start, or output from an earlier run could be taken for the
    // result of this one.
    QFile::remove(output);
    QFile::remove(partialOutput(output));

    // Why: the launcher returns as soon as the helper ends, so the deadline only bounds a helper
    // that hangs; no polling for the output file is needed. A server answers the moment the task
    // ends, the same way.
    const QStringList args = arguments(task, input, output, caller);
    platform::ProcessOutcome process;
    if (server != nullptr) {
        process = server->run(args, deadline(task));
    }
    // Reached without a server, or when the server could not start its helper or deliver the
    // request. A request that timed out or crashed there counts as started and is not run a second
    // time.
    if (!process.started) {
        process = m_launcher.run(program(), args, m_programFolder, deadline(task));
    }

    FilterRun result;
    result.exitCode = process.exitCode;
    if (!process.started) {
        result.outcome = FilterOutcome::NotStarted;
        return result;
    }
    // A started helper with a negative exit code gave no proper answer and counts as crashed,
    // unless the time ran out first. Both cases report -1.
    if (process.timedOut || process.exitCode < 0) {
        result.outcome = process.timedOut ? FilterOutcome::TimedOut : FilterOutcome::Crashed;
        result.exitCode = -1;
        QFile::remove(partialOutput(output));
        return result;
    }
    result.outcome = outcomeOfExit(process.exitCode);
    // Text cut at the limit is still usable, so that exit code may come with output; the one for
    // lack of memory may not, although it shares the outcome.
    const bool producesOutput = result.outcome == FilterOutcome::Written || process.exitCode == kFilterExitLimitReached;
    result.outputWritten = producesOutput && QFileInfo::exists(output);
    // Success without a file is turned into Failed, so callers can take Written to mean that the
    // output was there.
    if (result.outcome == FilterOutcome::Written && !result.outputWritten) {
        result.outcome = FilterOutcome::Failed;
    }
    return result;
}

FormatProbeRun
FilterLink::probeFormat(const QString& input, const QString& resultFile, int caller, FilterServer* server)
{
    FormatProbeRun probe;
    probe.run = run(FilterTask::FormatProbe, input, resultFile, caller, server);
    QFile file(resultFile);
    // The file is tried whatever the outcome was; if it cannot be opened, formatCode stays unset,
    // which probe() takes as failure.
    if (!file.open(QIODevice::ReadOnly)) {
        return probe;
    }
    const QByteArray line = file.readLine(64).trimmed();
    file.close();
    QFile::remove(resultFile);
    bool ok = true;
    // An empty line counts as code 0 without an error, because ok is still true. "12" gives 12,
    // while "x" gives 0 with badNumber set.
    const int value = line.isEmpty() ? 0 : line.toInt(&ok);
    probe.formatCode = ok ? value : 0;
    probe.badNumber = !ok;
    return probe;
}

}  // namespace vlt::client
