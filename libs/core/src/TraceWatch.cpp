#include "TraceWatch.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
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
{
    if (m_fd < 0) {
        return;
    }
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) {
        return;
    }
    m_waiting.store(true, std::memory_order_release);
    try {
        m_waiter = std::thread([this] { waitForEvents(); });
    } catch (const std::system_error&) {
        m_waiting.store(false, std::memory_order_release);  // changes() reads the events itself
    }
}

TraceWatch::~TraceWatch()
{
    if (m_waiter.joinable()) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(m_wake, &one, sizeof one));
        m_waiter.join();
    }
    if (m_wake >= 0) {
        ::close(m_wake);
    }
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
    // Why: a line racing with an event that has not been counted yet (the waiting thread wakes a
    // moment after the change) may still use its old file; the line after it sees the count grown.
    if (!m_waiting.load(std::memory_order_acquire) && drain()) {
        return m_changes.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    return m_changes.load(std::memory_order_acquire);
}

bool TraceWatch::drain()
{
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
        return any;  // EAGAIN: nothing pending
    }
}

void TraceWatch::waitForEvents()
{
    std::array<pollfd, 2> waits{pollfd{m_fd, POLLIN, 0}, pollfd{m_wake, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(waits.data(), waits.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (waits[1].revents != 0) {
            break;
        }
        if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0) {
            break;
        }
        if (drain()) {
            m_changes.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    // Should the wait itself fail, changes() reads the events from now on.
    m_waiting.store(false, std::memory_order_release);
}

}  // namespace vlt::detail
