#pragma once

#include <chrono>
#include <functional>

#include <QString>

namespace vlt {
class TraceLog;
}

namespace vlt::client {

class InterfaceTemplates;
class ServerLink;
class UserPrompt;
struct AppSettings;
struct Session;

// What the login driver needs of the window layer.
struct LoginDriverSeams
{
    std::function<void()> runLoginWindow;                  // shows the login window modally
    std::function<void(quint32 message)> postToMain;       // posts a message to the main window
    std::function<void()> requestPatterns;                 // the pattern request
    std::function<void(std::chrono::milliseconds)> pause;  // waits with the window responsive
    std::function<bool()> wyvexRunning;                    // the Wyvex program is running
};

// The start-up login (ActionLoginForm): runs the login window, retries the automatic login,
// performs the Wyvex integration's login and hands over to the main window.
class LoginDriver
{
public:
    static constexpr quint32 kCloseApplication = 1037;
    static constexpr quint32 kLoggedIn = 9024;
    static constexpr int kAutoRetries = 21;
    static constexpr std::chrono::milliseconds kRetryPause{1000};

    // `integrationPassword`: the Wyvex integration's password, a deployment setting; never shown
    // or traced.
    LoginDriver(Session& session,
                AppSettings& settings,
                const InterfaceTemplates& templates,
                ServerLink& link,
                UserPrompt& prompt,
                TraceLog& trace,
                LoginDriverSeams seams,
                QString integrationPassword);

    void ActionLoginForm();

private:
    void wyvexLogin();
    void loggedIn();

    Session& m_session;
    AppSettings& m_settings;
    const InterfaceTemplates& m_templates;
    ServerLink& m_link;
    UserPrompt& m_prompt;
    TraceLog& m_trace;
    LoginDriverSeams m_seams;
    QString m_integrationPassword;
};

}  // namespace vlt::client
