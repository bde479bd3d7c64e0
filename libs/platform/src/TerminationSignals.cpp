/*
 * Turns termination signals into an ordinary callback on the Qt event loop. The handler writes a
 * byte to a pipe, the notifier sees the read end become readable, and drain() runs the callback
 * outside signal context. The pipe is global to the process, so only one such object may exist at
 * a time.
 */
#include "vlt/platform/TerminationSignals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace vlt::platform {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end is all the handler touches: a write is async-signal-safe.
int g_pipe[2] = {-1, -1};

void onSignal(int /*signal*/)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignalCall, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignalCall))
{
    // Non-blocking ends keep the handler from hanging on a full pipe and let the loop in drain()
    // stop once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        // No handler is installed without a pipe, so the signals keep their previous effect.
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    // Handlers go first, then the notifier, then the descriptors, so neither is left using a
    // closed pipe.
    for (const int signal : kSignals) {
        (void)::signal(signal, SIG_DFL);
    }
    delete m_notifier;
    for (int& end : g_pipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

void TerminationSignals::drain()
{
    char buffer[16];
    // Emptying the pipe merges signals that arrived close together into one callback.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    if (m_onSignal) {
        m_onSignal();
    }
}

}  // namespace vlt::platform
