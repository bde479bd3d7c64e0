/*
 * Turns the loaded settings, some facts about the start and the login result into a
 * MainWindowPlan, which says what the main window shows, enables and fills in. planMainWindow
 * drives it: encryption kind, automatic options and partner look work in that order on one shared
 * plan, and the ServerWindowSteps then log in, start helpers and fetch the schedule. Some of these
 * steps also write to AppSettings, so later readers of the settings see the forced values. The
 * plan is returned early, partly filled, when the partner look ends the application or a linked
 * client is not logged in.
 */
#include "vlt/client/window/MainWindowInit.h"

#include <array>

#include <QDomDocument>
#include <QDomElement>

#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

const QString kPartnerIcon = u"oem1.ico"_s;

QString child(const QDomElement& entry, const QString& name)
{
    // A missing child gives a null element whose text is empty, so callers get an empty string and
    // need no check of their own.
    return entry.firstChildElement(name).text();
}

// "일요일 " … "토요일 " for "1" … "7"; empty for anything else.
QString weekday(const QString& day)
{
    // The blank at the end of each name lets reservationMemoLine append the hour directly.
    static const std::array<QString, 7> names{
        u"일요일 "_s, u"월요일 "_s, u"화요일 "_s, u"수요일 "_s, u"목요일 "_s, u"금요일 "_s, u"토요일 "_s};
    bool ok = false;
    const int n = day.toInt(&ok);
    // The range test guards the array index: "1" reads names[0] and "7" reads names[6].
    return ok && n >= 1 && n <= 7 ? names[static_cast<std::size_t>(n - 1)] : QString();
}

// Later blocks override earlier ones here: the path field first follows EncryptFilePathCheck and
// is then switched off again for kind "2", so the order of the blocks must stay.
void applyEncryptionKind(AppSettings& settings, MainWindowPlan& plan)
{
    plan.separatePathBoxVisible = settings.EnDeKind == u"1";
    if (plan.separatePathBoxVisible) {
        plan.decryptedCounterVisible = false;
        plan.filterAllVisible = false;
        plan.filterUntreatedVisible = false;
        plan.filterKeptVisible = false;
        plan.filterRestoredVisible = false;
    }
    const bool separatePath = settings.EncryptFilePathCheck == u"1";
    plan.separatePathBoxChecked = separatePath;
    plan.separatePathBoxEnabled = separatePath;
    plan.pathFieldEnabled = separatePath;
    // The title and the check box exclude each other: kind "1" shows the box, any other kind the
    // title.
    plan.pathTitleVisible = !plan.separatePathBoxVisible;
    if (settings.EnDeKind == u"2") {
        plan.encryptedCounterVisible = false;
        plan.decryptedCounterVisible = false;
        // The setting itself is overwritten, not just the plan, so code that reads DefaultAction
        // later also gets "1".
        settings.DefaultAction = u"1"_s;
        plan.defaultActionEnabled = false;
        plan.pathFieldEnabled = false;
        plan.filterUntreatedVisible = false;
        plan.filterKeptVisible = false;
        plan.filterRestoredVisible = false;
    }
    // Read last so that the value forced for kind "2" reaches the plan.
    plan.defaultAction = settings.DefaultAction;
}

void applyAutomaticOptions(AppSettings& settings, MainWindowPlan& plan)
{
    if (!settings.serverLinked) {
        plan.requestPatterns = true;
        plan.marks << u"15-6"_s << u"15-7"_s << u"15-8"_s << u"15-9"_s;
    }
    // Enforcement changes the settings before they are copied below. With EnforceAuto "1" and
    // AutoTray false, both the setting and plan.autoTray end up true, and the boxes are disabled.
    if (settings.EnforceAuto == u"1") {
        settings.AutoExecute = true;
        settings.AutoLogin = true;
        settings.AutoTray = true;
        plan.autoBoxesEnabled = false;
    }
    plan.autoLogin = settings.AutoLogin;
    plan.autoExecute = settings.AutoExecute;
    plan.autoTray = settings.AutoTray;
}

// Shared by the partner looks that also show the call centre; the Quintel case at the end of
// applyPartnerLook sets its fields directly and leaves callCentreVisible as it was.
void usePartnerIcon(MainWindowPlan& plan, bool partnerLogo)
{
    plan.trayIconFile = kPartnerIcon;
    plan.callCentreVisible = true;
    plan.partnerLogoFlag = partnerLogo;
    plan.partnerEdition = true;
}

void applyQuintel(const SettingsDocument& source, MainWindowPlan& plan)
{
    // Replaces whatever logo is already in the plan, so its place among the other look steps
    // decides which one wins.
    if (source.value(keys::QuintelMode) == u"1") {
        plan.logo = Logo::Quintel;
        plan.quintelFlag = true;
    }
}

