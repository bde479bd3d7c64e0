#include <memory>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <vlt/platform/LocalInstanceBus.h>
#include <vlt/platform/MessageFrame.h>
#include <vlt/platform/Runtime.h>

#include "PosixFiles.h"

namespace vlt::platform {

using namespace Qt::StringLiterals;

namespace {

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
            stem += u'%' + QString::number(c, 16).toUpper().rightJustified(2, u'0');
        }
    }
    return stem;
}

bool answers(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(kConnectTimeoutMs);
    probe.abort();
    return connected;
}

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

// What one incoming connection has sent so far.
struct Incoming
{
    QByteArray bytes;
    bool oversized = false;

    void take(QLocalSocket* socket)
    {
        if (oversized) {
            socket->readAll();
            return;
        }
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

LocalInstanceBus::LocalInstanceBus(QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
{}

LocalInstanceBus::~LocalInstanceBus()
{
    for (QLocalServer* server : std::as_const(m_windows)) {
        // Closing removes the socket file.
        server->close();
    }
}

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
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs)) {
            socket.abort();
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kWriteTimeoutMs);
    }
    return true;
}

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
    if (::ftruncate(lock->descriptor(), 0) == 0) {
        [[maybe_unused]] const auto written =
            ::write(lock->descriptor(), pid.constData(), static_cast<size_t>(pid.size()));
    }
    m_mutexes.emplace(name, std::move(lock));
    return true;
}

bool LocalInstanceBus::registerWindow(const QString& windowClass, Handler handler)
{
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
    if (!registration.lock(socketPath + u".lock"_s, kRegistrationLockWaitMs)) {
        return false;
    }
    if (pathExists(socketPath)) {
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

void LocalInstanceBus::acceptConnections(QLocalServer* server, const Handler& handler)
{
    connect(server, &QLocalServer::newConnection, this, [this, server, handler] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto incoming = std::make_shared<Incoming>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, incoming] { incoming->take(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, incoming, handler] {
                incoming->take(socket);
                socket->deleteLater();
                if (incoming->oversized) {
                    return;
                }
                if (const auto message = decodeMessageFrame(incoming->bytes)) {
                    QMetaObject::invokeMethod(
                        this, [handler, m = *message] { handler(m); }, Qt::QueuedConnection);
                }
            });
            QTimer::singleShot(kIdleConnectionMs, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            if (socket->bytesAvailable() > 0) {
                incoming->take(socket);
            }
        }
    });
}

}  // namespace vlt::platform
