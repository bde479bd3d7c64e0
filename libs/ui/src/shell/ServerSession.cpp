/*
 * Runs the login to the server and does the work that needs the logged-in session afterwards. One
 * Parts object owns the session, the server link and the login helpers, and the login window, the
 * login driver and the later log messages all work on that same session. runLogin hands the driver
 * a set of callbacks, one of which opens the login dialog, and reads the result out of the session
 * once the driver returns. The schedule and the host reports go through plain C calls, so text is
 * converted from the ANSI code page on the way in.
 */
#include "vlt/ui/shell/ServerSession.h"

#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "kqEndeLink.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/session/LastLoginRecord.h"
#include "vlt/client/session/LogModuleLauncher.h"
#include "vlt/client/session/LoginAttempt.h"
#include "vlt/client/session/LoginDriver.h"
#include "vlt/client/session/LoginWindowLogic.h"
#include "vlt/client/session/PasswordCheck.h"
#include "vlt/client/session/ServerLink.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/session/UserLog.h"
#include "vlt/client/settings/Autostart.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/window/RemoteScanRequest.h"
#include "vlt/client/window/ShellRules.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/hostinfo/VltHostInfo.h"
#include "vlt/ui/session/TFormLogin.h"
#include "vlt/ui/session/TFormServerInfo.h"
#include "vlt/ui/settings/SettingsNotebook.h"

