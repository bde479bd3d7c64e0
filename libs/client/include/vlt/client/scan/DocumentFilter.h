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