void applyClinoraOrTradora(const SettingsDocument& source, MainWindowPlan& plan)
{
    // Clinora takes precedence when both values are "1"; when neither is, the logo stays
    // unchanged.
    if (source.value(keys::HaldenClinora) == u"1") {
        plan.logo = Logo::Clinora;
    } else if (source.value(keys::HaldenTradora) == u"1") {
        plan.logo = Logo::Tradora;
    }
}

// False when the start ends here (the partner program is not running).
bool applyPartnerLook(AppSettings& settings, const InitFacts& facts, MainWindowPlan& plan)
{
    SettingsDocument& comm = settings.commSource();
    // Two separate paths: without loaded comm settings Quintel is tried first and blocks the other
    // partners, while with them it is applied last and overrides them. The Deskaria cases exist in
    // the second path alone.
    if (!settings.CommSettingsLoaded) {
        plan.marks << u"15-C"_s;
        applyQuintel(comm, plan);
        if (!plan.quintelFlag && (comm.has(keys::HaldenClinora) || comm.has(keys::HaldenTradora))) {
            applyClinoraOrTradora(comm, plan);
        }
        if (plan.quintelFlag) {
            usePartnerIcon(plan, false);
        } else if (plan.logo != Logo::Standard) {
            usePartnerIcon(plan, true);
        }
        // The OEM logo is a fallback for a plan that still has the standard logo. This path reads
        // the OEM value from the main settings, the other one from the comm source.
        if (plan.logo == Logo::Standard && settings.main.value(keys::OEM) == u"1") {
            plan.logo = Logo::Oem;
        }
        return true;
    }
    plan.marks << u"15-A"_s;
    if (comm.has(keys::HaldenClinora) || comm.has(keys::Deskaria) || comm.has(keys::HaldenTradora)) {
        plan.marks << u"15-B"_s;
        applyClinoraOrTradora(comm, plan);
        if (comm.has(keys::Deskaria)) {
            const QString deskaria = comm.value(keys::Deskaria);
            // Value "2" just changes the tray icon. Value "1" ties this client to the partner
            // program, so the start ends if that program is not running. Other values change
            // nothing.
            if (deskaria == u"2") {
                plan.trayIconFile = kPartnerIcon;
            } else if (deskaria == u"1") {
                if (!facts.partnerProgramRunning) {
                    plan.endApplication = true;
                    return false;
                }
                // With the partner's tray loaded, this client hides its own icon and hands over
                // its menu entries; otherwise it keeps its own tray with the partner icon.
                if (facts.partnerTrayLoaded) {
                    plan.ownTrayHidden = true;
                    plan.partnerTray = partnerTrayEntries(settings.NoViewApproval);
                } else {
                    plan.trayIconFile = kPartnerIcon;
                }
            }
        }
        // Runs after the Deskaria cases, so a Clinora or Tradora logo also sets the tray icon file
        // and the partner flags whatever Deskaria chose.
        if (plan.logo != Logo::Standard) {
            usePartnerIcon(plan, true);
        }
    }
    // Comes after the other partners so that Quintel replaces their logo, and the block below
    // clears the partnerLogoFlag they may have set.
    applyQuintel(comm, plan);
    if (plan.quintelFlag) {
        plan.trayIconFile = kPartnerIcon;
        plan.partnerLogoFlag = false;
        plan.partnerEdition = true;
    }
    if (plan.logo == Logo::Standard && comm.value(keys::OEM) == u"1") {
        plan.logo = Logo::Oem;
    }
    return true;
}

void applyPasswordAndWatch(const AppSettings& settings,
                           const InitFacts& facts,
                           const LoginFacts& login,
                           MainWindowPlan& plan)
{
    // An initial password shows its own reminder in place of the one for a due change, so the two
    // never appear together. nopwdAll suppresses both.
    if (!facts.nopwdAll) {
        plan.passwordChangeReminder = login.passwordChangeDue && !login.initialPassword;
        plan.initialPasswordReminder = login.initialPassword;
    }
    // The local setting does not start the watch while the initial password is still in use. The
    // server's demand below has no such condition, and it also locks the box so the user cannot
    // switch the watch off.
    if (!login.initialPassword && settings.main.value(keys::RealTimeSet) == u"1") {
        plan.startRealtimeWatch = true;
    }
    if (login.realtimeRequired) {
        plan.startRealtimeWatch = true;
        plan.realtimeBoxEnabled = false;
    }
    // User name "A" with id "b" gives " / A (b)", and an offline login makes it " / A (b) -
    // Offline".
    plan.copyrightSuffix = u" / "_s + login.userName + u" ("_s + login.userId + u')';
    if (login.offline) {
        plan.copyrightSuffix += u" - Offline"_s;
    }
    plan.startCollaboration = true;
}

}  // namespace

