/*
 * Wraps the POSIX calls that open a task's input, create its output and write to it. The
 * descriptors returned belong to the caller, who must close them; renaming the partial file is
 * also left to the caller.
 */
#include "vlt/extract/HelperFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::extract {

std::string partialName(const std::string& output)
{
    return output + ".part";
}

int openRegularInput(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }

    struct stat info
    {};

    // The check is made on the open descriptor, not the path, so it describes the very file that
    // is returned.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int createPartialOutput(const std::string& output)
{
    // A leftover partial file is emptied and reused, but a symbolic link at that name makes the
    // open fail.
    return ::open(partialName(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool writeAllTo(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Treating 0 as an error keeps the loop from spinning without progress.
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace vlt::extract
