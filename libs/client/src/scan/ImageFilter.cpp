/*
 * Runs the image filter helper twice over one input, pass 1 and then pass 2, writing to the same
 * output path and tracing each stage on the caller's channel. The second pass runs whatever became
 * of the first, and it alone fills the returned step. The first pass shows only in the trace and
 * in whether the TIFF counter is reset.
 */
#include "vlt/client/scan/ImageFilter.h"

#include <QFileInfo>

#include <vlt/core/TraceLog.h>

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

// The wait codes a trace reader knows: 0 the helper ended, 258 it was stopped at its deadline.
constexpr int kWaitEnded = 0;
constexpr int kWaitTimeout = 258;

}  // namespace

FilterStep runImageFilter(FilterLink& filter,
                          FilterServer* server,
                          TraceLog& trace,
                          int channel,
                          const std::function<bool()>& resetTiffCounter,
                          const QString& file,
                          const QString& output,
                          const QString& tempCopy)
{
    const auto t = [&](const QString& label, const QString& value = {}) {
        trace.trace(channel, label, value);
    };
    t(u"  ImgFiltering Begin"_s);
    const QString input = filterInput(file, tempCopy);
    t(u"  Filtering file is"_s, input);

    t(u"  ShellExecuteEx Begin"_s);
    const FilterRun pass1 = runFilterTask(filter, server, trace, channel, FilterTask::ImagePass1, input, output);
    const bool pass1Started = pass1.outcome != FilterOutcome::NotStarted;
    t(u"  ShellExecuteEx End"_s);
    if (pass1Started) {
        t(u"  WaitForSingleObject Begin"_s);
        // The code is derived from the outcome, not from a system wait: TimedOut gives 258, and
        // every other outcome of a started helper gives 0.
        const int wait = pass1.outcome == FilterOutcome::TimedOut ? kWaitTimeout : kWaitEnded;
        t(u"  WaitForSingleObject End/Result"_s, QString::number(wait));
        if (wait == kWaitTimeout) {
            t(u"*** WFSO WAIT_TIMEOUT"_s);
        }
        t(u"  CloseHandle"_s, QString::number(wait));
        // An empty callback is tested first because calling an empty std::function throws; it is
        // traced like a failed reset, and pass 2 still follows.
        if (!resetTiffCounter || !resetTiffCounter()) {
            t(u"  Tiff Reg count write error"_s);
        }
    }

    t(u"  ShellExecuteEx Begin"_s);
    FilterStep step;
    step.run = runFilterTask(filter, server, trace, channel, FilterTask::ImagePass2, input, output);
    const bool pass2Started = step.run.outcome != FilterOutcome::NotStarted;
    t(u"  ShellExecuteEx End"_s);
    // Both must hold: the run reports its output written, and the file exists now.
    step.written = step.run.outputWritten && QFileInfo::exists(output);
    if (pass2Started && !step.written) {
        t(u"  ImgFiltering ResultFile not found."_s);
    }
    step.shortfall = filterShortfall(step.run);
    t(u"  ImgFiltering End"_s);
    return step;
}

}  // namespace vlt::client
