/*
 * Writes a whole byte view to a descriptor, resuming after short or interrupted writes.
 */
#include "vlt/core/WriteAll.h"

#include <cerrno>

#include <unistd.h>

namespace vlt {

bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

}  // namespace vlt