// The edition is tested first, so a standalone client gets "(USB)" whatever the other two values
// are. An unknown kind gives an empty suffix.
QString versionSuffix(Edition edition, const QString& enDeKind, const QString& adlpOnOff)
{
    if (edition == Edition::StandAlone) {
        return u"(USB)"_s;
    }
    if (enDeKind == u"1") {
        static const std::array<QString, 4> suffixes{u"(SE)"_s, u"(AD)"_s, u"(SEA)"_s, u"(SEN)"_s};
        bool ok = false;
        const int n = adlpOnOff.toInt(&ok);
        // The length test keeps out texts such as "01" that toInt would accept. "2" gives "(SEA)",
        // while "4" or an empty value gives no suffix.
        return ok && adlpOnOff.size() == 1 && n >= 0 && n <= 3 ? suffixes[static_cast<std::size_t>(n)] : QString();
    }
    if (enDeKind == u"2") {
        return adlpOnOff == u"3" ? u"(EX) (EX-SEN)"_s : u"(EX)"_s;
    }
    return {};
}

QString versionLabel(const QString& fileVersion, const AppSettings& settings)
{
    QString text = u"Version "_s + fileVersion;
    const QString suffix = versionSuffix(settings.EditionCode, settings.EnDeKind, settings.ADLPONOFF);
    // The blank is added together with the suffix, so a label without one does not end in a space:
    // "Version 1.2" against "Version 1.2 (EX)".
    if (!suffix.isEmpty()) {
        text += u' ' + suffix;
    }
    return text;
}

QList<TrayEntry> partnerTrayEntries(bool noViewApproval)
{
    // The short list keeps the ids of the long one for the same captions, so a command handler
    // need not know which list was shown.
    if (noViewApproval) {
        return {{u"VLT 열기"_s, 10130}, {u"서버연결 정보"_s, 10125}, {QString(), 0}, {u"종료"_s, 10129}};
    }
    return {{u"VLT 열기"_s, 10130},
            {u"복호화결재"_s, 10124},
            {u"서버연결 정보"_s, 10125},
            {u"다시 시작하기"_s, 10126},
            {QString(), 0},
            {u"탐지로그"_s, 10128},
            {u"종료"_s, 10129}};
}

QString reservationMemoLine(const QDomElement& entry)
{
    // The type selects which set of fields is read, as each schedule type has its own hour and
    // minute elements. An unknown or missing type gives an empty line, which reservationMemo
    // leaves out.
    const QString type = child(entry, u"searchscheduletype"_s);
    if (type == u"2") {
        return u"매일 "_s + child(entry, u"searchhoursforday"_s) + u"시 "_s + child(entry, u"searchminutesforday"_s)
               + u"분"_s;
    }
    if (type == u"3") {
        return child(entry, u"searchspecifieddate"_s) + u" 일 "_s + child(entry, u"searchhoursforspecifieddate"_s)
               + u"시 "_s + child(entry, u"searchminutesforspecifieddate"_s) + u"분"_s;
    }
    if (type == u"1") {
        // No blank is needed before the hour because weekday brings one: day "2", hour "9", minute
        // "5" give "매주 월요일 9시 5분".
        return u"매주 "_s + weekday(child(entry, u"dayofweekforweek"_s)) + child(entry, u"searchhoursforweek"_s)
               + u"시 "_s + child(entry, u"searchminutesforweek"_s) + u"분"_s;
    }
    if (type == u"0") {
        const QString day = weekday(child(entry, u"dayofweekformonth"_s));
        // The blank before the weekday is added when there is a weekday to show. Week "2", day
        // "3", hour "10", minute "0" give "매월 2번째 화요일 10시 0분".
        return u"매월 "_s + child(entry, u"nthweekformonth"_s) + u"번째"_s + (day.isEmpty() ? QString() : u' ' + day)
               + child(entry, u"searchhoursformonth"_s) + u"시 "_s + child(entry, u"searchminutesformonth"_s) + u"분"_s;
    }
    return {};
}

