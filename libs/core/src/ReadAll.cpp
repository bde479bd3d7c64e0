#include "vlt/core/ReadAll.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt {

namespace {

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

// Grows `bytes` to hold `wanted` bytes without leaving the old copy unwiped in freed memory.
void reserveWiping(QByteArray& bytes, qsizetype wanted)
{
    if (wanted <= bytes.capacity()) {
        return;
    }
    QByteArray larger;
    larger.reserve(wanted);
    larger.append(bytes);
    wipe(bytes);
    bytes = std::move(larger);
}

}  // namespace

std::optional<QByteArray> readAll(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }

    struct stat info
    {};

    // Why: one byte more than the size lets the read that reaches the end of an unchanged file
    // see it as short, and the next read confirms the end without growing the buffer.
    constexpr qsizetype kSmallest = 4096;
    qsizetype capacity = kSmallest;
    if (::fstat(fd, &info) == 0 && info.st_size >= 0) {
        capacity = std::max<qsizetype>(kSmallest, static_cast<qsizetype>(info.st_size) + 1);
    }
    QByteArray bytes;
    bytes.reserve(capacity);
    while (true) {
        if (bytes.size() == bytes.capacity()) {
            reserveWiping(bytes, bytes.capacity() * 2);  // the file grew while being read
        }
        const qsizetype size = bytes.size();
        const qsizetype room = bytes.capacity() - size;
        bytes.resize(bytes.capacity());
        const ssize_t got = ::read(fd, bytes.data() + size, static_cast<size_t>(room));
        bytes.resize(size + std::max<qsizetype>(got, 0));
        if (got > 0) {
            continue;
        }
        if (got == 0) {
            break;
        }
        if (errno != EINTR) {
            wipe(bytes);
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace vlt
