#pragma once

#include <QString>

#include "vlt/client/scan/FilterLink.h"

namespace vlt {
class TraceLog;
}

namespace vlt::client {

// Why a helper run left no complete text ("not text", "extraction timed out", ...); empty when
// the text is complete.
[[nodiscard]] QString filterShortfall(const FilterRun& run);

// The file a filter reads: the temporary copy when there is one, else the file itself.
[[nodiscard]] QString filterInput(const QString& file, const QString& tempCopy);

// Runs one helper task; when the helper cannot be started, traces that and the task's parameter
// text on `channel`.
[[nodiscard]] FilterRun runFilterTask(FilterLink& filter,
                                      FilterServer* server,
                                      TraceLog& trace,
                                      int channel,
                                      FilterTask task,
                                      const QString& input,
                                      const QString& output);

// One filter step of a file: the helper's last run and whether its text exists (result 1).
struct FilterStep
{
    FilterRun run;
    bool written = false;
    QString shortfall;  // empty when the text is complete
};

// Turns a document into text at `output` through the helper, with its trace lines on `channel`.
// The input is `tempCopy` when it is given and exists, else `file`.
[[nodiscard]] FilterStep runDocumentFilter(FilterLink& filter,
                                           FilterServer* server,
                                           TraceLog& trace,
                                           int channel,
                                           const QString& file,
                                           const QString& output,
                                           const QString& tempCopy = {});

}  // namespace vlt::client
