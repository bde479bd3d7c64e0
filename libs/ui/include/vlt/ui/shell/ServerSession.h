#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "vlt/client/window/MainWindowInit.h"

class QWidget;

namespace vlt::platform {
class HostIdentity;
class InstanceBus;
class ProcessLauncher;
}  // namespace vlt::platform

namespace vlt::client {
class ScanSession;
struct Session;
}  // namespace vlt::client

namespace vlt::ui {

struct SettingsNotebookServices;

// The main window's steps for the server-linked editions: the login window and its driver, the
// log sender, and the session the rest of the run reads. One per run, made before the main
// window's start and kept until the end.
class ServerSession final : public client::ServerWindowSteps
{
public:
    // `postToMain` delivers a private message to the main window (queued, on the window thread).
    ServerSession(client::ScanSession& scan,
                  platform::InstanceBus& bus,
                  platform::ProcessLauncher& launcher,
                  const platform::HostIdentity& host,
                  std::function<void(quint32 message)> postToMain);
    ~ServerSession() override;
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    ServerSession(ServerSession&&) = delete;
    ServerSession& operator=(ServerSession&&) = delete;

    client::LoginFacts runLogin() override;
    void startHelpers(const QList<client::HelperStart>& starts) override;
    QString fetchSchedule() override;
    void reportHostInformation(const client::LoginFacts& facts) override;
    void startLogSender() override;
    int AddTrayParty(const QList<client::TrayEntry>& entries) override;

    // The logged-in session (empty before the login).
    [[nodiscard]] const client::Session& session() const;
    // Starts or wakes the log sender: notify true after work that left records, false when a
    // scan starts.
    bool runLogModule(bool notify);
    // Sends a user-log record of `logType` with `logData`.
    void sendUserLog(QStringView logType, const QString& logData);
    // Fills the settings notebook's reach to the server: the user log of a save, the log sender.
    void addTo(SettingsNotebookServices& services);

private:
    struct Parts;
    void runLoginWindow();

    client::ScanSession& m_scan;
    std::function<void(quint32)> m_postToMain;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace vlt::ui
