// The readers module of kqFilterLink: every task that needs Qt or a document, archive or image
// library runs here. The program opens it only when a task needs it.

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include <QByteArray>
#include <QFile>

#include <unistd.h>
#include <vlt/extract/DocumentText.h>
#include <vlt/extract/FilterCommand.h>
#include <vlt/extract/FormatProbe.h>

#include "HelperFiles.h"
#include "ImageTasks.h"
#include "TaskOutput.h"

namespace {

using namespace vlt::extract;
using namespace vlt::filterlink;

int documentText(const FilterCommand& command, qint64 maxOutputBytes)
{
    QFile in;
    if (!openInput(in, command.input)) {
        return kExitInputFailed;
    }
    QFile out;
    if (!createPartial(out, command.output)) {
        return kExitOutputFailed;
    }
    TextLimits limits;
    limits.maxOutputBytes = maxOutputBytes;
    return finishText(extractDocumentText(in, out, limits), out, command.output);
}

int formatProbe(const FilterCommand& command)
{
    QFile in;
    if (!openInput(in, command.input)) {
        return kExitInputFailed;
    }
    const int formatCode = probeFile(in, QFile::decodeName(QByteArray::fromStdString(command.input)));
    QFile out;
    if (!createPartial(out, command.output)) {
        return kExitOutputFailed;
    }
    const QByteArray line = QByteArray::number(formatCode) + '\n';
    if (out.write(line) != line.size()) {
        discard(out, command.output);
        return kExitOutputFailed;
    }
    return publish(out, command.output) ? kExitDone : kExitOutputFailed;
}

int run(const FilterCommand& command, qint64 maxOutputBytes)
{
    switch (command.task) {
    case FilterTask::DocumentText:
        return documentText(command, maxOutputBytes);
    case FilterTask::FormatProbe:
        return formatProbe(command);
    case FilterTask::ImagePass1:
        return imagePass1(command, maxOutputBytes);
    case FilterTask::ImagePass2:
        return imagePass2(command, maxOutputBytes);
    }
    return kExitUnsupported;
}

}  // namespace

// No exception leaves the module: the program has a C++ runtime of its own. Running out of memory
// is an exit code like the others; any other exception out of a reader means content it could not
// make sense of.
extern "C" __attribute__((visibility("default"))) int
vlt_filter_run_task(int task, const char* input, const char* output, std::int64_t maxOutputBytes)
{
    FilterCommand command;
    command.task = static_cast<FilterTask>(task);
    command.input = input;
    command.output = output;
    try {
        return run(command, maxOutputBytes);
    } catch (const std::bad_alloc&) {
        ::unlink(partialName(command.output).c_str());
        return kExitOutOfMemory;
    } catch (const std::exception&) {
        ::unlink(partialName(command.output).c_str());
        return kExitMalformed;
    }
}
