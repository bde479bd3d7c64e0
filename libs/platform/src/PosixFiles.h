#pragma once

#include <QString>

#include <sys/types.h>

namespace vlt::platform::detail {

// Creates each missing folder of `path` with `mode` (existing ones are left alone). True when the
// whole path exists as folders afterwards.
bool makeFolders(const QString& path, mode_t mode);

// An exclusive flock(2) on a lock file, released when the object goes away.
class FileLock
{
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();

    // Opens (creating with mode 0600) and locks `path` without waiting. False when another open
    // file holds the lock or the file cannot be opened.
    bool tryLock(const QString& path);
    // As tryLock(), retrying for up to `waitMs` milliseconds.
    bool lock(const QString& path, int waitMs);

    [[nodiscard]] bool isLocked() const { return m_fd >= 0; }

    // The descriptor while locked, -1 otherwise.
    [[nodiscard]] int descriptor() const { return m_fd; }

    void unlock();

private:
    int m_fd = -1;
};

}  // namespace vlt::platform::detail
