/*
 * Carries one login from the credentials in the profile to a logged-in session. ActionLogin() asks
 * the server for the user's login state, then sends the password; a negative result at either step
 * can fall back to the locally kept last login through tryOffline(). Accepted logins end in
 * succeed() and counted failures in fail(), and both update the shared Session. The failure count
 * there and the lock time here are read back by loginAllowed(), which callers have to ask first,
 * because ActionLogin() does not check the lock itself.
 */
#include "vlt/client/session/LoginAttempt.h"

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/LastLoginRecord.h"
#include "vlt/client/session/ServerLink.h"
#include "vlt/client/session/SessionMessages.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/session/UserLog.h"
#include "vlt/client/settings/Autostart.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/TraceLog.h"
#include "vlt/platform/HostIdentity.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kChannel = 0;
const QString kTermination = u"Termination"_s;
const QString kDeptCode = u"DeptCode"_s;
const QString kDeptName = u"DeptName"_s;

QString flag(bool on)
{
    return on ? u"1"_s : u"0"_s;
}

}  // namespace

LoginAttempt::LoginAttempt(Session& session, AppSettings& settings, LoginServices services)
    : m_session(session)
    , m_settings(settings)
    , m_services(std::move(services))
{}

void LoginAttempt::authTrace(const QString& label, const QString& text)
{
    if (m_authTraces) {
        m_services.trace->trace(kChannel, label, text);
    }
}

QString LoginAttempt::ownAddress() const
{
    // The address the server sees this PC from; the host name's address is no use (every
    // Debian PC resolves its own name to 127.0.1.1).
    const QString routed = m_services.host->sourceAddressTowards(m_settings.serverHost);
    // Without a route this takes the host's local address, whereas ActionLogin() falls back to the
    // configured one.
    return routed.isEmpty() ? m_services.host->localIPAddress() : routed;
}

// The termination verifier goes too, since it came with the login reply of the user being
// forgotten.
void LoginAttempt::clearCredentials()
{
    m_session.profile.userId.clear();
    m_session.profile.password.clear();
    m_session.policy.forcedTerminationVerifier.clear();
}

// Not a pure query: once the lock time has passed, the call resets count and lock, and the user
// has the full number of tries again. At the threshold without a valid lock time the answer stays
// false.
bool LoginAttempt::loginAllowed()
{
    if (m_session.state.FailedLoginCount < kLockThreshold) {
        return true;
    }
    if (m_lockedUntil.isValid() && m_services.clock() >= m_lockedUntil) {
        m_session.state.FailedLoginCount = 0;
        m_lockedUntil = QDateTime();
        return true;
    }
    return false;
}

