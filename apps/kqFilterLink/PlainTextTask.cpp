/*
 * Converts a document to text with plain descriptors when its first bytes look like text. The
 * input is opened and probed first, and only a match goes on to create the partial file, stream
 * the converter's output into it and rename it to the final name. Readers of the output name
 * therefore see a finished file or none from this run. The two Fd objects own the descriptors,
 * while the source and sink only borrow them.
 */
#include "PlainTextTask.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <unistd.h>
#include <vlt/extract/FormatCodeValues.h>
#include <vlt/extract/HelperFiles.h>
#include <vlt/extract/MagicTable.h>
#include <vlt/extract/PlainText.h>

namespace vlt::filterlink {
namespace {

using namespace vlt::extract;

// A file descriptor closed when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {}

    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    [[nodiscard]] int get() const { return m_fd; }

    // Closes now; false when the close reports an error (a write that never reached the disk).
    [[nodiscard]] bool close()
    {
        const int fd = m_fd;
        // Given up before the close, so the destructor cannot close the same number a second time.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

class FdSource final : public ByteSource
{
public:
    explicit FdSource(int fd)
        : m_fd(fd)
    {}

    std::int64_t read(char* data, std::size_t size) override
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, data, size);
            // Only an interrupted call is retried; 0 is end of input and any other error goes back
            // as -1.
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

private:
    int m_fd;
};

class FdSink final : public ByteSink
{
public:
    explicit FdSink(int fd)
        : m_fd(fd)
    {}

    bool write(std::string_view bytes) override { return writeAllTo(m_fd, bytes); }

private:
    int m_fd;
};

// True when the content is for the plain-text converter: text marks, or no known signature.
bool isPlainText(int fd)
{
    std::vector<char> head(kProbeHeadBytes);
    ssize_t got = 0;
    do {
        // Reading at offset 0 without moving the file position lets the converter later start at
        // the first byte.
        got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return true;  // the converter reports the read error
    }
    const int formatCode = probeHead(std::string_view(head.data(), static_cast<std::size_t>(got)));
    return formatCode == code::kText || formatCode == code::kUnknown;
}

}  // namespace

std::optional<int> plainTextTask(const FilterCommand& command, std::uint64_t maxOutputBytes)
{
    Fd in(openRegularInput(command.input));
    if (in.get() < 0) {
        return kExitInputFailed;
    }
    if (!isPlainText(in.get())) {
        // Returned before any output exists, so the reader that takes over finds nothing left from
        // here.
        return std::nullopt;
    }
    const std::string partial = partialName(command.output);
    Fd out(createPartialOutput(command.output));
    if (out.get() < 0) {
        return kExitOutputFailed;
    }
    FdSource source(in.get());
    FdSink sink(out.get());
    const PlainTextReport report = convertPlainText(source, sink, maxOutputBytes, std::size_t{64} * 1024);
    int exit = kExitDone;
    switch (report.status) {
    case PlainTextStatus::Written:
        break;
    case PlainTextStatus::LimitReached:
        exit = kExitLimitReached;
        break;
    case PlainTextStatus::NotText:
        exit = kExitNotText;
        break;
    case PlainTextStatus::ReadFailed:
        exit = kExitInputFailed;
        break;
    case PlainTextStatus::WriteFailed:
        exit = kExitOutputFailed;
        break;
    }
    // Text cut at the size limit is still published, with its own exit code to say so.
    const bool publish = exit == kExitDone || exit == kExitLimitReached;
    // The order matters: a write error reported only by the close must stop the rename.
    if (publish && out.close() && ::rename(partial.c_str(), command.output.c_str()) == 0) {
        return exit;
    }
    ::unlink(partial.c_str());
    // With publish set, reaching this point means the close or the rename failed, which replaces
    // the converter's good status.
    return publish ? kExitOutputFailed : exit;
}

}  // namespace vlt::filterlink
