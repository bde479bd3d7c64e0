#pragma once

#include <map>
#include <memory>

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <vlt/platform/InstanceBus.h>

class QLocalServer;

namespace vlt::platform {

namespace detail {
class FileLock;
}

// Single instance and window messages between this user's processes, through files in a
// private runtime folder: "<name>.lock" for a mutex (an flock held while the bus lives) and
// "<class>.sock" for a window (a local socket listening for message frames). When the folder is
// not private to this user (see ensurePrivateFolder()) every call fails.
//
// windowExists(), postMessage() and acquireMutex() may be called from any thread;
// registerWindow() only on the thread the bus lives in.
class LocalInstanceBus final : public QObject, public InstanceBus
{
    Q_OBJECT

public:
    // A bus in the per-user runtime folder (runtimeFolderPath()).
    explicit LocalInstanceBus(QObject* parent = nullptr);
    // A bus in `runtimeFolder`, which is created with mode 0700 when missing.
    explicit LocalInstanceBus(QString runtimeFolder, QObject* parent = nullptr);
    // Stops listening for this bus's windows and releases its mutexes.
    ~LocalInstanceBus() override;

    // The folder that holds the lock files and sockets.
    [[nodiscard]] QString folder() const { return m_folder; }

    // True when a live process answers on the window's socket within about 200 ms.
    [[nodiscard]] bool windowExists(const QString& windowClass) override;
    // Delivers one frame to the window's socket; true once it is written.
    bool postMessage(const QString& windowClass, const WindowMessage& message) override;
    // Locks "<name>.lock" for as long as this bus lives; false when any open file holds it.
    bool acquireMutex(const QString& name) override;
    // Listens on "<class>.sock" (replacing a socket file nobody answers on). False when a live
    // process answers there, when this bus already has the class, or off the bus's thread.
    bool registerWindow(const QString& windowClass, Handler handler) override;

private:
    [[nodiscard]] bool folderUsable() const;
    [[nodiscard]] QString pathFor(const QString& name, const QString& suffix) const;
    void acceptConnections(QLocalServer* server, const Handler& handler);

    QString m_folder;
    QMutex m_mutex;
    std::map<QString, std::unique_ptr<detail::FileLock>> m_mutexes;
    QHash<QString, QLocalServer*> m_windows;  // children of this bus
};

}  // namespace vlt::platform
