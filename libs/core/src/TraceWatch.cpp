#include "TraceWatch.h"

#include <array>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace vlt::detail {

namespace {

// A file is gone from its path when it is deleted (its link count changes: IN_ATTRIB, as an open
// file is freed only at its last close), moved, or replaced by a rename (the old file's link count
// changes). A folder above it matters only when it is moved or removed.
constexpr std::uint32_t kFileEvents = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t kFolderEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

TraceWatch::TraceWatch()
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{}

TraceWatch::~TraceWatch()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::vector<int> TraceWatch::watch(const QByteArray& path)
{
    std::vector<int> taken;
    if (m_fd < 0 || !path.startsWith('/')) {
        return taken;
    }
    const std::lock_guard lock(m_mutex);
    QByteArray target = path;
    bool file = true;
    while (true) {
        const int wd = ::inotify_add_watch(m_fd, target.constData(), file ? kFileEvents : kFolderEvents);
        if (wd < 0) {
            releaseLocked(taken);
            return {};
        }
        ++m_uses[wd];
        taken.push_back(wd);
        const qsizetype slash = target.lastIndexOf('/');
        if (slash <= 0) {
            break;
        }
        target.truncate(slash);
        file = false;
    }
    return taken;
}

void TraceWatch::release(const std::vector<int>& watches)
{
    const std::lock_guard lock(m_mutex);
    releaseLocked(watches);
}

void TraceWatch::releaseLocked(const std::vector<int>& watches)
{
    for (const int wd : watches) {
        const auto use = m_uses.find(wd);
        if (use != m_uses.end() && --use->second == 0) {
            m_uses.erase(use);
            ::inotify_rm_watch(m_fd, wd);  // fails harmlessly when the kernel already dropped it
        }
    }
}

std::uint64_t TraceWatch::changes()
{
    if (m_fd < 0) {
        return 0;
    }
    alignas(inotify_event) std::array<char, 4096> events{};
    bool any = false;
    while (true) {
        const ssize_t got = ::read(m_fd, events.data(), events.size());
        if (got > 0) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;  // EAGAIN: nothing pending
    }
    // Why: a line racing with another thread that has just drained an event may still use its
    // old file once; its next line sees the count grown.
    if (any) {
        return m_changes.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    return m_changes.load(std::memory_order_acquire);
}

}  // namespace vlt::detail
