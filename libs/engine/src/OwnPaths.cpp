/*
 * Records the device and inode numbers of the program's own paths in a set, so a lookup compares
 * file identity rather than path text.
 */
#include "OwnPaths.h"

#include <QFile>

#include <sys/stat.h>

namespace vlt::engine {

bool OwnPaths::add(const QString& path)
{
    if (path.trimmed().isEmpty()) {
        return false;
    }

    struct stat info
    {};

    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    // The identity is taken now; if the path is later replaced by a new entry, that one is not
    // recognised.
    m_ids.emplace(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
    return true;
}

bool OwnPaths::contains(std::uint64_t device, std::uint64_t inode) const
{
    return m_ids.contains({device, inode});
}

}  // namespace vlt::engine
