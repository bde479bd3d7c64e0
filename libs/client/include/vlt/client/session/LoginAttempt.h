#pragma once

#include <chrono>
#include <functional>

#include <QDateTime>
#include <QString>

namespace vlt {
class TraceLog;
}

namespace vlt::platform {
class HostIdentity;
}

namespace vlt::client {

class AutostartWriter;
class InterfaceTemplates;
class LastLoginRecord;
class ServerLink;
class UserLogSender;
class UserPrompt;
struct AppSettings;
struct Session;

// The login window's three check boxes, which a successful login turns into the auto flags.
struct LoginChoices
{
    bool autoLogin = false;
    bool autoExecute = false;
    bool autoTray = false;
};

// What the login window shows or does after one attempt.
struct LoginOutcome
{
    bool succeeded = false;
    bool endProcess = false;  // the window ends the process at once with exit code 0
    bool blink = false;       // blink the alert label and icon three times
    bool lockedOut = false;   // this attempt started the lock-out: disable the login button
    QString alertText;        // the alert label's text; empty: the alert stays hidden
};

// The services one login attempt uses. All must outlive the attempt object.
struct LoginServices
{
    const InterfaceTemplates* templates = nullptr;
    ServerLink* link = nullptr;
    UserPrompt* prompt = nullptr;
    TraceLog* trace = nullptr;
    LastLoginRecord* lastLogin = nullptr;
    UserLogSender* userLog = nullptr;
    const AutostartWriter* autostart = nullptr;
    const platform::HostIdentity* host = nullptr;
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };
};

// One login attempt of the login window (ActionLogin) with the user id and password already in
// the session's profile, and the lock-out after repeated failures.
class LoginAttempt
{
public:
    static constexpr int kLockThreshold = 5;
    static constexpr std::chrono::seconds kLockDuration{300};

    LoginAttempt(Session& session, AppSettings& settings, LoginServices services);

    // The alternate login window writes no authentication trace lines.
    void setAuthenticationTraces(bool on) { m_authTraces = on; }

    // ActionLogin: runs the attempt and updates the session state.
    LoginOutcome ActionLogin(const LoginChoices& choices);

    // Whether a login may be tried now. Ends a lock-out whose time has passed (the count goes
    // back to 0); the window polls it while the login button is disabled.
    bool loginAllowed();

    // When the running lock-out ends; invalid when none runs.
    [[nodiscard]] QDateTime lockedUntil() const { return m_lockedUntil; }

private:
    LoginOutcome fail(const QString& alertText);
    LoginOutcome
    succeed(const QString& reply, const QString& jobType, const QString& firstFlag, const LoginChoices& choices);
    // The offline login from the record; true when it was taken. `step` names the trace line.
    bool tryOffline(const QString& step, QString& reply, QString& jobType, QString& firstFlag);
    void clearCredentials();
    [[nodiscard]] QString ownAddress() const;
    void authTrace(const QString& label, const QString& text);

    Session& m_session;
    AppSettings& m_settings;
    LoginServices m_services;
    bool m_authTraces = true;
    QDateTime m_lockedUntil;
};

}  // namespace vlt::client