// Works on the user id and password already stored in the profile. The endings that return before
// fail(), such as an empty template or a login on another PC, do not raise the failure count.
LoginOutcome LoginAttempt::ActionLogin(const LoginChoices& choices)
{
    UserProfile& profile = m_session.profile;
    UserPrompt& prompt = *m_services.prompt;
    const QString& caption = m_settings.AppTitle;

    // The client's identity: the configured id, and the address the server sees this PC from
    // (the configured address only where no route tells it).
    m_session.clientId = m_settings.main.value(keys::CheckGUID);
    const QString routed = m_services.host->sourceAddressTowards(m_settings.serverHost);
    m_session.clientIp = routed.isEmpty() ? m_settings.main.value(keys::CheckIP) : routed;
    // Without an address there is nothing to look up, and the MAC address keeps its earlier value.
    if (!m_session.clientIp.isEmpty()) {
        m_session.macAddress = m_services.host->macAddress(m_session.clientIp);
    }

    const QString statusBody = m_services.templates->section(request_header::kLoginStatus);
    if (statusBody.isEmpty()) {
        prompt.warning(caption, EmptyTemplateMessage(EmptyTemplatePlace::LoginStatus));
        m_session.state.LoginSucceeded = false;
        return {};
    }
    const LoginStateReply status = m_services.link->requestLoginState(
        FillPlaceholders(statusBody, {{u"COMPANYID", profile.companyId}, {u"USERID", profile.userId}}));

    // Has to come before the test for positive results, which 99 would also pass.
    if (status.result == 99) {
        prompt.warning(caption, session_text::UserDisabled);
        m_session.state.LoggedIn = false;
        LoginOutcome out;
        out.endProcess = true;
        return out;
    }

    QString reply;
    QString jobType;
    QString firstFlag;
    if (status.result > 0) {
        m_services.trace->trace(kChannel, u"Init: Login -"_s, status.reply);
        const LoginStatusValues values = ParseLoginStatus(status.reply, m_session.clientIp, m_session.clientId);
        // Status 1 with this PC's own address passes without a question, so a session left open
        // here does not block its user. A reply without an address passes too, because
        // ParseLoginStatus() then fills in this PC's.
        if (values.loginStatus == u"1" && values.lastAccessIp != m_session.clientIp) {
            const QString question =
                session_text::LoggedInElsewhereHead + values.lastAccessIp + session_text::LoggedInElsewhereTail;
            if (!prompt.question(caption, question)) {
                // Yes keeps the process alive for another user id, with no failure counted; no
                // ends the process.
                if (prompt.question(caption, session_text::OtherId)) {
                    clearCredentials();
                    m_session.state.LoginSucceeded = false;
                    return {};
                }
                LoginOutcome out;
                out.endProcess = true;
                out.alertText = session_text::LoggedInOnOtherPc;
                return out;
            }
        }
    } else if (status.result < 0 && m_services.lastLogin->exists()) {
        // Reached on a negative result with a kept login. Zero, or a negative result with no kept
        // login, goes to the failure branch below.
        if (!tryOffline(u"Init: Login -OFFLINE1"_s, reply, jobType, firstFlag)) {
            return fail(m_services.link->lastMessage());
        }
        return succeed(reply, jobType, firstFlag, choices);
    } else {
        return fail(m_services.link->lastMessage());
    }

    const QString loginBody = m_services.templates->section(request_header::kUserLogin);
    if (loginBody.isEmpty()) {
        prompt.warning(caption, EmptyTemplateMessage(EmptyTemplatePlace::UserLogin));
        m_session.state.LoginSucceeded = false;
        return {};
    }
    // Read once, so that the request's timestamp and the recorded login carry the same time.
    const QDateTime now = m_services.clock();
    const QString request = FillPlaceholders(loginBody,
                                             {{u"COMPANYID", profile.companyId},
                                              {u"USERID", profile.userId},
                                              {u"PASSWORD", profile.password},
                                              {u"IPADDRESS", m_session.clientIp},
                                              {u"CLIENTID", m_session.clientId},
                                              {u"TIMESTAMP", now.toString(u"yyyyMMddhhmmss"_s)}});
    authTrace(u"Init: Login -2"_s, u"try User auth"_s);
    const UserCertReply cert = m_services.link->requestUserCert(request, profile.userId);
    if (cert.result > 0) {
        // This record is what tryOffline() reads later. A failed store is traced and does not undo
        // a login the server has accepted.
        if (!m_services.lastLogin->store(
                cert.reply, profile.userId, profile.password, cert.jobType, cert.firstFlag, now)) {
            m_services.trace->trace(kChannel, u"Init: Login -"_s, u"last login not recorded"_s);
        }
        return succeed(cert.reply, cert.jobType, cert.firstFlag, choices);
    }
    // A result of 0 does not reach the offline record; it counts as a failure straight away.
    if (cert.result < 0 && m_services.lastLogin->exists()
        && tryOffline(u"Init: Login -OFFLINE2"_s, reply, jobType, firstFlag)) {
        return succeed(reply, jobType, firstFlag, choices);
    }
    authTrace(u"Init: Login -"_s, u"fail User auth"_s);
    return fail(m_services.link->lastMessage());
}

