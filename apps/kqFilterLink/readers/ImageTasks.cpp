#include "ImageTasks.h"

#include <string>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <vlt/extract/FormatCodes.h>
#include <vlt/extract/FormatProbe.h>

#include "HelperFiles.h"
#include "TaskOutput.h"
#include "TiffPageCounter.h"
#include "media/ImageText.h"

namespace vlt::filterlink {

using namespace vlt::extract;

namespace {

// Reads the image's text into `output` (through its partial file); `pages` gets its page count.
int readImage(const FilterCommand& command, const std::string& output, qint64 maxOutputBytes, int* pages)
{
    QFile in;
    if (!openInput(in, command.input)) {
        return kExitInputFailed;
    }
    const bool tiff = probeContent(in.peek(kProbeHeadBytes)) == code::kTiff;
    QFile out;
    if (!createPartial(out, output)) {
        return kExitOutputFailed;
    }
    TextLimits limits;
    limits.maxOutputBytes = maxOutputBytes;
    const auto report = media::extractImageText(in, out, limits);
    if (report && tiff && pages != nullptr) {
        *pages = report->pages;
    }
    if (!report) {
        return finishText(tl::unexpected(report.error()), out, output);
    }
    return finishText(report->outcome, out, output);
}

bool modifiedAt(const std::string& path, timespec* when)
{
    struct stat info
    {};

    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    *when = info.st_mtim;
    return true;
}

bool notOlder(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

}  // namespace

std::string pass1Name(const std::string& output, bool capped)
{
    return output + (capped ? ".pass1-capped" : ".pass1");
}

int imagePass1(const FilterCommand& command, qint64 maxOutputBytes)
{
    // Why: the caller removes the output before every task, pass 2 included, so pass 1's text
    // waits under a name of its own; an earlier run's must never be taken for this one's.
    const std::string complete = pass1Name(command.output, false);
    const std::string capped = pass1Name(command.output, true);
    ::unlink(complete.c_str());
    ::unlink(capped.c_str());
    int pages = 0;
    const int code = readImage(command, complete, maxOutputBytes, &pages);
    if (code == kExitLimitReached && ::rename(complete.c_str(), capped.c_str()) != 0) {
        ::unlink(complete.c_str());
        return kExitOutputFailed;
    }
    if (pages > 0) {
        writeTiffPageCount(pages);
    }
    return code;
}

int imagePass2(const FilterCommand& command, qint64 maxOutputBytes)
{
    timespec input{};
    if (!modifiedAt(command.input, &input)) {
        return kExitInputFailed;
    }
    for (const bool capped : {false, true}) {
        const std::string kept = pass1Name(command.output, capped);
        timespec written{};
        if (modifiedAt(kept, &written) && notOlder(written, input)
            && ::rename(kept.c_str(), command.output.c_str()) == 0) {
            return capped ? kExitLimitReached : kExitDone;
        }
        // Why: a pass 1 stopped at its deadline leaves its partial file behind.
        ::unlink(kept.c_str());
        ::unlink(partialName(kept).c_str());
    }
    return readImage(command, command.output, maxOutputBytes, nullptr);
}

}  // namespace vlt::filterlink
