/*
 * Extracts the text of one document through the external helper and reports how that went.
 * runDocumentFilter() picks the input file, runs the task, confirms that the output is on disk and
 * turns the outcome into a short phrase for a result that is missing or incomplete. The stages are
 * traced on the caller's channel.
 */
#include "vlt/client/scan/DocumentFilter.h"

#include <QFileInfo>

#include <vlt/core/TraceLog.h>

namespace vlt::client {

using namespace Qt::StringLiterals;

// An empty string means that nothing fell short. The switch has no default, so a compiler can warn
// when a new outcome is not handled; Failed leaves the switch for the general phrase at the end.
QString filterShortfall(const FilterRun& run)
{
    switch (run.outcome) {
    case FilterOutcome::Written:
        return {};
    case FilterOutcome::NotText:
        return u"not text"_s;
    case FilterOutcome::Unsupported:
        return u"format not supported"_s;
    case FilterOutcome::LimitReached:
        return u"text cut at the size limit"_s;
    case FilterOutcome::Locked:
        return u"password-protected or encrypted"_s;
    case FilterOutcome::Malformed:
        return u"damaged content"_s;
    case FilterOutcome::TimedOut:
        return u"extraction timed out"_s;
    case FilterOutcome::Crashed:
        return u"extraction crashed"_s;
    case FilterOutcome::NotStarted:
        return u"extraction not started"_s;
    case FilterOutcome::Failed:
        break;
    }
    return u"extraction failed"_s;
}

// The temporary copy is used only while it exists on disk; an empty path or a vanished copy falls
// back to the original file.
QString filterInput(const QString& file, const QString& tempCopy)
{
    return !tempCopy.isEmpty() && QFileInfo::exists(tempCopy) ? tempCopy : file;
}

FilterRun runFilterTask(FilterLink& filter,
                        FilterServer* server,
                        TraceLog& trace,
                        int channel,
                        FilterTask task,
                        const QString& input,
                        const QString& output)
{
    FilterRun run = filter.run(task, input, output, channel, server);
    if (run.outcome == FilterOutcome::NotStarted) {
        trace.trace(channel, u"  Execute Fail"_s, u"the helper could not be started"_s);
        trace.trace(channel, u"  Execute Parameter"_s, FilterLink::parameterText(task, input, output, channel));
    }
    return run;
}

FilterStep runDocumentFilter(FilterLink& filter,
                             FilterServer* server,
                             TraceLog& trace,
                             int channel,
                             const QString& file,
                             const QString& output,
                             const QString& tempCopy)
{
    const auto t = [&](const QString& label, const QString& value = {}) {
        trace.trace(channel, label, value);
    };
    t(u"  DocFiltering Begin"_s);
    const QString input = filterInput(file, tempCopy);
    t(u"  Filtering file is"_s, input);
    t(u"  ShellExecuteEx Begin"_s);
    FilterStep step;
    step.run = runFilterTask(filter, server, trace, channel, FilterTask::DocumentText, input, output);
    const bool started = step.run.outcome != FilterOutcome::NotStarted;
    t(u"  CreateProcess End/Result"_s, QString::number(started ? 1 : 0));
    // The file is looked up again because it may have gone since run() saw it. Written text and a
    // shortfall can occur together: a run that hit the size limit may still leave usable output.
    step.written = step.run.outputWritten && QFileInfo::exists(output);
    if (started && !step.written) {
        t(u"Doc ResultFile not found."_s);
    }
    step.shortfall = filterShortfall(step.run);
    t(u"  DocFiltering End"_s);
    return step;
}

}  // namespace vlt::client
