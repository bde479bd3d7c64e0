#include "HelperFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::filterlink {

bool openInput(QFile& in, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }

    struct stat info
    {};

    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::string partialName(const std::string& output)
{
    return output + ".part";
}

bool createPartial(QFile& out, const std::string& output)
{
    const int fd = ::open(partialName(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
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
