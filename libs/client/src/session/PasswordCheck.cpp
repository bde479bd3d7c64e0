/*
 * Holds the logic of two dialogs. PasswordCheck confirms a password, either against the local
 * termination verifier in exit mode or by asking the server, and locks itself after too many
 * refusals. Its count and lock time live in the main settings, where close() saves them, so a lock
 * outlasts the dialog. ServerInfoForm checks a typed host and port, hands them to the link and
 * writes them to the settings.
 */
#include "vlt/client/session/PasswordCheck.h"

#include <algorithm>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/PasswordVerifier.h"
#include "vlt/client/session/ServerLink.h"
#include "vlt/client/session/SessionMessages.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QString kPasswordCount = u"PasswordCount"_s;
const QString kPasswordTime = u"PasswordTime"_s;
// confirm() writes the lock time in this format and lockCheck() reads it back, so both have to use
// the same one.
const QString kTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;

}  // namespace

PasswordCheck::PasswordCheck(Mode mode,
                             AppSettings& settings,
                             const Session& session,
                             const InterfaceTemplates& templates,
                             ServerLink& link,
                             UserPrompt& prompt,
                             std::function<QDateTime()> clock)
    : m_mode(mode)
    , m_settings(settings)
    , m_session(session)
    , m_templates(templates)
    , m_link(link)
    , m_prompt(prompt)
    , m_clock(std::move(clock))
{}

PasswordLockState PasswordCheck::open()
{
    m_confirmed = false;
    return lockCheck();
}

// Works out the state from the settings on each call, and resets the count when a lock has run
// out.
PasswordLockState PasswordCheck::lockCheck()
{
    PasswordLockState state;
    state.title = m_mode == Mode::Exit ? session_text::ExitPasswordTitle : session_text::PasswordTitle;
    SettingsDocument& main = m_settings.main;
    bool ok = false;
    // A missing or unreadable count is taken as no failures.
    int count = main.value(kPasswordCount).trimmed().toInt(&ok);
    if (!ok) {
        count = 0;
    }
    const QString until = main.value(kPasswordTime).trimmed();
    // The count has to exceed kLockAfter, so that many refusals are free and the next one locks. A
    // lock time is stored from the first refusal on, but has no effect until then.
    if (count <= kLockAfter || until.isEmpty()) {
        return state;
    }
    const QDateTime end = QDateTime::fromString(until, kTimeFormat);
    // A time that does not read as one cannot be waited for: the lock ends as if it had run out.
    if (!end.isValid() || m_clock() >= end) {
        // The old time may stay, because a count of 0 already means unlocked.
        main.setValue(kPasswordCount, u"0"_s);
        return state;
    }
    state.usable = false;
    state.title = until + session_text::PasswordLockedSuffix;
    return state;
}

PasswordConfirmOutcome PasswordCheck::confirm(const QString& typed)
{
    PasswordConfirmOutcome out;
    // Exit mode does not contact the server and closes the dialog whether or not the password
    // matched; the answer is kept in m_exitMatched.
    if (m_mode == Mode::Exit) {
        m_exitMatched = PasswordMatches(m_session.policy.forcedTerminationVerifier, typed);
        out.close = true;
        return out;
    }
    // During a lock nothing is sent, and neither the count nor the end time moves.
    if (!lockCheck().usable) {
        return out;
    }
    const QString body = m_templates.section(request_header::kUserLogin);
    if (body.isEmpty()) {
        m_prompt.warning(m_settings.AppTitle, EmptyTemplateMessage(EmptyTemplatePlace::UserLogin));
        return out;
    }
    const QString request =
        FillPlaceholders(
            body,
            {{u"COMPANYID", m_session.profile.companyId}, {u"USERID", m_session.profile.userId}, {u"PASSWORD", typed}})
            .left(kRequestLimit);
    const int result = m_link.requestUserCert(request, m_session.profile.userId).result;
    SettingsDocument& main = m_settings.main;
    // Only 1 confirms. Every other result, a negative one included, counts as a refusal.
    if (result == 1) {
        m_confirmed = true;
        main.setValue(kPasswordCount, u"0"_s);
        main.setValue(kPasswordTime, QString());
        lockCheck();
        out.close = true;
        return out;
    }
    m_confirmed = false;
    const int count = main.value(kPasswordCount).trimmed().toInt() + 1;
    main.setValue(kPasswordCount, QString::number(count));
    // Each refusal moves the end time forward, so the lock is measured from the latest one.
    main.setValue(kPasswordTime, m_clock().addSecs(qint64{kLockMinutes} * 60).toString(kTimeFormat));
    // The refusal that starts the lock gives no message; lockCheck() then puts the end time in the
    // title.
    if (lockCheck().usable) {
        out.message = session_text::PasswordRefused(count);
    }
    return out;
}

