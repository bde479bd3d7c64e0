#pragma once

#include <functional>

#include <QDateTime>
#include <QString>

namespace vlt::client {

class InterfaceTemplates;
class ServerLink;
class SettingsWriter;
class UserPrompt;
struct AppSettings;
struct Session;

// What the password dialog shows after its lock check.
struct PasswordLockState
{
    bool usable = true;  // false: the box is read-only (silver) and Confirm is disabled
    QString title;
};

// What the password dialog does after Confirm.
struct PasswordConfirmOutcome
{
    bool close = false;
    QString message;  // the refusal text under the box; empty: none
};

// The password dialog's rules (TFormPassword): the normal mode checks the typed password with
// the server and locks after repeated refusals (the lock survives restarts); the exit mode
// compares it with the forced-termination password's verifier.
class PasswordCheck
{
public:
    enum class Mode
    {
        Normal,
        Exit,
    };

    static constexpr int kRequestLimit = 1024;
    static constexpr int kLockAfter = 5;  // the lock starts with the refusal after this many
    static constexpr int kLockMinutes = 10;

    PasswordCheck(
        Mode mode,
        AppSettings& settings,
        const Session& session,
        const InterfaceTemplates& templates,
        ServerLink& link,
        UserPrompt& prompt,
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // On create: clears the confirmed flag and applies the lock check.
    PasswordLockState open();
    // The lock check; resets the count when the lock has run out.
    PasswordLockState lockCheck();
    PasswordConfirmOutcome confirm(const QString& typed);
    // On close: saves the main and, when present, the server settings with their messages (7).
    void close(SettingsWriter& writer);

    [[nodiscard]] bool passwordConfirmed() const { return m_confirmed; }

    [[nodiscard]] bool exitPasswordMatched() const { return m_exitMatched; }

private:
    Mode m_mode;
    AppSettings& m_settings;
    const Session& m_session;
    const InterfaceTemplates& m_templates;
    ServerLink& m_link;
    UserPrompt& m_prompt;
    std::function<QDateTime()> m_clock;
    bool m_confirmed = false;
    bool m_exitMatched = false;
};

// What the server address dialog shows after Confirm.
struct ServerInfoOutcome
{
    bool close = false;  // close after the message has been read (the main settings were saved)
    QString message;     // the dialog's message label
};

// The server address dialog's rules (TFormServerInfo).
class ServerInfoForm
{
public:
    ServerInfoForm(AppSettings& settings, ServerLink& link, SettingsWriter& writer, UserPrompt& prompt);

    // The host and port the boxes start with.
    [[nodiscard]] QString initialHost() const;
    [[nodiscard]] QString initialPort() const;

    // Checks the port, points the link at the server and saves the settings.
    ServerInfoOutcome confirm(const QString& host, const QString& port);

private:
    AppSettings& m_settings;
    ServerLink& m_link;
    SettingsWriter& m_writer;
    UserPrompt& m_prompt;
};

}  // namespace vlt::client
