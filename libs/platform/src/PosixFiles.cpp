/*
 * Creates folder chains and provides an exclusive lock between processes, based on flock(). The
 * open descriptor is the lock: closing it releases the lock, and -1 means none is held.
 */
#include "PosixFiles.h"

#include <cerrno>
#include <utility>

#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::platform::detail {

bool makeFolders(const QString& path, mode_t mode)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    qsizetype pos = 0;
    while (pos >= 0) {
        // For "/a/b" the rounds create "/a" and then "/a/b", where no further "/" is found and the
        // loop ends.
        pos = clean.indexOf(u'/', pos + 1);
        const QString part = pos < 0 ? clean : clean.left(pos);
        if (part.isEmpty()) {
            continue;
        }
        const QByteArray native = QFile::encodeName(part);
        if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }

    struct stat info
    {};

    // EEXIST also covers plain files, so the end result is checked. stat() follows links, so a
    // link to a folder is accepted.
    return ::stat(QFile::encodeName(clean).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // Without this the old descriptor would leak and its lock stay held.
        unlock();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::tryLock(const QString& path)
{
    unlock();
    // O_CLOEXEC keeps programs started later from inheriting the descriptor and with it the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FileLock::lock(const QString& path, int waitMs)
{
    constexpr int kStepMs = 10;
    // Tries at least once, even with waitMs 0; with 25 it tries at about 0, 10, 20 and 30 ms.
    for (int waited = 0;; waited += kStepMs) {
        if (tryLock(path)) {
            return true;
        }
        if (waited >= waitMs) {
            return false;
        }
        QThread::msleep(kStepMs);
    }
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        // Closing the descriptor drops the flock.
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace vlt::platform::detail
