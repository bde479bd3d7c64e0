/*
 * Opens input and output for the Qt-based tasks and settles the output at the end: publish()
 * renames the partial file into place, discard() removes it.
 */
#include "HelperFiles.h"

#include <unistd.h>

namespace vlt::filterlink {

bool openInput(QFile& in, const std::string& path)
{
    const int fd = extract::openRegularInput(path);
    if (fd < 0) {
        return false;
    }
    // Once open, the QFile owns the descriptor; if opening fails it is still ours to close.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool createPartial(QFile& out, const std::string& output)
{
    const int fd = extract::createPartialOutput(output);
    if (fd < 0) {
        return false;
    }
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool publish(QFile& out, const std::string& output)
{
    // Flushed separately because close() returns no result, and a failed write must prevent the
    // rename.
    const bool flushed = out.flush();
    out.close();
    return flushed && ::rename(partialName(output).c_str(), output.c_str()) == 0;
}

void discard(QFile& out, const std::string& output)
{
    out.close();
    ::unlink(partialName(output).c_str());
}

}  // namespace vlt::filterlink
