/*
 * Lets programs of one user find each other, exchange messages and hold named mutexes through
 * files in a private runtime folder: a window is a listening local socket, a mutex a locked file,
 * a title a text file. A sender connects, writes one frame and disconnects. The receiver
 * identifies the peer on accepting, gathers bytes until the disconnect, then decodes them and
 * queues the handler, so its thread must run an event loop.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlt/platform/LocalInstanceBus.h>
#include <vlt/platform/MessageFrame.h>
#include <vlt/platform/Runtime.h>

#include "PosixFiles.h"

namespace vlt::platform {

using namespace Qt::StringLiterals;

namespace {

// registerWindow() can spend this time probing an old socket while it holds the registration lock,
// so keep it well below kRegistrationLockWaitMs.
constexpr int kConnectTimeoutMs = 200;
constexpr int kWriteTimeoutMs = 1000;
// A sender writes its frame right after connecting; a connection idle this long is dropped.
constexpr int kIdleConnectionMs = 2000;
constexpr int kRegistrationLockWaitMs = 2000;

// A file name stem for `name`: letters, digits, "_" and "-" as they are, every other byte of the
// UTF-8 form as "%XX", so no name can reach outside the folder.
QString fileStem(const QString& name)
{
    QString stem;
    for (const char byte : name.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            stem += QLatin1Char(byte);
        } else {
            // "A.b" becomes "A%2Eb". "%" itself is escaped too, as "%25", so a name that already
            // contains "%2E" does not collide with it.
            stem += u'%' + QString::number(c, 16).toUpper().rightJustified(2, u'0');
        }
    }
    return stem;
}

// Tells a live window from a socket file left by a dead process, which refuses the connection. The
// probe sends nothing, and the receiver drops it because an empty frame does not decode.
bool answers(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(kConnectTimeoutMs);
    probe.abort();
    return connected;
}

// lstat() judges a symbolic link itself and not its target, so a link to a socket does not count.
bool isSocketFile(const QString& path)
{
    struct stat info
    {};

    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool pathExists(const QString& path)
{
    struct stat info
    {};

    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Who is on the other end of an incoming connection.
enum class Peer
{
    Foreign,     // another user, or credentials that cannot be read
    SameUser,    // this user, some other program
    OwnProgram,  // this user, an executable of the program folder
};

// The folder of the executable behind /proc/<pid>/exe; empty when it cannot be read.
QString executableFolder(const QString& procExe)
{
    const QString target = QFileInfo(procExe).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).absolutePath();
}

// The kernel supplies these credentials, so they do not depend on anything the sender writes. The
// folders must match exactly; a program in a subfolder is only SameUser. If the executable link
// cannot be read, the folder is empty and the result is SameUser as well.
Peer peerOf(qintptr descriptor, const QString& programFolder)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (descriptor < 0
        || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials) || credentials.uid != ::getuid()) {
        return Peer::Foreign;
    }
    const QString folder = executableFolder(u"/proc/"_s + QString::number(credentials.pid) + u"/exe"_s);
    return !programFolder.isEmpty() && folder == programFolder ? Peer::OwnProgram : Peer::SameUser;
}

// What one incoming connection has sent so far.
struct Incoming
{
    QByteArray bytes;
    bool oversized = false;

    void take(QLocalSocket* socket)
    {
        if (oversized) {
            // Keeps emptying the socket so that discarded data does not pile up in its buffer.
            socket->readAll();
            return;
        }
        // Reads at most one byte beyond a frame, enough to notice excess without storing it: with
        // 10 bytes held, it asks for kMessageFrameSize - 9 more.
        bytes += socket->read(kMessageFrameSize + 1 - bytes.size());
        if (bytes.size() > kMessageFrameSize || socket->bytesAvailable() > 0) {
            oversized = true;
            socket->readAll();
        }
    }
};

}  // namespace

LocalInstanceBus::LocalInstanceBus(QObject* parent)
    : LocalInstanceBus(runtimeFolderPath(), parent)
{}

// The listed message numbers are accepted only from an OwnProgram peer. The program folder starts
// as that of the running executable.
LocalInstanceBus::LocalInstanceBus(QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
    , m_ownProgramMessages{1036, 1037, 1055, 1075, 1095, 10126, 10129, 10924}
    , m_programFolder(executableFolder(u"/proc/self/exe"_s))
{}

// The mutexes need no step here: their locks are dropped when m_mutexes is destroyed, while the
// lock files stay on disk.
LocalInstanceBus::~LocalInstanceBus()
{
    for (const QString& titleFile : std::as_const(m_titleFiles)) {
        QFile::remove(titleFile);
    }
    for (QLocalServer* server : std::as_const(m_windows)) {
        // Closing removes the socket file.
        server->close();
    }
}

// Checked on every operation because the folder can change while the program runs. A missing
// folder is created, so even a query such as windowExists() may create it.
bool LocalInstanceBus::folderUsable() const
{
    return !m_folder.isEmpty() && ensurePrivateFolder(m_folder).has_value();
}

QString LocalInstanceBus::pathFor(const QString& name, const QString& suffix) const
{
    return m_folder + u'/' + fileStem(name) + suffix;
}

bool LocalInstanceBus::windowExists(const QString& windowClass)
{
    if (windowClass.isEmpty() || !folderUsable()) {
        return false;
    }
    const QString socketPath = pathFor(windowClass, u".sock"_s);
    return isSocketFile(socketPath) && answers(socketPath);
}

// True means that the frame was written to the socket, not that a handler ran: the receiver may
// still drop the message because of its sender.
bool LocalInstanceBus::postMessage(const QString& windowClass, const WindowMessage& message)
{
    if (windowClass.isEmpty() || !folderUsable()) {
        return false;
    }
    const QString socketPath = pathFor(windowClass, u".sock"_s);
    if (!isSocketFile(socketPath)) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    const QByteArray frame = encodeMessageFrame(message);
    if (socket.write(frame) != frame.size()) {
        socket.abort();
        return false;
    }
    // write() may only buffer the frame, and the socket is gone when this function returns, so the
    // bytes are pushed out here. The timeout applies to each wait, not to the whole loop.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs)) {
            socket.abort();
            return false;
        }
    }
    // The receiver decodes on disconnect, so closing marks the end of the message. A timeout here
    // does not change the result, as the bytes are already out.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kWriteTimeoutMs);
    }
    return true;
}

// Never waits: a name held here or by another process fails at once. The kernel drops the lock
// when its holder dies, so a leftover file does not block the name.
bool LocalInstanceBus::acquireMutex(const QString& name)
{
    if (name.isEmpty() || !folderUsable()) {
        return false;
    }
    QMutexLocker locker(&m_mutex);
    if (m_mutexes.count(name) != 0) {
        return false;
    }
    auto lock = std::make_unique<detail::FileLock>();
    if (!lock->tryLock(pathFor(name, u".lock"_s))) {
        return false;
    }
    // The holder's process id, for whoever looks at the folder.
    const QByteArray pid = QByteArray::number(::getpid()) + '\n';
    // Without truncation a shorter id would leave old digits behind: "99" over "123456" would read
    // "99", then "456" on the next line. A failure here does not affect the lock.
    if (::ftruncate(lock->descriptor(), 0) == 0) {
        [[maybe_unused]] const auto written =
            ::write(lock->descriptor(), pid.constData(), static_cast<size_t>(pid.size()));
    }
    m_mutexes.emplace(name, std::move(lock));
    return true;
}

bool LocalInstanceBus::registerWindow(const QString& windowClass, Handler handler)
{
    // The server is a child of this object and needs its thread's event loop, so calls from other
    // threads are refused.
    if (windowClass.isEmpty() || !handler || QThread::currentThread() != thread() || !folderUsable()) {
        return false;
    }
    QMutexLocker locker(&m_mutex);
    if (m_windows.contains(windowClass)) {
        return false;
    }
    const QString socketPath = pathFor(windowClass, u".sock"_s);
    // Why: two processes starting together must not both find the old socket dead and then
    // remove each other's fresh one; the check, removal and listen happen under this lock.
    detail::FileLock registration;
    // This file ends in ".sock.lock", which no mutex file can match, since fileStem() escapes the
    // dot in names. The lock is released on return; from then on the listening socket guards the
    // name.
    if (!registration.lock(socketPath + u".lock"_s, kRegistrationLockWaitMs)) {
        return false;
    }
    if (pathExists(socketPath)) {
        // Only a socket that nobody answers is removed; a live window or a file of another kind
        // keeps the name.
        if (!isSocketFile(socketPath) || answers(socketPath)) {
            return false;
        }
        QLocalServer::removeServer(socketPath);
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        delete server;
        return false;
    }
    acceptConnections(server, handler);
    m_windows.insert(windowClass, server);
    return true;
}

// Links are resolved because /proc/<pid>/exe gives resolved paths and peerOf() compares text. A
// folder that does not exist has no canonical path and is only tidied. Connections already
// accepted keep their earlier classification.
void LocalInstanceBus::setProgramFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    m_programFolder = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool LocalInstanceBus::registerTitledWindow(const QString& windowClass, const QString& title, Handler handler)
{
    // Registering first means that only the window's owner writes the title file. The result
    // speaks for the registration alone; a title that cannot be written is not an error.
    if (!registerWindow(windowClass, std::move(handler))) {
        return false;
    }
    const QString titleFile = pathFor(windowClass, u".title"_s);
    QSaveFile file(titleFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(title.toUtf8());
        if (file.commit()) {
            m_titleFiles << titleFile;
        }
    }
    return true;
}

QString LocalInstanceBus::windowTitle(const QString& windowClass)
{
    // Asking for a live window first keeps a title file left by an ended process from being
    // reported.
    if (!windowExists(windowClass)) {
        return {};
    }
    QFile file(pathFor(windowClass, u".title"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(1024)) : QString();
}

void LocalInstanceBus::acceptConnections(QLocalServer* server, const Handler& handler)
{
    connect(server, &QLocalServer::newConnection, this, [this, server, handler] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Why: the socket folder is private already; the credentials also keep out a process
            // of this user that is not ours from the messages that end or steer the program.
            const Peer peer = peerOf(socket->socketDescriptor(), m_programFolder);
            if (peer == Peer::Foreign) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto incoming = std::make_shared<Incoming>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, incoming] { incoming->take(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, incoming, handler, peer] {
                // Picks up bytes that arrived together with the disconnect.
                incoming->take(socket);
                socket->deleteLater();
                if (incoming->oversized) {
                    return;
                }
                const auto message = decodeMessageFrame(incoming->bytes);
                // For example, 1036 from another program of this user is dropped, while a number
                // outside the list passes.
                if (message && (peer == Peer::OwnProgram || !m_ownProgramMessages.contains(message->message))) {
                    // Queued so that the handler runs from the event loop and not inside the
                    // socket's signal; the call is discarded if this object is destroyed first.
                    QMetaObject::invokeMethod(
                        this, [handler, m = *message] { handler(m); }, Qt::QueuedConnection);
                }
            });
            // With the socket as context, the timer is cancelled once the socket is deleted.
            QTimer::singleShot(kIdleConnectionMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            // Bytes may have arrived before readyRead was connected, and no further signal need
            // come for them.
            if (socket->bytesAvailable() > 0) {
                incoming->take(socket);
            }
        }
    });
}

}  // namespace vlt::platform