// Fills the three output strings only when the record is accepted. On refusal they stay untouched
// and the reason goes to the trace as a number.
bool LoginAttempt::tryOffline(const QString& step, QString& reply, QString& jobType, QString& firstFlag)
{
    OfflineRefusal why = OfflineRefusal::None;
    const auto record =
        m_services.lastLogin->offline(m_session.profile.userId, m_session.profile.password, m_services.clock(), &why);
    if (!record) {
        m_services.trace->trace(kChannel, step, u"offline refused ("_s + QString::number(static_cast<int>(why)) + u')');
        return false;
    }
    m_services.prompt->warning(m_settings.AppTitle, session_text::OfflineLogin);
    m_services.trace->trace(kChannel, step, u"offline access"_s);
    reply = record->reply;
    jobType = record->jobType;
    firstFlag = record->firstFlag;
    m_session.state.OfflineLogin = true;
    // Replaces the address set at the start of ActionLogin(), which may have been the configured
    // one or empty.
    m_session.clientIp = ownAddress();
    return true;
}

// Shared by online and offline logins, so an offline one also saves the choices and sends the user
// log entries.
LoginOutcome LoginAttempt::succeed(const QString& reply,
                                   const QString& jobType,
                                   const QString& firstFlag,
                                   const LoginChoices& choices)
{
    UserProfile& profile = m_session.profile;
    LoginPolicy& policy = m_session.policy;
    // An unreadable reply does not stop the login: profile and policy keep their earlier values,
    // and the job type and first flag below still apply.
    if (!ApplyLoginReply(reply, profile, policy)) {
        m_services.trace->trace(kChannel, u"Init: Login -"_s, u"reply unreadable"_s);
    }
    policy.jobProcessingType = jobType.trimmed();
    // Other values leave the flag as it is; this step can raise it but not lower it.
    if (firstFlag.trimmed() == u"0") {
        policy.passwordMustChange = true;
    }

    // The auto flags become the choices; the password is remembered only for the automatic login.
    SettingsDocument& main = m_settings.main;
    m_settings.AutoLogin = choices.autoLogin;
    m_settings.AutoExecute = choices.autoExecute;
    m_settings.AutoTray = choices.autoTray;
    main.setValue(keys::AutoExecute, flag(choices.autoExecute));
    main.setValue(keys::AutoTray, flag(choices.autoTray));
    main.setValue(keys::AutoLogin, flag(choices.autoLogin));
    main.setValue(keys::AutoLoginID, profile.userId);
    main.setValue(keys::AutoLoginPW, choices.autoLogin ? profile.password : QString());
    // Runs after the choices have been written, because it works from these settings. A returned
    // text is an error, which is traced without failing the login.
    if (const QString error = m_services.autostart->apply(m_settings); !error.isEmpty()) {
        m_services.trace->trace(100, u"SetAuto"_s, error);
    }

    m_session.state.LoginSucceeded = true;
    // Has to be read before it is set to 0 below. If it still holds the 0 of an earlier login,
    // that session is reported as an abnormal end, ahead of the new login entry.
    if (main.value(kTermination) != u"1") {
        m_services.userLog->send(profile, user_log_type::kAbnormalEnd);
    }
    m_services.userLog->send(profile, user_log_type::kLogin);
    main.setValue(kTermination, u"0"_s);
    main.setValue(kDeptCode, profile.deptCode);
    main.setValue(kDeptName, profile.deptName);
    authTrace(u"Init: Login -3"_s, u"OK User auth"_s);
    m_session.state.LoggedIn = true;
    LoginOutcome out;
    out.succeeded = true;
    return out;
}

// Clears the credentials first, so the next try needs them typed again or reloaded by
// LoginWindowLogic::start().
LoginOutcome LoginAttempt::fail(const QString& alertText)
{
    clearCredentials();
    authTrace(u"Init: Login -4"_s, u"auth Count"_s);
    LoginOutcome out;
    out.alertText = alertText;
    out.blink = true;
    ++m_session.state.FailedLoginCount;
    if (m_session.state.FailedLoginCount >= kLockThreshold) {
        m_services.prompt->warning(m_settings.AppTitle, session_text::LockedOut);
        // The clock is read after the warning returns, so the time spent in it does not shorten
        // the lock.
        m_lockedUntil = m_services.clock().addSecs(kLockDuration.count());
        out.lockedOut = true;
    }
    m_session.state.LoginSucceeded = false;
    return out;
}

}  // namespace vlt::client
