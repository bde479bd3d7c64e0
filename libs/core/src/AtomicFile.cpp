/*
 * Replaces a file's content through a temporary file beside it, so a reader opening the path gets
 * the old bytes or the new ones, never a mixture. The data is synced before the rename and the
 * folder after it. A failure up to the rename removes the temporary file and leaves the target
 * alone.
 */
#include "vlt/core/AtomicFile.h"

#include <cerrno>
#include <cstdio>

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt {
namespace {

bool writeAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    auto left = static_cast<size_t>(content.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& content, const AtomicWriteObserver& observer)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    QByteArray temp = target + ".XXXXXX";

    // An existing target's permission bits, say 0644, carry over to its replacement; a new file is
    // readable and writable by its owner only.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat existing = {};
    if (::stat(target.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    }

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content);
    if (ok && observer) {
        observer(AtomicWriteStep::TempWritten);
    }
    ok = ok && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (ok && observer) {
        observer(AtomicWriteStep::TempSynced);
    }
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    if (observer) {
        observer(AtomicWriteStep::Renamed);
    }
    // The new content is already in place, so a failed folder sync does not change the result.
    syncFolder(folder);
    return true;
}

}  // namespace vlt
