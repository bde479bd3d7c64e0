#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "vlt/core/Edition.h"

class QDomElement;

namespace vlt::client {

struct AppSettings;

// What the login reply tells the main window once a server-linked login has completed.
struct LoginFacts
{
    bool loggedIn = false;
    bool offline = false;
    QString userName;
    QString userId;
    QString companyName;
    bool systemPasswordFlag = false;  // ask the host for its password rules
    int minimumPasswordLength = 0;
    int passwordExpiryDays = 0;
    bool screenSaverFlag = false;
    int screenSaverMinutes = 0;
    bool passwordChangeDue = false;
    bool initialPassword = false;
    bool realtimeRequired = false;  // the policy makes the real-time watch mandatory
};

// One start of a data-protection helper. The password, when the helper needs it, is written to
// the helper's standard input and never appears among the arguments.
struct HelperStart
{
    QString program;
    QStringList arguments;
    bool passwordOnInput = false;
};

// One entry of the menu handed to the partner tray host.
struct TrayEntry
{
    QString caption;  // empty for a separator
    quint32 command = 0;
};

// The steps of the window's start that need the server or the login. The stand-alone
// implementation answers for an installation without a server; the server-linked one comes
// with the login.
class ServerWindowSteps
{
public:
    virtual ~ServerWindowSteps() = default;
    // Runs the login window and its driver to the end; the facts of the reply.
    virtual LoginFacts runLogin() = 0;
    // Asks running helpers to close, then starts `starts` (no waiting on the window thread).
    virtual void startHelpers(const QList<HelperStart>& starts) = 0;
    // The server's scan schedule reply (XML); empty when it failed.
    virtual QString fetchSchedule() = 0;
    // Reports the host's password rules, screen saver and PC information as the facts ask.
    virtual void reportHostInformation(const LoginFacts& facts) = 0;
    // Starts the log sender with notification on.
    virtual void startLogSender() = 0;
    // Hands the tray menu to the partner tray host; accepted when 1 or more.
    virtual int AddTrayParty(const QList<TrayEntry>& entries) = 0;
};

// No server: no login to run, nothing to report, no schedule.
class StandAloneWindowSteps final : public ServerWindowSteps
{
public:
    LoginFacts runLogin() override { return {}; }

    void startHelpers(const QList<HelperStart>& /*starts*/) override {}

    QString fetchSchedule() override { return {}; }

    void reportHostInformation(const LoginFacts& /*facts*/) override {}

    void startLogSender() override {}

    int AddTrayParty(const QList<TrayEntry>& /*entries*/) override { return 0; }
};

// Which logo the window shows.
enum class Logo
{
    Standard,
    Clinora,
    Tradora,
    Quintel,
    Oem,
};

// How the window hands over at the end of its start.
enum class HandOver
{
    PostReady,  // post message 9024 to itself: tray or window per AutoTray
    RunLogin,   // run the login before going on
};

// Facts the window's start reads from outside the settings.
struct InitFacts
{
    QString fileVersion = QStringLiteral("1.0.0.0");  // "major.minor.release.build"
    QString lastLog;                                  // text of the last-log file; empty when none
    bool nopwdAll = false;                            // the "NopwdAll" marker beside the program
    bool partnerProgramRunning = false;               // the partner's main program (Deskaria "1")
    bool partnerTrayLoaded = false;                   // the partner tray library could be loaded
};

// Everything the main window shows and does at its start, worked out from the settings.
struct MainWindowPlan
{
    // Texts and lists.
    QString versionText;
    QString lastLog;
    QString passwordRuleText;   // empty: the default rule text stays
    QString setupMenu9Caption;  // empty: unchanged
    QString defaultAction;      // the choice's value ("0" keep, "1" delete)
    QString trayIconFile;       // empty: the program's own icon
    QString scheduleMemo;
    QString copyrightSuffix;  // appended to the bottom strip's text
    QList<TrayEntry> partnerTray;
    QList<HelperStart> helpers;
    QStringList marks;  // the progress marks, in order
    Logo logo = Logo::Standard;
    HandOver handOver = HandOver::PostReady;

    // Scan page.
    bool fastScan = true;
    bool documents = true;
    bool images = false;
    bool archives = false;

    // Display switches.
    bool shortTrayMenu = false;  // server connection information and exit only

    // Stand-alone looks.
    bool resultResetVisible = true;
    bool setupMenu3Visible = true;
    bool reportPanelVisible = false;
    bool loggedIn = false;

    // Encryption kind.
    bool separatePathBoxVisible = false;
    bool separatePathBoxChecked = false;
    bool separatePathBoxEnabled = false;
    bool pathFieldEnabled = false;
    bool pathTitleVisible = true;
    bool encryptedCounterVisible = true;
    bool decryptedCounterVisible = true;
    bool filterAllVisible = true;
    bool filterUntreatedVisible = true;
    bool filterKeptVisible = true;
    bool filterRestoredVisible = true;
    bool defaultActionEnabled = true;

    // Automatic options.
    bool requestPatterns = false;
    bool autoLogin = false;
    bool autoExecute = false;
    bool autoTray = false;
    bool autoBoxesEnabled = true;
    bool autoLoginBoxVisible = true;

    // Partner look.
    bool callCentreVisible = false;
    bool partnerLogoFlag = false;
    bool quintelFlag = false;
    bool partnerEdition = false;
    bool endApplication = false;  // the partner program is missing: the start ends here
    bool ownTrayHidden = false;   // the partner tray host shows the menu

    // Hand-over and what follows it.
    bool stopsAfterHandOver = false;  // server-linked and the login did not complete
    bool passwordChangeReminder = false;
    bool initialPasswordReminder = false;
    bool startRealtimeWatch = false;
    bool realtimeBoxEnabled = true;
    bool startCollaboration = false;
};

// "(USB)", "(SE)", … as the version label's suffix table gives it; empty when none.
[[nodiscard]] QString versionSuffix(Edition edition, const QString& enDeKind, const QString& adlpOnOff);

// "Version 1.2.3.4" followed by one blank and the suffix when there is one.
[[nodiscard]] QString versionLabel(const QString& fileVersion, const AppSettings& settings);

// The entries handed to the partner tray host; the short list with `noViewApproval`.
[[nodiscard]] QList<TrayEntry> partnerTrayEntries(bool noViewApproval);

// One line of the server reservation memo for a `policylist` entry; empty for an unknown type.
[[nodiscard]] QString reservationMemoLine(const QDomElement& entry);

// The memo of a schedule reply (root `response`, child `policylist`), each line followed by CR LF.
// Empty, with `found` false, when `policylist` is missing or the reply is not XML.
[[nodiscard]] QString reservationMemo(const QString& reply, bool* found = nullptr);

// The helpers to start for the settings, from `systemFolder` (else `system32Folder`).
[[nodiscard]] QList<HelperStart> helperStarts(const AppSettings& settings, const QString& systemFolder);

// Applies the in-memory changes of the start to `settings` and returns what the window must show
// and do. `steps` is called for the login, the helpers, the schedule and the host report in the
// server-linked editions.
[[nodiscard]] MainWindowPlan planMainWindow(AppSettings& settings, const InitFacts& facts, ServerWindowSteps& steps);

}  // namespace vlt::client