namespace vlt::ui {

using namespace Qt::StringLiterals;

namespace {

// The values are matched by position, so their order has to follow the field order of
// client::LoginChoices; swapping two of them would still compile.
client::LoginChoices choicesOf(const LoginChecks& checks)
{
    return {checks.autoLogin, checks.autoExecute, checks.autoTray};
}

// Does not return when the outcome ends the process. std::exit does not unwind the stack, so the
// destructors of local objects in the callers do not run then.
LoginOutcome windowOutcome(const client::LoginOutcome& outcome, bool loggedIn)
{
    if (outcome.endProcess) {
        // The user is disabled, or declined both takeover questions: the run ends here.
        std::exit(0);
    }
    return {loggedIn, outcome.alertText, outcome.blink};
}

// Gives the absolute folder with a closing slash, so a file name can be appended directly:
// "/var/a/b.dat" becomes "/var/a/".
QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath() + u'/';
}

// Waits in a nested event loop, so painting, timers and input go on during the pause. Callers must
// therefore expect other handlers to run before this returns.
void waitResponsive(std::chrono::milliseconds pause)
{
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// Members are built in the order they are declared, not in the order of the initialiser list.
// Later ones are handed earlier ones (userLog takes link, attempt takes session and lastLogin,
// window takes attempt and logModule), so moving a declaration up can pass on an object that is
// not built yet. Destruction runs in reverse.
struct ServerSession::Parts
{
    Parts(client::ScanSession& scan,
          platform::InstanceBus& bus,
          platform::ProcessLauncher& launcher,
          const platform::HostIdentity& host)
        : settings(scan.settings())
        , writer(scan.dataKey(), scan.prompt())
        , lastLogin(settings.paths.programFolder + client::LastLoginRecord::kFileName, scan.dataKey(), writer)
        , userLog(scan.gate(), scan.templates(), link, scan.pendingLog(), scan.trace())
        , autostart(client::AutostartWriter::defaultFolder(), client::AutostartWriter::defaultCommand(settings))
        , logModule(scan.gate(),
                    launcher,
                    bus,
                    scan.prompt(),
                    settings.AppTitle,
                    settings.paths.programFolder,
                    folderOf(settings.paths.pendingSendFile))
        , attempt(session,
                  settings,
                  client::LoginServices{&scan.templates(),
                                        &link,
                                        &scan.prompt(),
                                        &scan.trace(),
                                        &lastLogin,
                                        &userLog,
                                        &autostart,
                                        &host,
                                        [] {
                                            // Passed as a function so that the time is read at
                                            // each call and not once at construction.
                                            return QDateTime::currentDateTime();
                                        }})
        , window(session,
                 settings,
                 attempt,
                 writer,
                 scan.prompt(),
                 logModule,
                 client::CompanySeams{[](const QString& companyId, const QString& serverHost, int port) {
                                          // The converted strings are temporaries that live until
                                          // the whole call expression ends, which keeps both
                                          // pointers valid during the call.
                                          return VLTSrvCommCompany(vlt::ansi::fromUnicode(companyId).constData(),
                                                                   vlt::ansi::fromUnicode(serverHost).constData(),
                                                                   port);
                                      },
                                      [](const QString& site) {
                                          // The local copy supplies the null-terminated UTF-16
                                          // text and keeps it alive through the call.
                                          const std::u16string text = site.toStdU16String();
                                          (void)edl_SetSiteInfo(text.c_str());
                                      }})
    {}

    // A reference to the settings of the scan session, so changes made during login are seen there
    // too. The scan session has to outlive this object.
    client::AppSettings& settings;
    client::Session session;
    client::LinkServerLink link;
    client::SettingsWriter writer;
    client::LastLoginRecord lastLogin;
    client::UserLogSender userLog;
    client::AutostartWriter autostart;
    client::LogModuleLauncher logModule;
    client::LoginAttempt attempt;
    client::LoginWindowLogic window;
};

ServerSession::ServerSession(client::ScanSession& scan,
                             platform::InstanceBus& bus,
                             platform::ProcessLauncher& launcher,
                             const platform::HostIdentity& host,
                             std::function<void(quint32 message)> postToMain)
    : m_scan(scan)
    , m_postToMain(std::move(postToMain))
    , m_parts(std::make_unique<Parts>(scan, bus, launcher, host))
{
    // The login starts from what start-up read: the company and, for automatic login, the user.
    const client::StartupProfile& known = m_parts->settings.profile;
    client::Session& session = m_parts->session;
    session.profile.companyId = known.companyId;
    session.profile.userId = known.userId;
    session.profile.password = known.loginPassword;
    session.profile.userType = known.userType;
    session.policy.forcedTerminationFlag = known.forcedTermination;
    session.policy.decryptPermission = known.decryptPermission;
    // Registered after m_parts is built, because the callback reaches the log module through it.
    m_scan.setLogModule([this](bool notify) { return runLogModule(notify); });
}

// Defaulted here and not in the header because unique_ptr needs the complete Parts type to delete
// it.
ServerSession::~ServerSession() = default;

const client::Session& ServerSession::session() const
{
    return m_parts->session;
}

// Connects the dialog to the window logic: start() decides what the dialog first shows, and the
// hooks pass the user's actions on to p.window. It blocks until the dialog closes and returns
// nothing; the result is left in the shared session, where runLogin reads it.
void ServerSession::runLoginWindow()
{
    Parts& p = *m_parts;
    const client::LoginWindowStart start = p.window.start();
    LoginSetup setup;
    setup.caption = p.settings.AppTitle;
    setup.userId = start.userId;
    setup.autoLogin = start.boxes.autoLogin;
    setup.autoExecute = start.boxes.autoExecute;
    setup.autoTray = start.boxes.autoTray;
    setup.startAutomatic = start.postAutoLogin;
    setup.noViewAutoLogin = start.hideAutoLoginBox;
    // The sense is reversed: the logic says whether the boxes may be changed, the dialog wants to
    // know whether they are enforced.
    setup.enforceAuto = !start.boxesEnabled;
    setup.companyFirst = start.companyPanel;

    LoginHooks hooks;
    hooks.prompt = &m_scan.prompt();
    hooks.login = [&p](const QString& userId, const QString& password, const LoginChecks& checks) {
        client::LoginOutcome outcome;
        const client::LoginButtonResult result = p.window.loginButton(userId, password, choicesOf(checks), &outcome);
        // Whether the login counts as done comes from the button result here, while the automatic
        // login below takes it from LoggedIn in the session.
        return windowOutcome(outcome, result == client::LoginButtonResult::Close);
    };
    hooks.autoLogin = [&p](const LoginChecks& checks) {
        const client::LoginOutcome outcome = p.window.autoLogin(choicesOf(checks));
        return windowOutcome(outcome, p.session.state.LoggedIn);
    };
    hooks.companyConfirmed = [&p](const QString& companyId) {
        return p.window.confirmCompany(companyId) == client::CompanyResult::Accepted;
    };
    hooks.serverInfo = [this] {
        Parts& parts = *m_parts;
        // Declared before the dialog so that it outlives the confirm hook, which refers to it.
        client::ServerInfoForm form(parts.settings, parts.link, parts.writer, m_scan.prompt());
        ServerInfoHooks infoHooks;
        infoHooks.confirm = [&form](const QString& host, const QString& port) {
            const client::ServerInfoOutcome outcome = form.confirm(host, port);
            // The second value is true exactly when there is a message to show.
            return ServerInfoOutcome{outcome.message, !outcome.message.isEmpty(), outcome.close};
        };
        TFormServerInfo dialog(form.initialHost(), form.initialPort(), std::move(infoHooks));
        dialog.exec();
    };
    hooks.locked = [&p] {
        return !p.attempt.loginAllowed();
    };
    hooks.closing = [&p](const LoginChecks&) {
        p.window.closed();
    };

    // Setup and hooks are moved from and must not be used afterwards. The hooks refer to this
    // object and its parts, which stay alive because exec() blocks here.
    TFormLogin login(std::move(setup), std::move(hooks));
    login.exec();
}

// Runs the driver and then copies the session into plain facts for the caller. Without a login
// only loggedIn is set and the other facts keep their defaults.
client::LoginFacts ServerSession::runLogin()
{
    Parts& p = *m_parts;
    client::LoginDriverSeams seams;
    seams.runLoginWindow = [this] {
        runLoginWindow();
    };
    seams.postToMain = [this](quint32 message) {
        // This message is dealt with here and is not passed on to the main window. The zero timer
        // leaves the exit to the event loop, because an exit call made before a loop runs has no
        // effect.
        if (message == client::kMessageAppClose) {
            // The login did not complete: the run ends before the window is shown.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return;
        }
        m_postToMain(message);
    };
    // Pattern lists come with the installation; the server's pattern download is not offered.
    seams.requestPatterns = [] {
    };
    seams.pause = waitResponsive;
    seams.wyvexRunning = client::wyvexRunning;
    client::LoginDriver driver(
        p.session, p.settings, m_scan.templates(), p.link, m_scan.prompt(), m_scan.trace(), seams, {});
    driver.ActionLoginForm();

    const client::Session& s = p.session;
    client::LoginFacts facts;
    facts.loggedIn = s.state.LoggedIn;
    if (!facts.loggedIn) {
        return facts;
    }
    // Reached only after a login, so a failed one does not replace the user in the scan session.
    p.settings.LoginSucceeded = s.state.LoginSucceeded;
    m_scan.setUser(s.profile);
    facts.offline = s.state.OfflineLogin;
    facts.userName = s.profile.userName;
    facts.userId = s.profile.userId;
    facts.companyName = s.profile.companyName;
    facts.systemPasswordFlag = s.policy.systemPasswordSetup;
    facts.minimumPasswordLength = s.policy.systemPasswordMinLength;
    facts.passwordExpiryDays = s.policy.systemPasswordExpirationPeriod;
    facts.screenSaverFlag = s.policy.screenSaverActivation;
    facts.screenSaverMinutes = s.policy.screenSaverWaitingMinutes;
    // The policy flag is text, and only exactly "1" counts as set; an empty value or "0" gives
    // false. The realtime flag below follows the same rule.
    facts.passwordChangeDue = s.policy.needChangePassword == u"1"_s;
    facts.initialPassword = s.policy.passwordMustChange;
    facts.realtimeRequired = s.policy.realtimeObservation == u"1"_s;
    return facts;
}

void ServerSession::startHelpers(const QList<client::HelperStart>& /*starts*/)
{
    // No data-protection helper programs are installed with the Linux client.
}

// Returns an empty string only for a failed call or an empty reply. A reply without a schedule is
// traced but still returned, so the caller has to check the content itself.
QString ServerSession::fetchSchedule()
{
    // Filled with zeros so that the text ends properly even if the call writes nothing; the
    // conversion below stops at the first zero byte.
    std::vector<char> buffer(VLT_HOSTINFO_BUFFER_SIZE, '\0');
    if (VLTSrvComm7(buffer.data()) != 1) {
        std::vector<char> reason(VLT_HOSTINFO_BUFFER_SIZE, '\0');
        tsy_GetLastError(reason.data());
        m_scan.trace().trace(0, u"Schedule from server fail: "_s, vlt::ansi::toUnicode(QByteArray(reason.data())));
        return {};
    }
    QString reply = vlt::ansi::toUnicode(QByteArray(buffer.data()));
    // The parsed memo is dropped; the call only serves to learn whether the reply holds a
    // schedule.
    bool found = false;
    (void)client::reservationMemo(reply, &found);
    if (!found) {
        m_scan.trace().trace(0, u"Schedule doesnt exist"_s, reply);
    }
    return reply;
}

// Both flags are traced whatever their value, but the password and screen saver calls are made
// only when their flag is on. The PC information is sent in either case. The facts are expected to
// come from a completed runLogin.
void ServerSession::reportHostInformation(const client::LoginFacts& facts)
{
    m_scan.trace().trace(0, u"PCSystem: PWDFlag"_s, facts.systemPasswordFlag ? u"1"_s : u"0"_s);
    if (facts.systemPasswordFlag) {
        VLTSvrOSAcc(facts.minimumPasswordLength, facts.passwordExpiryDays);
    }
    m_scan.trace().trace(0, u"PCSystem: ScreenFlag"_s, facts.screenSaverFlag ? u"1"_s : u"0"_s);
    if (facts.screenSaverFlag) {
        VLTSvrScreens(facts.screenSaverMinutes);
    }
    VLTSvrPCInfo();
    m_scan.trace().trace(0, u"PCSystem:"_s, u"PCInfo Upload"_s);
}

void ServerSession::startLogSender()
{
    (void)runLogModule(true);
}

int ServerSession::AddTrayParty(const QList<client::TrayEntry>& /*entries*/)
{
    return 0;
}

// The one way to the log module: the callback set in the constructor, startLogSender and the
// settings notebook all come through here.
bool ServerSession::runLogModule(bool notify)
{
    return m_parts->logModule.run(notify);
}

// Sends under the user profile the session holds at this moment. The result is dropped, so callers
// do not learn of a failed send.
void ServerSession::sendUserLog(QStringView logType, const QString& logData)
{
    (void)m_parts->userLog.send(m_parts->session.profile, logType, logData);
}

// Fills in just these two callbacks and leaves the rest of the services alone. Both capture this
// object, which must outlive their use.
void ServerSession::addTo(SettingsNotebookServices& services)
{
    services.sendUserLog = [this](const QString& description) {
        sendUserLog(client::user_log_type::kSettingsSaved, description);
    };
    services.notifyLogModule = [this] {
        (void)runLogModule(true);
    };
}

}  // namespace vlt::ui