// The request holds pointers into m_settings, so it must not be kept beyond this call.
void PasswordCheck::close(SettingsWriter& writer)
{
    SaveAllRequest request;
    request.mainPath = m_settings.paths.mainSettingsFile;
    request.main = &m_settings.main;
    if (m_settings.server && !m_settings.paths.serverSettingsFile.isEmpty()) {
        request.serverPath = m_settings.paths.serverSettingsFile;
        request.server = &*m_settings.server;
    }
    request.mainFailureNumber = 7;
    request.serverFailureNumber = 7;
    request.caption = m_settings.AppTitle;
    SaveAllSettings(writer, m_prompt, request);
}

ServerInfoForm::ServerInfoForm(AppSettings& settings, ServerLink& link, SettingsWriter& writer, UserPrompt& prompt)
    : m_settings(settings)
    , m_link(link)
    , m_writer(writer)
    , m_prompt(prompt)
{}

QString ServerInfoForm::initialHost() const
{
    return m_settings.commSource().value(keys::ServerHost1).trimmed();
}

QString ServerInfoForm::initialPort() const
{
    const QString port = m_settings.commSource().value(keys::ServerPort);
    return port.isEmpty() ? u"9900"_s : port;
}

// Nothing is changed until the port has passed the check. Then the link, the stored settings and
// the running values are all updated before the files are written.
ServerInfoOutcome ServerInfoForm::confirm(const QString& host, const QString& port)
{
    ServerInfoOutcome out;
    SettingsDocument& source = m_settings.commSource();
    const QString object = source.value(keys::ServerHost2);
    bool ok = false;
    const QString portText = port.trimmed();
    const int portNumber = portText.toInt(&ok);
    // Digits only, and a port a connection can use.
    const bool digitsOnly = !portText.isEmpty() && std::all_of(portText.cbegin(), portText.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    // A number too large for int fails through ok, while 0 and 70000 fail on the range.
    if (!ok || !digitsOnly || portNumber < 1 || portNumber > 65535) {
        out.message = session_text::PortNotNumber;
        return out;
    }
    (void)m_link.setServerInfo(host, object, portNumber);
    source.setValue(keys::ServerHost1, host);
    source.setValue(keys::ServerPort, port);
    m_settings.serverHost = host;
    m_settings.serverPort = portNumber;

    const bool mainSaved = m_writer.write(m_settings.paths.mainSettingsFile, m_settings.main.toText());
    out.message = mainSaved ? session_text::ServerInfoSaved : session_text::ServerInfoNotSaved;
    if (m_settings.server && !m_settings.paths.serverSettingsFile.isEmpty()
        && !m_writer.write(m_settings.paths.serverSettingsFile, m_settings.server->toText())) {
        m_prompt.warning(m_settings.AppTitle, session_text::ServerSettingsNotSaved);
    }
    if (m_settings.comm && !m_settings.paths.commSettingsFile.isEmpty()
        && !m_writer.write(m_settings.paths.commSettingsFile, m_settings.comm->toText())) {
        m_prompt.warning(m_settings.AppTitle, session_text::ServerSettingsNotSavedAt(2));
    }
    // The main file alone decides whether the form closes. If it was not written the form stays
    // open, though the new host and port are already in use.
    out.close = mainSaved;
    return out;
}

}  // namespace vlt::client
