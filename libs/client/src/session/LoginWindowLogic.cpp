/*
 * Holds the decisions behind the login window, apart from its drawing. start() prepares the
 * session and says how the window opens, then autoLogin() or loginButton() passes the credentials
 * to LoginAttempt through the shared profile. confirmCompany() settles the company id and site
 * before a login that needs them, and mayClose() keeps the window open during a lock. closed()
 * then saves the settings and starts the log program.
 */
#include "vlt/client/session/LoginWindowLogic.h"

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/LogModuleLauncher.h"
#include "vlt/client/session/SessionMessages.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

LoginWindowLogic::LoginWindowLogic(Session& session,
                                   AppSettings& settings,
                                   LoginAttempt& attempt,
                                   SettingsWriter& writer,
                                   UserPrompt& prompt,
                                   LogModuleLauncher& logModule,
                                   CompanySeams company)
    : m_session(session)
    , m_settings(settings)
    , m_attempt(attempt)
    , m_writer(writer)
    , m_prompt(prompt)
    , m_logModule(logModule)
    , m_company(std::move(company))
{}

// Clears LoggedIn, so a caller that reads it after the window closes sees the result of this run.
LoginWindowStart LoginWindowLogic::start()
{
    m_session.state.LoggedIn = false;
    UserProfile& profile = m_session.profile;
    // A failed attempt forgets the typed credentials; the automatic login takes them again from
    // what the settings remember.
    if (m_settings.AutoLogin && profile.userId.isEmpty() && profile.password.isEmpty()) {
        profile.userId = m_settings.main.value(keys::AutoLoginID);
        profile.password = m_settings.main.value(keys::AutoLoginPW);
    }
    LoginWindowStart out;
    // Both credentials are needed to go off screen; with one missing, the window opens visibly for
    // typing.
    if (m_settings.AutoLogin && !profile.userId.isEmpty() && !profile.password.isEmpty()) {
        out.offScreen = true;
        out.postAutoLogin = true;
    }
    out.boxes = {m_settings.AutoLogin, m_settings.AutoExecute, m_settings.AutoTray};
    out.hideAutoLoginBox = m_settings.NoViewAutoLogin;
    // Comes after the off-screen decision. If AutoLogin was off, this window still opens visibly
    // with its boxes ticked and fixed, and the enforced value takes effect at the next start().
    if (m_settings.EnforceAuto == u"1") {
        m_settings.AutoLogin = true;
        m_settings.AutoExecute = true;
        m_settings.AutoTray = true;
        out.boxes = {true, true, true};
        out.boxesEnabled = false;
    }
    out.companyPanel = m_settings.EditionCode == Edition::ServerLinked && profile.companyId.isEmpty();
    out.userId = profile.userId;
    return out;
}

// Without a server link no attempt is made and a default outcome comes back.
LoginOutcome LoginWindowLogic::autoLogin(const LoginChoices& choices)
{
    if (!m_settings.serverLinked) {
        return {};
    }
    return m_attempt.ActionLogin(choices);
}

// The outcome is written only when an attempt was made; the early returns leave it untouched, and
// a null pointer is allowed.
LoginButtonResult LoginWindowLogic::loginButton(const QString& userId,
                                                const QString& password,
                                                const LoginChoices& choices,
                                                LoginOutcome* outcome)
{
    if (!m_attempt.loginAllowed()) {
        return LoginButtonResult::Ignored;
    }
    const QString id = userId.trimmed();
    const QString pass = password.trimmed();
    if (id.isEmpty()) {
        return LoginButtonResult::FocusUserId;
    }
    if (pass.isEmpty()) {
        return LoginButtonResult::FocusPassword;
    }
    // ActionLogin() takes no credentials as arguments; it reads them from the profile, so they
    // have to be stored first.
    m_session.profile.userId = id;
    m_session.profile.password = pass;
    if (!m_settings.serverLinked) {
        return LoginButtonResult::Close;
    }
    const LoginOutcome result = m_attempt.ActionLogin(choices);
    if (outcome != nullptr) {
        *outcome = result;
    }
    return result.succeeded ? LoginButtonResult::Close : LoginButtonResult::StayOpen;
}

// A positive check accepts the id, 0 rejects it, and a negative one leaves the decision to the
// user. Rejecting or declining clears the id again, so start() will ask for the company once more.
CompanyResult LoginWindowLogic::confirmCompany(const QString& typed)
{
    const QString id = typed.trimmed();
    if (id.isEmpty()) {
        return CompanyResult::Empty;
    }
    m_session.profile.companyId = id;
    const int known = m_company.checkCompany(id, m_settings.serverHost, m_settings.serverPort);
    if (known == 0) {
        m_prompt.warning(m_settings.AppTitle, session_text::CompanyRejected);
        m_session.profile.companyId.clear();
        return CompanyResult::Rejected;
    }
    if (known < 0 && !m_prompt.question(m_settings.AppTitle, session_text::CompanyConfirm(id))) {
        m_session.profile.companyId.clear();
        return CompanyResult::Declined;
    }
    SettingsDocument& source = m_settings.serverSource();
    source.setValue(keys::CompanyID, id);

    // The typed id becomes the site unless a different one is already stored. With A stored and B
    // typed, a fixed site keeps A without asking; otherwise yes takes B and no keeps A.
    QString site = id;
    if (source.has(keys::SiteMapInfo) && !source.value(keys::SiteMapInfo).isEmpty()
        && source.value(keys::SiteMapInfo) != id) {
        const bool fixed = m_settings.CommSettingsLoaded && m_settings.server
                           && m_settings.server->value(keys::SiteMapInfoFix) == u"1";
        if (fixed || !m_prompt.question(m_settings.AppTitle, session_text::SiteDiffers)) {
            site = source.value(keys::SiteMapInfo);
        }
    }
    source.setValue(keys::SiteMapInfo, site);
    m_settings.SiteMapInfo = site;
    // The seam is optional, and calling an empty std::function would throw.
    if (m_company.setSiteInfo) {
        m_company.setSiteInfo(site);
    }
    return CompanyResult::Accepted;
}

// False while the lock lasts. Through loginAllowed() this call also ends a lock whose time has run
// out.
bool LoginWindowLogic::mayClose()
{
    return m_attempt.loginAllowed();
}

// Each file is written independently: a failure warns and the next one is still tried.
void LoginWindowLogic::closed()
{
    const QString& caption = m_settings.AppTitle;
    if (!m_writer.write(m_settings.paths.mainSettingsFile, m_settings.main.toText())) {
        m_prompt.warning(caption, session_text::SettingsNotSaved(8));
    }
    // The server and comm settings are saved only if they were loaded and have a path.
    if (m_settings.EditionCode != Edition::StandAlone) {
        if (m_settings.server && !m_settings.paths.serverSettingsFile.isEmpty()
            && !m_writer.write(m_settings.paths.serverSettingsFile, m_settings.server->toText())) {
            m_prompt.warning(caption, session_text::ServerSettingsNotSavedAt(8));
        }
        if (m_settings.comm && !m_settings.paths.commSettingsFile.isEmpty()
            && !m_writer.write(m_settings.paths.commSettingsFile, m_settings.comm->toText())) {
            m_prompt.warning(caption, session_text::ServerSettingsNotSavedAt(9));
        }
    }
    (void)m_logModule.run(true);
}

}  // namespace vlt::client
