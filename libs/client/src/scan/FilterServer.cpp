#include "vlt/client/scan/FilterServer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vlt::client {
namespace {

using Clock = std::chrono::steady_clock;

// The helper's answer is a decimal exit code and a line feed; anything longer is garbage.
constexpr std::size_t kMaxReplyBytes = 32;

// How long an idle helper gets to end by itself after its input is closed.
constexpr auto kGraceAtClose = std::chrono::milliseconds(500);

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent =
            ::send(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        done += sent;
    }
    return true;
}

void waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

FilterServer::FilterServer(QString program, QString workingFolder)
    : m_program(std::move(program))
    , m_workingFolder(std::move(workingFolder))
{}

FilterServer::~FilterServer()
{
    if (m_pid < 0) {
        return;
    }
    // Why: end of input ends an idle helper cleanly; a helper that does not go is killed.
    ::shutdown(m_socket, SHUT_WR);
    const auto until = Clock::now() + kGraceAtClose;
    while (Clock::now() < until) {
        if (reapIfEnded()) {
            return;
        }
        pollfd wait{m_socket, POLLIN, 0};
        (void)::poll(&wait, 1, 10);
    }
    stop();
}

QByteArray FilterServer::requestLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        return {};
    }
    QByteArray line;
    for (const QString& field : arguments) {
        const QByteArray bytes = QFile::encodeName(field);
        if (bytes.contains('\t') || bytes.contains('\n') || bytes.contains('\r') || bytes.contains('\0')) {
            return {};
        }
        if (!line.isEmpty()) {
            line += '\t';
        }
        line += bytes;
    }
    return line + '\n';
}

bool FilterServer::start()
{
    std::array<int, 2> ends{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        return false;
    }
    const QByteArray program = QFile::encodeName(m_program);
    const QByteArray folder = QFile::encodeName(m_workingFolder);
    const std::string serveFlag = "--serve";
    std::vector<char*> argv{const_cast<char*>(program.constData()), const_cast<char*>(serveFlag.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // The helper's end becomes its stdin and stdout; every other descriptor of ours is
    // close-on-exec, stderr stays shared.
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (!folder.isEmpty()) {
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Why: its own process group, so that a kill at the deadline takes anything it started too.
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return false;
    }
    {
        const std::lock_guard lock(m_pidMutex);
        m_pid = pid;
        if (m_interrupted) {
            ::kill(-pid, SIGKILL);  // interrupted while it started: the request ends as interrupted
        }
    }
    m_socket = ends[0];
    ++m_starts;
    return true;
}

bool FilterServer::reapIfEnded()
{
    if (m_pid < 0) {
        return true;
    }
    // Why: look without reaping, so that its process group cannot be reused before it is killed.
    siginfo_t info{};
    int looked = 0;
    while ((looked = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT)) < 0
           && errno == EINTR) {
    }
    if (looked == 0 && info.si_pid == 0) {
        return false;
    }
    {
        // Why: anything it started must not outlive it.
        const std::lock_guard lock(m_pidMutex);
        ::kill(-m_pid, SIGKILL);
        waitFor(m_pid);
        m_pid = -1;
    }
    closeFd(m_socket);
    return true;
}

void FilterServer::stop()
{
    if (m_pid >= 0) {
        const std::lock_guard lock(m_pidMutex);
        ::kill(-m_pid, SIGKILL);
        waitFor(m_pid);
        m_pid = -1;
    }
    closeFd(m_socket);
}

void FilterServer::interrupt()
{
    m_interrupted = true;
    const std::lock_guard lock(m_pidMutex);
    if (m_pid >= 0) {
        ::kill(-m_pid, SIGKILL);
    }
}

platform::ProcessOutcome FilterServer::run(const QStringList& arguments, std::chrono::milliseconds deadline)
{
    platform::ProcessOutcome outcome;
    if (m_interrupted) {
        outcome.started = true;
        outcome.timedOut = true;
        return outcome;
    }
    const QByteArray request = requestLine(arguments);
    if (request.isEmpty()) {
        return outcome;
    }
    // A helper that died between requests is replaced before the request is sent, and one that
    // turns out to be gone while sending gets one more try on a fresh helper.
    (void)reapIfEnded();
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (m_interrupted) {
            outcome.started = true;
            outcome.timedOut = true;
            return outcome;
        }
        if (m_pid < 0 && !start()) {
            return outcome;
        }
        sent = sendAll(m_socket, request);
        if (!sent) {
            stop();
        }
    }
    if (!sent) {
        return outcome;
    }
    outcome.started = true;

    const auto until = Clock::now() + deadline;
    std::string reply;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            stop();
            outcome.timedOut = true;
            return outcome;
        }
        pollfd wait{m_socket, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR) {
            stop();
            return outcome;
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[kMaxReplyBytes];
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // End of the helper's output without an answer: it crashed, or was interrupted.
            stop();
            outcome.timedOut = m_interrupted;
            return outcome;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
        const std::size_t end = reply.find('\n');
        if (end == std::string::npos) {
            if (reply.size() > kMaxReplyBytes) {
                stop();
                return outcome;
            }
            continue;
        }
        bool ok = false;
        const int code = QByteArray::fromStdString(reply.substr(0, end)).trimmed().toInt(&ok);
        if (!ok || end + 1 != reply.size() || code < 0) {
            // Not an answer the helper gives: it is in no state to serve further requests.
            stop();
            return outcome;
        }
        outcome.exitCode = code;
        return outcome;
    }
}

}  // namespace vlt::client