// Tells an unusable reply from an empty schedule: a policylist without entries sets found to true
// and still returns an empty memo. found may be null when the caller does not need the difference.
QString reservationMemo(const QString& reply, bool* found)
{
    QDomDocument document;
    const bool parsed = static_cast<bool>(document.setContent(reply));
    // Harmless after a failed parse, since a null document element returns null children; parsed
    // is checked in the next line.
    const QDomElement list = document.documentElement().firstChildElement(u"policylist"_s);
    const bool present = parsed && document.documentElement().tagName() == u"response" && !list.isNull();
    if (found != nullptr) {
        *found = present;
    }
    QString memo;
    if (!present) {
        return memo;
    }
    for (QDomElement entry = list.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        const QString line = reservationMemoLine(entry);
        if (!line.isEmpty()) {
            memo += line + u"\r\n"_s;
        }
    }
    return memo;
}

QList<HelperStart> helperStarts(const AppSettings& settings, const QString& systemFolder)
{
    const auto both = [&systemFolder](const QStringList& arguments, bool password) {
        // Folder and program name are joined as they are, so systemFolder must end with a
        // separator. Both programs get the same arguments and password flag.
        return QList<HelperStart>{{systemFolder + u"kqTessalySpace"_s, arguments, password},
                                  {systemFolder + u"kqTessalySpaceX"_s, arguments, password}};
    };
    // Outside kind "1", value "3" is the one that needs helpers; inside it, "1", "2" and "3" do,
    // and "2" alone asks for the password.
    if (settings.EnDeKind != u"1") {
        return settings.ADLPONOFF == u"3" ? both({}, false) : QList<HelperStart>{};
    }
    if (settings.ADLPONOFF == u"1" || settings.ADLPONOFF == u"3") {
        return both({}, false);
    }
    if (settings.ADLPONOFF == u"2") {
        // Why: a command line is readable by every local user; the password goes over a pipe.
        return both({u"/vlt:sea"_s}, true);
    }
    return {};
}

MainWindowPlan planMainWindow(AppSettings& settings, const InitFacts& facts, ServerWindowSteps& steps)
{
    MainWindowPlan plan;
    plan.versionText = versionLabel(facts.fileVersion, settings);
    plan.lastLog = facts.lastLog;
    plan.shortTrayMenu = settings.NoViewApproval;
    if (settings.PWD39) {
        plan.passwordRuleText = u"3. 영문(대소문자),숫자,특수문자 중 3가지 조합 9자리 이상"_s;
    }
    const bool standalone = settings.EditionCode == Edition::StandAlone;
    // loggedIn is set here for the unlinked case; with a server link the result of runLogin
    // replaces it further down.
    if (standalone) {
        plan.resultResetVisible = false;
        plan.setupMenu3Visible = false;
        plan.reportPanelVisible = true;
        plan.setupMenu9Caption = u"제품정보 및 문의"_s;
        plan.loggedIn = true;
    }
    applyEncryptionKind(settings, plan);
    applyAutomaticOptions(settings, plan);
    // Returns before any server step is called, so an ending application neither logs in nor
    // starts helpers.
    if (!applyPartnerLook(settings, facts, plan)) {
        return plan;
    }

    // Without a server link this stays at its defaults; the later uses of it are all behind a
    // serverLinked test.
    LoginFacts login;
    if (!settings.serverLinked) {
        plan.autoLoginBoxVisible = false;
        plan.handOver = HandOver::PostReady;
    } else {
        plan.handOver = HandOver::RunLogin;
        // The login has to come first, since the helpers, host report, log sender and password
        // reminders below depend on its result.
        login = steps.runLogin();
        plan.loggedIn = login.loggedIn;
    }
    // Marks are appended as the steps are passed, so a plan returned early lacks the later ones.
    plan.marks << u"15-10"_s;
    if (settings.NoViewAutoLogin) {
        plan.autoLoginBoxVisible = false;
    }
    if (settings.serverLinked) {
        // After a failed login the plan keeps handOver at RunLogin but carries no helpers and no
        // schedule memo.
        if (!login.loggedIn) {
            plan.stopsAfterHandOver = true;
            return plan;
        }
        plan.helpers = helperStarts(settings, settings.paths.systemFolder);
        steps.startHelpers(plan.helpers);
    }

    plan.marks << u"15-11"_s;
    // Called with or without a server link. No found pointer is passed, so an unreadable reply
    // simply leaves the memo empty.
    plan.scheduleMemo = reservationMemo(steps.fetchSchedule());
    if (settings.serverLinked) {
        steps.reportHostInformation(login);
    }
    plan.marks << u"15-11-1"_s;
    if (settings.serverLinked) {
        steps.startLogSender();
    }
    plan.marks << u"15-12"_s << u"15-13"_s << u"15-14"_s;
    if (settings.serverLinked) {
        applyPasswordAndWatch(settings, facts, login, plan);
    }
    plan.marks << u"15-15"_s << u"15-16"_s;
    return plan;
}

}  // namespace vlt::client
