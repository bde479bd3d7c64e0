/*
 * Decides how the login window is run and what the main window is told afterwards.
 * ActionLoginForm() takes either the partner route in wyvexLogin() or the normal route with its
 * automatic retries. The result of a window run is read from the session's LoggedIn flag, so
 * runLoginWindow() has to return only after the window is finished. Each path ends in exactly one
 * message to the main window: kLoggedIn through loggedIn(), or kCloseApplication.
 */
#include "vlt/client/session/LoginDriver.h"

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/ServerLink.h"
#include "vlt/client/session/SessionMessages.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {
constexpr int kWyvexChannel = 555;
}

LoginDriver::LoginDriver(Session& session,
                         AppSettings& settings,
                         const InterfaceTemplates& templates,
                         ServerLink& link,
                         UserPrompt& prompt,
                         TraceLog& trace,
                         LoginDriverSeams seams,
                         QString integrationPassword)
    : m_session(session)
    , m_settings(settings)
    , m_templates(templates)
    , m_link(link)
    , m_prompt(prompt)
    , m_trace(trace)
    , m_seams(std::move(seams))
    , m_integrationPassword(std::move(integrationPassword))
{}

// The patterns are requested before the main window hears of the login.
void LoginDriver::loggedIn()
{
    m_seams.requestPatterns();
    m_seams.postToMain(kLoggedIn);
}

void LoginDriver::ActionLoginForm()
{
    // All three conditions are needed; if the partner program is not running, the normal login
    // window is used instead.
    if (m_settings.commSource().value(keys::WYVEX_MODE) == u"1" && !m_settings.WyvexUserId.isEmpty()
        && m_seams.wyvexRunning()) {
        wyvexLogin();
        return;
    }
    m_seams.runLoginWindow();
    if (m_session.state.LoggedIn) {
        loggedIn();
        return;
    }
    // Asked after the first run, because LoginWindowLogic::start() may switch AutoLogin on when it
    // is enforced.
    if (!m_settings.AutoLogin) {
        m_seams.postToMain(kCloseApplication);
        return;
    }
    // With the run before the loop and the one after the question, the window runs at most
    // kAutoRetries + 2 times. The pause follows each failed retry, the last one included.
    for (int retry = 0; retry < kAutoRetries; ++retry) {
        m_seams.runLoginWindow();
        if (m_session.state.LoggedIn) {
            loggedIn();
            return;
        }
        m_seams.pause(kRetryPause);
    }
    if (!m_prompt.question(m_settings.AppTitle, session_text::AutoLoginRetryQuestion)) {
        m_seams.postToMain(kCloseApplication);
        return;
    }
    m_seams.runLoginWindow();
    if (m_session.state.LoggedIn) {
        loggedIn();
        return;
    }
    m_prompt.warning(m_settings.AppTitle, session_text::AutoLoginFailed);
    m_seams.postToMain(kCloseApplication);
}

// Sets the user's password on the server to the integration password and then logs in with it.
// There are no retries: a failure at any step warns, traces and closes the application.
void LoginDriver::wyvexLogin()
{
    const QString& caption = m_settings.AppTitle;
    const QString& wyvexUser = m_settings.WyvexUserId;
    m_trace.trace(kWyvexChannel, u"WYVEX UserID"_s, wyvexUser);
    const QString body = m_templates.section(request_header::kUpdatePassword);
    if (body.isEmpty()) {
        m_prompt.warning(caption, EmptyTemplateMessage(EmptyTemplatePlace::UpdatePasswordPartnerLogin));
        m_trace.trace(kWyvexChannel, u"PWD IF FAIL"_s, QString());
        m_seams.postToMain(kCloseApplication);
        return;
    }
    const QString request = FillPlaceholders(
        body,
        {{u"COMPANYID", m_session.profile.companyId}, {u"USERID", wyvexUser}, {u"PASSWORD", m_integrationPassword}});
    // Only 1 means the password was changed. The profile is filled after that, so a refused change
    // leaves it untouched.
    if (m_link.updatePassword(request) != 1) {
        m_prompt.warning(caption, session_text::WyvexServerError);
        m_trace.trace(kWyvexChannel, u"PWD CHANGE FAIL"_s, QString());
        m_seams.postToMain(kCloseApplication);
        return;
    }
    m_session.profile.userId = wyvexUser;
    m_session.profile.password = m_integrationPassword;
    // With both credentials filled and AutoLogin on, LoginWindowLogic::start() keeps these values
    // instead of the remembered ones and asks for an off-screen automatic login.
    m_settings.AutoLogin = true;
    m_seams.runLoginWindow();
    if (!m_session.state.LoggedIn) {
        m_prompt.warning(caption, session_text::WyvexLoginFailed);
        m_trace.trace(kWyvexChannel, u"PWD LOGIN FAIL"_s, QString());
        m_seams.postToMain(kCloseApplication);
        return;
    }
    loggedIn();
}

}  // namespace vlt::client
