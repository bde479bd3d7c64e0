/*
 * Turns a text task's result into an exit code and settles its partial file in the same step, so
 * each path either publishes or discards.
 */
#include "TaskOutput.h"

#include <vlt/extract/FilterCommand.h>
#include <vlt/extract/TextExtractor.h>

#include "HelperFiles.h"

namespace vlt::filterlink {

using namespace vlt::extract;

int finishText(const extract::Result<DocumentOutcome>& result, QFile& out, const std::string& output)
{
    if (!result) {
        discard(out, output);
        // Any error other than a failed read is reported as an output failure.
        return result.error().code == ExtractErrc::ReadFailed ? kExitInputFailed : kExitOutputFailed;
    }
    switch (*result) {
    case DocumentOutcome::Written:
        return publish(out, output) ? kExitDone : kExitOutputFailed;
    case DocumentOutcome::LimitReached:
        // Capped text is kept, but the code tells the caller it is incomplete.
        return publish(out, output) ? kExitLimitReached : kExitOutputFailed;
    case DocumentOutcome::NotText:
        discard(out, output);
        return kExitNotText;
    case DocumentOutcome::Unsupported:
        // Shares the ending below with any value outside the enum.
        break;
    case DocumentOutcome::Locked:
        discard(out, output);
        return kExitLocked;
    case DocumentOutcome::Malformed:
        discard(out, output);
        return kExitMalformed;
    }
    discard(out, output);
    return kExitUnsupported;
}

}  // namespace vlt::filterlink
