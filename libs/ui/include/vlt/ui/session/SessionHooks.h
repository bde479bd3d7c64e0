#pragma once

#include <functional>

#include <QString>

namespace vlt::client {
class UserPrompt;
}

namespace vlt::ui {

// The login window's three check boxes.
struct LoginChecks
{
    bool autoLogin = false;    // "실행시 자동 로그인하기"
    bool autoExecute = false;  // "컴퓨터 시작할 때 실행하기"
    bool autoTray = false;     // "실행시 트레이 아이콘"
};

// What one login attempt tells the window.
struct LoginOutcome
{
    bool loggedIn = false;  // the window closes
    QString alert;          // shown in the alert label; empty leaves the label hidden
    bool blink = false;     // the attempt failed: blink the alert three times
};

// What the login window asks of the program around it. Unset members do nothing (a login
// without a hook fails quietly).
struct LoginHooks
{
    client::UserPrompt* prompt = nullptr;  // boxes of the window's own checks
    // The login button with the trimmed, non-empty user id and password.
    std::function<LoginOutcome(const QString& userId, const QString& password, const LoginChecks& checks)> login;
    // The automatic login of a window opened off the screen.
    std::function<LoginOutcome(const LoginChecks& checks)> autoLogin;
    // The company panel's confirm with the trimmed, non-empty id; true brings the login panel forward.
    std::function<bool(const QString& companyId)> companyConfirmed;
    // The link to the server address dialog.
    std::function<void()> serverInfo;
    // Whether the login is locked after too many failures: no login, no closing.
    std::function<bool()> locked;
    // The window closes (not while locked): save what must be saved.
    std::function<void(const LoginChecks& checks)> closing;
};

// What the server address dialog's confirm tells it.
struct ServerInfoOutcome
{
    QString message;     // text for the message label
    bool saved = false;  // the values were taken: show the message, wait, then maybe close
    bool close = false;  // close after the wait
};

// What the server address dialog asks of the program around it.
struct ServerInfoHooks
{
    // "확인" with the host and port boxes as typed.
    std::function<ServerInfoOutcome(const QString& host, const QString& port)> confirm;
};

// The password dialog's lock as the program sees it.
struct PasswordLock
{
    bool usable = true;  // false: read-only box, confirm disabled, `title` shown
    QString title;       // the title while locked
};

// What the password dialog's confirm tells it.
struct PasswordOutcome
{
    bool close = false;  // the dialog closes
    QString message;     // a refusal shown in a box when the dialog stays usable
};

// What the password dialog asks of the program around it.
struct PasswordHooks
{
    client::UserPrompt* prompt = nullptr;
    QString caption;
    // "확인" with the password box's text.
    std::function<PasswordOutcome(const QString& password)> confirm;
    // The lock check, run when the dialog opens and after every confirm.
    std::function<PasswordLock()> lockState;
    // The dialog closes, whatever the way.
    std::function<void()> closing;
};

}  // namespace vlt::ui
