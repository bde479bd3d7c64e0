// kqFilterLink: runs one extraction task and ends. The command line is
//   kqFilterLink korvanta TASK "input" "output" caller
// and the exit code says how the task ended (vlt::extract::FilterExit).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlt/extract/DocumentText.h>
#include <vlt/extract/FilterCommand.h>
#include <vlt/extract/FormatProbe.h>

#if defined(__SANITIZE_ADDRESS__)
#define VLT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLT_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using namespace vlt::extract;

constexpr rlim_t kAddressSpaceBytes = rlim_t{1} << 30;
constexpr qint64 kMaxOutputBytes = TextLimits{}.maxOutputBytes;
// Room above the text cap for the probe's result file and rounding; the cap itself is enforced
// while writing, this only stops a runaway writer.
constexpr rlim_t kFileSizeBytes = static_cast<rlim_t>(kMaxOutputBytes) + (rlim_t{1} << 20);

// Lowers a resource limit (soft and hard) to `value`; never raises it.
void lowerLimit(int resource, rlim_t value)
{
    rlimit current{};
    if (::getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < value) {
        value = current.rlim_max;
    }
    const rlimit wanted{value, value};
    ::setrlimit(resource, &wanted);
}

void applyLimits()
{
    lowerLimit(RLIMIT_CORE, 0);
    lowerLimit(RLIMIT_FSIZE, kFileSizeBytes);
    // Why: past the file-size limit a write then fails with EFBIG instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
#ifndef VLT_ADDRESS_SANITIZER
    // Why: AddressSanitizer reserves terabytes of address space and cannot start under this limit.
    lowerLimit(RLIMIT_AS, kAddressSpaceBytes);
#endif
}

// Opens a regular file for reading; -1 otherwise. O_NONBLOCK keeps a FIFO from blocking us.
int openInput(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }

    struct stat info
    {};

    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The output is written beside its final name and renamed at the end, so that a reader never
// sees half a file; a helper killed at its deadline leaves only this name behind.
std::string partialName(const std::string& output)
{
    return output + ".part";
}

// Creates the partial output file (owner only: it holds a document's text).
int createPartial(const std::string& output)
{
    return ::open(partialName(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool publish(QFile& out, const std::string& output)
{
    const bool flushed = out.flush();
    out.close();
    return flushed && ::rename(partialName(output).c_str(), output.c_str()) == 0;
}

void discard(QFile& out, const std::string& output)
{
    out.close();
    ::unlink(partialName(output).c_str());
}

int documentText(const FilterCommand& command)
{
    QFile in;
    const int inFd = openInput(command.input);
    if (inFd < 0 || !in.open(inFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return kExitInputFailed;
    }
    QFile out;
    const int outFd = createPartial(command.output);
    if (outFd < 0 || !out.open(outFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        return kExitOutputFailed;
    }
    TextLimits limits;
    limits.maxOutputBytes = kMaxOutputBytes;
    const auto result = extractDocumentText(in, out, limits);
    if (!result) {
        discard(out, command.output);
        return result.error().code == kReadFailed ? kExitInputFailed : kExitOutputFailed;
    }
    switch (*result) {
    case DocumentOutcome::Written:
        return publish(out, command.output) ? kExitDone : kExitOutputFailed;
    case DocumentOutcome::LimitReached:
        return publish(out, command.output) ? kExitLimitReached : kExitOutputFailed;
    case DocumentOutcome::NotText:
        discard(out, command.output);
        return kExitNotText;
    case DocumentOutcome::Unsupported:
        discard(out, command.output);
        return kExitUnsupported;
    }
    discard(out, command.output);
    return kExitUnsupported;
}

int formatProbe(const FilterCommand& command)
{
    QFile in;
    const int inFd = openInput(command.input);
    if (inFd < 0 || !in.open(inFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return kExitInputFailed;
    }
    const QByteArray head = in.read(kProbeHeadBytes);
    const int formatCode = probeFormat(head, QFile::decodeName(QByteArray::fromStdString(command.input)));
    QFile out;
    const int outFd = createPartial(command.output);
    if (outFd < 0 || !out.open(outFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        return kExitOutputFailed;
    }
    const QByteArray line = QByteArray::number(formatCode) + '\n';
    if (out.write(line) != line.size()) {
        discard(out, command.output);
        return kExitOutputFailed;
    }
    return publish(out, command.output) ? kExitDone : kExitOutputFailed;
}

int run(const FilterCommand& command)
{
    switch (command.task) {
    case FilterTask::DocumentText:
        return documentText(command);
    case FilterTask::FormatProbe:
        return formatProbe(command);
    case FilterTask::ImagePass1:
    case FilterTask::ImagePass2:
        break;
    }
    return kExitUnsupported;
}

}  // namespace

int main(int argc, char* argv[])
{
    applyLimits();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto command = parseFilterCommand(args);
    if (!command) {
        std::fputs("usage: kqFilterLink korvanta STF|GPC|SOF|GFF \"input\" \"output\" caller\n", stderr);
        return kExitUsage;
    }
    try {
        return run(*command);
    } catch (const std::bad_alloc&) {
        ::unlink(partialName(command->output).c_str());
        return kExitOutOfMemory;
    }
}
