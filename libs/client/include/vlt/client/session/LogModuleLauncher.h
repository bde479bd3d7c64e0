#pragma once

#include <QString>

namespace vlt::platform {
class InstanceBus;
class ProcessLauncher;
}  // namespace vlt::platform

namespace vlt::client {

class OnlineGate;
class UserPrompt;

// Keeps the log sender "vltlog" running and tells it what the client is doing.
class LogModuleLauncher
{
public:
    static const QString kWindowClass;        // "TFormVltLog"
    static const QString kProgramName;        // "vltlog"
    static constexpr quint32 kNotify = 9225;  // deliver what waits
    static constexpr quint32 kHold = 9226;    // a scan starts

    // Folders end in "/".
    LogModuleLauncher(const OnlineGate& gate,
                      platform::ProcessLauncher& launcher,
                      platform::InstanceBus& bus,
                      UserPrompt& prompt,
                      QString caption,
                      QString programFolder,
                      QString logFolder);

    // Starts the module when its window is not there and posts 9225 (`notify`) or 9226 to it.
    // True when the module's window got the message; stand-alone: true, nothing started.
    bool run(bool notify);

private:
    const OnlineGate& m_gate;
    platform::ProcessLauncher& m_launcher;
    platform::InstanceBus& m_bus;
    UserPrompt& m_prompt;
    QString m_caption;
    QString m_programFolder;
    QString m_logFolder;
};

}  // namespace vlt::client
