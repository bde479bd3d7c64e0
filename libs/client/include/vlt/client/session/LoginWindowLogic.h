#pragma once

#include <functional>

#include <QString>

#include "vlt/client/session/LoginAttempt.h"

namespace vlt {
class TraceLog;
}

namespace vlt::client {

class LogModuleLauncher;
class SettingsWriter;
class UserPrompt;
struct AppSettings;
struct Session;

// How the login window starts.
struct LoginWindowStart
{
    bool offScreen = false;      // automatic login: the window stays off the screen
    bool postAutoLogin = false;  // post message 2135 to itself
    bool companyPanel = false;   // open on the company panel
    bool hideAutoLoginBox = false;
    bool boxesEnabled = true;  // false when the settings enforce the auto flags
    LoginChoices boxes;
    QString userId;  // the user id box; empty: focus stays on it
};

// What the login button asks of the window.
enum class LoginButtonResult
{
    Ignored,  // locked out
    FocusUserId,
    FocusPassword,
    StayOpen,  // the attempt failed or the user chose another id
    Close,
};

// What the company panel's confirm did.
enum class CompanyResult
{
    Empty,     // nothing typed: the box is cleared
    Rejected,  // the server does not know the company
    Declined,  // could not be verified and the user said No
    Accepted,  // stored; the login panel comes to the front
};

// The company check and the encryption module's site setting, done by companion modules.
struct CompanySeams
{
    // VLTSrvCommCompany: >0 known, 0 unknown, <0 could not be verified.
    std::function<int(const QString& companyId, const QString& host, int port)> checkCompany;
    std::function<void(const QString& siteIdentity)> setSiteInfo;
};

// The login window's rules (TFormLogin, TFormLogin2) without widgets.
class LoginWindowLogic
{
public:
    static constexpr quint32 kAutoLoginMessage = 2135;

    LoginWindowLogic(Session& session,
                     AppSettings& settings,
                     LoginAttempt& attempt,
                     SettingsWriter& writer,
                     UserPrompt& prompt,
                     LogModuleLauncher& logModule,
                     CompanySeams company);

    // On create.
    LoginWindowStart start();
    // Message 2135: runs the attempt in a server-linked run; the window closes afterwards.
    LoginOutcome autoLogin(const LoginChoices& choices);
    // The login button (and Enter released in the password box). `outcome` gets the attempt's.
    LoginButtonResult loginButton(const QString& userId,
                                  const QString& password,
                                  const LoginChoices& choices,
                                  LoginOutcome* outcome = nullptr);
    // The company panel's confirm.
    CompanyResult confirmCompany(const QString& typed);
    // Whether the window may close now (not while the login is locked out).
    bool mayClose();
    // On close: saves the settings with their messages (8), (9) and starts or notifies the log
    // module.
    void closed();

private:
    Session& m_session;
    AppSettings& m_settings;
    LoginAttempt& m_attempt;
    SettingsWriter& m_writer;
    UserPrompt& m_prompt;
    LogModuleLauncher& m_logModule;
    CompanySeams m_company;
};

}  // namespace vlt::client
