/*
 * Decides whether a run may need OCR and whether it already runs under a one-thread OpenMP limit,
 * and can replace the process with a copy that does.
 */
#include "OpenMpLimit.h"

#include <cstdlib>
#include <cstring>

#include <QFile>

#include <unistd.h>
#include <vlt/extract/FormatCodes.h>
#include <vlt/extract/FormatProbe.h>

#include "HelperFiles.h"

namespace vlt::filterlink {

bool openMpLimited()
{
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    return limit != nullptr && std::strcmp(limit, "1") == 0;
}

bool mayNeedOcr(const extract::FilterCommand& command)
{
    switch (command.task) {
    case extract::FilterTask::ImagePass1:
    case extract::FilterTask::ImagePass2:
        return true;
    case extract::FilterTask::FormatProbe:
        return false;
    case extract::FilterTask::DocumentText:
        break;
    }
    QFile in;
    // A document is judged by its leading bytes, not its name; input that cannot be opened counts
    // as no OCR.
    return openInput(in, command.input)
           && extract::probeContent(in.peek(extract::kProbeHeadBytes)) == extract::code::kPdf;
}

void restartWithOneOpenMpThread(char* argv[])
{
    // The new image inherits the variable, so openMpLimited() is true there.
    if (::setenv("OMP_THREAD_LIMIT", "1", 1) == 0) {
        ::execv("/proc/self/exe", argv);
    }
}

}  // namespace vlt::filterlink
