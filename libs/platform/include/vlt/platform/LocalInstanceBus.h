#pragma once

#include <map>
#include <memory>

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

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
// A window takes messages from this user's processes only (the peer's credentials on the socket).
// The messages that end the program or change its state (ownProgramMessages()) are taken only
// from our own programs: processes whose executable lies in the program folder, the folder of
// this process's own executable unless setProgramFolder() names another. Others are dropped.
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
    // As registerWindow(), and records `title` beside the window's socket ("<class>.title").
    bool registerTitledWindow(const QString& windowClass, const QString& title, Handler handler) override;
    // The title of a live window of `windowClass`; empty when it registered none.
    [[nodiscard]] QString windowTitle(const QString& windowClass) override;

    // The messages taken only from our own programs: 1036, 1037, 1055, 1075, 1095, 10126, 10129
    // and 10924 unless changed.
    [[nodiscard]] const QSet<quint32>& ownProgramMessages() const { return m_ownProgramMessages; }

    void setOwnProgramMessages(QSet<quint32> messages) { m_ownProgramMessages = std::move(messages); }

    // The folder whose executables count as our own programs.
    [[nodiscard]] const QString& programFolder() const { return m_programFolder; }

    void setProgramFolder(const QString& folder);

private:
    [[nodiscard]] bool folderUsable() const;
    [[nodiscard]] QString pathFor(const QString& name, const QString& suffix) const;
    void acceptConnections(QLocalServer* server, const Handler& handler);

    QString m_folder;
    QMutex m_mutex;
    std::map<QString, std::unique_ptr<detail::FileLock>> m_mutexes;
    QHash<QString, QLocalServer*> m_windows;  // children of this bus
    QStringList m_titleFiles;
    QSet<quint32> m_ownProgramMessages;
    QString m_programFolder;
};

}  // namespace vlt::platform
