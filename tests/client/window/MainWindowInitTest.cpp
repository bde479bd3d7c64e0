// The start of the main window worked out from the settings, edition by edition.

#include "vlt/client/window/MainWindowInit.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

AppSettings settingsFor(Edition edition)
{
    AppSettings settings;
    settings.EditionCode = edition;
    settings.serverLinked = isServerLinked(edition);
    settings.CommSettingsLoaded = settings.serverLinked;
    if (settings.CommSettingsLoaded) {
        settings.server = SettingsDocument();
        settings.comm = SettingsDocument();
    }
    settings.paths.systemFolder = u"/usr/lib/veltrana/"_s;
    return settings;
}

// Records what the window's start asked of the server side and answers with `login`.
class RecordingSteps final : public ServerWindowSteps
{
public:
    LoginFacts runLogin() override
    {
        calls << u"login"_s;
        return login;
    }

    void startHelpers(const QList<HelperStart>& starts) override
    {
        calls << u"helpers"_s;
        helpers = starts;
    }

    QString fetchSchedule() override
    {
        calls << u"schedule"_s;
        return schedule;
    }

    void reportHostInformation(const LoginFacts& /*facts*/) override { calls << u"host"_s; }

    void startLogSender() override { calls << u"logsender"_s; }

    int AddTrayParty(const QList<TrayEntry>& /*entries*/) override { return 0; }

    LoginFacts login;
    QString schedule;
    QStringList calls;
    QList<HelperStart> helpers;
};

TEST(MainWindowInitTest, VersionSuffixFollowsEditionEncryptionKindAndProtectionMode)
{
    struct Case
    {
        Edition edition;
        const char* enDeKind;
        const char* adlp;
        const char* suffix;
    };

    const Case cases[] = {
        {Edition::StandAlone, "2", "3", "(USB)"},
        {Edition::ServerLinked, "1", "0", "(SE)"},
        {Edition::ServerLinked, "1", "1", "(AD)"},
        {Edition::ServerLinkedAlt, "1", "2", "(SEA)"},
        {Edition::ServerAutoLogin, "1", "3", "(SEN)"},
        {Edition::ServerLinked, "1", "4", ""},
        {Edition::ServerLinked, "1", "", ""},
        {Edition::ServerLinked, "1", "01", ""},
        {Edition::ServerLinked, "2", "3", "(EX) (EX-SEN)"},
        {Edition::ServerLinked, "2", "0", "(EX)"},
        {Edition::ServerLinked, "2", "", "(EX)"},
        {Edition::ServerLinked, "0", "3", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionSuffix(c.edition, QString::fromLatin1(c.enDeKind), QString::fromLatin1(c.adlp)),
                  QString::fromLatin1(c.suffix))
            << c.enDeKind << "/" << c.adlp;
    }
    AppSettings settings = settingsFor(Edition::ServerLinked);
    settings.EnDeKind = u"0"_s;
    EXPECT_EQ(versionLabel(u"2.1.0.7"_s, settings), u"Version 2.1.0.7");
    settings.EnDeKind = u"2"_s;
    EXPECT_EQ(versionLabel(u"2.1.0.7"_s, settings), u"Version 2.1.0.7 (EX)");
}

TEST(MainWindowInitTest, StandAloneStartGoesStraightToTheReadyMessageWithoutServerSteps)
{
    AppSettings settings = settingsFor(Edition::StandAlone);
    settings.NoViewApproval = true;
    RecordingSteps steps;
    const MainWindowPlan plan = planMainWindow(settings, InitFacts{}, steps);

    EXPECT_EQ(plan.versionText, u"Version 1.0.0.0 (USB)");
    EXPECT_TRUE(plan.loggedIn);
    EXPECT_FALSE(plan.resultResetVisible);
    EXPECT_FALSE(plan.setupMenu3Visible);
    EXPECT_TRUE(plan.reportPanelVisible);
    EXPECT_EQ(plan.setupMenu9Caption, u"제품정보 및 문의");
    EXPECT_TRUE(plan.requestPatterns);
    EXPECT_FALSE(plan.autoLoginBoxVisible);
    EXPECT_TRUE(plan.shortTrayMenu);
    EXPECT_EQ(plan.handOver, HandOver::PostReady);
    EXPECT_FALSE(plan.stopsAfterHandOver);
    EXPECT_TRUE(plan.helpers.isEmpty());
    EXPECT_EQ(steps.calls, QStringList{u"schedule"_s});  // the schedule is asked in every edition
    EXPECT_TRUE(plan.copyrightSuffix.isEmpty());
    EXPECT_EQ(plan.marks,
              (QStringList{u"15-6"_s,
                           u"15-7"_s,
                           u"15-8"_s,
                           u"15-9"_s,
                           u"15-C"_s,
                           u"15-10"_s,
                           u"15-11"_s,
                           u"15-11-1"_s,
                           u"15-12"_s,
                           u"15-13"_s,
                           u"15-14"_s,
                           u"15-15"_s,
                           u"15-16"_s}));
}

TEST(MainWindowInitTest, ServerLinkedStartRunsTheLoginAndStopsWhenItFails)
{
    for (const Edition edition : {Edition::ServerLinked, Edition::ServerLinkedAlt, Edition::ServerAutoLogin}) {
        AppSettings settings = settingsFor(edition);
        settings.EnDeKind = u"1"_s;
        settings.ADLPONOFF = u"1"_s;
        RecordingSteps steps;
        const MainWindowPlan plan = planMainWindow(settings, InitFacts{}, steps);
        EXPECT_EQ(plan.handOver, HandOver::RunLogin);
        EXPECT_TRUE(plan.stopsAfterHandOver);
        EXPECT_EQ(steps.calls, QStringList{u"login"_s});
        EXPECT_EQ(plan.marks.last(), u"15-10");
        EXPECT_TRUE(plan.autoLoginBoxVisible);
    }
}

TEST(MainWindowInitTest, ServerLinkedStartAfterLoginReportsAndRemindsInOrder)
{
    AppSettings settings = settingsFor(Edition::ServerLinked);
    settings.EnDeKind = u"1"_s;
    settings.ADLPONOFF = u"2"_s;
    settings.main.setValue(keys::RealTimeSet, u"1"_s);
    RecordingSteps steps;
    steps.login.loggedIn = true;
    steps.login.offline = true;
    steps.login.userName = u"홍길동"_s;
    steps.login.userId = u"user01"_s;
    steps.login.passwordChangeDue = true;
    steps.schedule =
        u"<response><policylist><a><searchscheduletype>1</searchscheduletype><dayofweekforweek>3</dayofweekforweek>"
        "<searchhoursforweek>09</searchhoursforweek><searchminutesforweek>30</searchminutesforweek></a>"
        "<b><searchscheduletype>7</searchscheduletype></b></policylist></response>"_s;
    const MainWindowPlan plan = planMainWindow(settings, InitFacts{}, steps);

    EXPECT_EQ(steps.calls, (QStringList{u"login"_s, u"helpers"_s, u"schedule"_s, u"host"_s, u"logsender"_s}));
    EXPECT_EQ(plan.scheduleMemo, u"매주 화요일 09시 30분\r\n");
    ASSERT_EQ(steps.helpers.size(), 2);
    for (const HelperStart& helper : steps.helpers) {
        EXPECT_EQ(helper.arguments, QStringList{u"/vlt:sea"_s});
        EXPECT_TRUE(helper.passwordOnInput);
    }
    EXPECT_EQ(steps.helpers[0].program, u"/usr/lib/veltrana/kqTessalySpace");
    EXPECT_TRUE(plan.passwordChangeReminder);
    EXPECT_FALSE(plan.initialPasswordReminder);
    EXPECT_TRUE(plan.startRealtimeWatch);
    EXPECT_TRUE(plan.realtimeBoxEnabled);
    EXPECT_EQ(plan.copyrightSuffix, u" / 홍길동 (user01) - Offline");
    EXPECT_TRUE(plan.startCollaboration);
}

TEST(MainWindowInitTest, PasswordRemindersAndWatchByLoginReply)
{
    struct Case
    {
        bool changeDue;
        bool initial;
        bool nopwdAll;
        bool required;
        bool realTimeSet;
        bool changeReminder;
        bool initialReminder;
        bool watch;
        bool boxEnabled;
    };

    const Case cases[] = {
        {true, false, false, false, false, true, false, false, true},
        {true, false, true, false, false, false, false, false, true},  // NopwdAll silences both
        {false, true, false, false, true, false, true, false, true},   // initial password: no watch from the setting
        {false, true, true, false, false, false, false, false, true},
        {false, true, false, true, false, false, true, true, false},  // the policy starts it anyway
        {false, false, false, false, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        AppSettings settings = settingsFor(Edition::ServerLinked);
        if (c.realTimeSet) {
            settings.main.setValue(keys::RealTimeSet, u"1"_s);
        }
        RecordingSteps steps;
        steps.login.loggedIn = true;
        steps.login.passwordChangeDue = c.changeDue;
        steps.login.initialPassword = c.initial;
        steps.login.realtimeRequired = c.required;
        InitFacts facts;
        facts.nopwdAll = c.nopwdAll;
        const MainWindowPlan plan = planMainWindow(settings, facts, steps);
        const auto row = &c - cases;
        EXPECT_EQ(plan.passwordChangeReminder, c.changeReminder) << row;
        EXPECT_EQ(plan.initialPasswordReminder, c.initialReminder) << row;
        EXPECT_EQ(plan.startRealtimeWatch, c.watch) << row;
        EXPECT_EQ(plan.realtimeBoxEnabled, c.boxEnabled) << row;
    }
}

TEST(MainWindowInitTest, EncryptionKindSetsPathBoxCountersFiltersAndDefaultAction)
{
    struct Case
    {
        const char* enDeKind;
        const char* pathCheck;
        const char* action;
        bool boxVisible, boxChecked, boxEnabled, fieldEnabled, titleVisible;
        bool encrypted, decrypted, all, untreated;
        bool actionEnabled;
    };

    const Case cases[] = {
        {"1", "1", "0", true, true, true, true, false, true, false, false, false, true},
        {"1", "9", "0", true, false, false, false, false, true, false, false, false, true},
        {"0", "1", "0", false, true, true, true, true, true, true, true, true, true},
        {"0", "", "0", false, false, false, false, true, true, true, true, true, true},
        {"2", "1", "1", false, true, true, false, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        AppSettings settings = settingsFor(Edition::StandAlone);
        settings.EnDeKind = QString::fromLatin1(c.enDeKind);
        settings.EncryptFilePathCheck = QString::fromLatin1(c.pathCheck);
        settings.DefaultAction = u"0"_s;
        StandAloneWindowSteps steps;
        const MainWindowPlan plan = planMainWindow(settings, InitFacts{}, steps);
        const auto row = &c - cases;
        EXPECT_EQ(plan.separatePathBoxVisible, c.boxVisible) << row;
        EXPECT_EQ(plan.separatePathBoxChecked, c.boxChecked) << row;
        EXPECT_EQ(plan.separatePathBoxEnabled, c.boxEnabled) << row;
        EXPECT_EQ(plan.pathFieldEnabled, c.fieldEnabled) << row;
        EXPECT_EQ(plan.pathTitleVisible, c.titleVisible) << row;
        EXPECT_EQ(plan.encryptedCounterVisible, c.encrypted) << row;
        EXPECT_EQ(plan.decryptedCounterVisible, c.decrypted) << row;
        EXPECT_EQ(plan.filterAllVisible, c.all) << row;
        EXPECT_EQ(plan.filterUntreatedVisible, c.untreated) << row;
        EXPECT_EQ(plan.filterKeptVisible, c.untreated) << row;
        EXPECT_EQ(plan.filterRestoredVisible, c.untreated) << row;
        EXPECT_EQ(plan.defaultAction, QString::fromLatin1(c.action)) << row;
        EXPECT_EQ(settings.DefaultAction, QString::fromLatin1(c.action)) << row;  // also in memory
        EXPECT_EQ(plan.defaultActionEnabled, c.actionEnabled) << row;
    }
}

TEST(MainWindowInitTest, EnforcedAutomaticOptionsAreOnAndLocked)
{
    AppSettings settings = settingsFor(Edition::ServerLinked);
    settings.EnforceAuto = u"1"_s;
    settings.AutoTray = false;
    RecordingSteps steps;
    const MainWindowPlan plan = planMainWindow(settings, InitFacts{}, steps);
    EXPECT_TRUE(settings.AutoExecute && settings.AutoLogin && settings.AutoTray);
    EXPECT_TRUE(plan.autoTray && plan.autoLogin && plan.autoExecute);
    EXPECT_FALSE(plan.autoBoxesEnabled);
    EXPECT_FALSE(plan.requestPatterns);  // the server-linked list comes with the login

    AppSettings free = settingsFor(Edition::StandAlone);
    free.AutoTray = true;
    const MainWindowPlan freePlan = planMainWindow(free, InitFacts{}, steps);
    EXPECT_TRUE(freePlan.autoTray);
    EXPECT_FALSE(freePlan.autoLogin);
    EXPECT_TRUE(freePlan.autoBoxesEnabled);
}

TEST(MainWindowInitTest, PartnerLooksByCommSettings)
{
    struct Case
    {
        const char* key;
        const char* value;
        const char* icon;
        Logo logo;
        int partnerEntries;
        bool partnerRunning;
        bool trayLoaded;
        bool partnerEdition;
        bool ends;
    };

    const Case cases[] = {
        {"HaldenClinora", "1", "oem1.ico", Logo::Clinora, 0, false, false, true, false},
        {"HaldenTradora", "1", "oem1.ico", Logo::Tradora, 0, false, false, true, false},
        {"HaldenClinora", "0", "", Logo::Standard, 0, false, false, false, false},
        {"Deskaria", "2", "oem1.ico", Logo::Standard, 0, false, false, false, false},
        {"Deskaria", "5", "", Logo::Standard, 0, false, false, false, false},
        {"Deskaria", "1", "", Logo::Standard, 0, false, true, false, true},
        {"Deskaria", "1", "", Logo::Standard, 7, true, true, false, false},
        {"Deskaria", "1", "oem1.ico", Logo::Standard, 0, true, false, false, false},
        {"QuintelMode", "1", "oem1.ico", Logo::Quintel, 0, false, false, true, false},
        {"OEM", "1", "", Logo::Oem, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        AppSettings settings = settingsFor(Edition::ServerLinked);
        settings.comm->setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        InitFacts facts;
        facts.partnerProgramRunning = c.partnerRunning;
        facts.partnerTrayLoaded = c.trayLoaded;
        RecordingSteps steps;
        const MainWindowPlan plan = planMainWindow(settings, facts, steps);
        const auto row = &c - cases;
        EXPECT_EQ(plan.logo, c.logo) << row;
        EXPECT_EQ(plan.trayIconFile, QString::fromLatin1(c.icon)) << row;
        EXPECT_EQ(plan.partnerEdition, c.partnerEdition) << row;
        EXPECT_EQ(plan.endApplication, c.ends) << row;
        EXPECT_EQ(steps.calls.isEmpty(), c.ends) << row;  // an ended start never logs in
        EXPECT_EQ(plan.partnerTray.size(), c.partnerEntries) << row;
        EXPECT_EQ(plan.ownTrayHidden, c.partnerEntries > 0) << row;
    }
}

TEST(MainWindowInitTest, PortableStartReadsPartnerKeysFromTheMainSettings)
{
    AppSettings settings = settingsFor(Edition::StandAlone);
    settings.main.setValue(keys::HaldenTradora, u"1"_s);
    StandAloneWindowSteps steps;
    const MainWindowPlan plan = planMainWindow(settings, InitFacts{}, steps);
    EXPECT_EQ(plan.logo, Logo::Tradora);
    EXPECT_TRUE(plan.partnerLogoFlag);
    EXPECT_TRUE(plan.callCentreVisible);
    EXPECT_EQ(plan.trayIconFile, u"oem1.ico");

    AppSettings quintel = settingsFor(Edition::StandAlone);
    quintel.main.setValue(keys::QuintelMode, u"1"_s);
    quintel.main.setValue(keys::HaldenClinora, u"1"_s);
    const MainWindowPlan quintelPlan = planMainWindow(quintel, InitFacts{}, steps);
    EXPECT_EQ(quintelPlan.logo, Logo::Quintel);
    EXPECT_FALSE(quintelPlan.partnerLogoFlag);
    EXPECT_TRUE(quintelPlan.quintelFlag);
}

TEST(MainWindowInitTest, PartnerTrayMenuShortensWithoutApproval)
{
    const QList<TrayEntry> full = partnerTrayEntries(false);
    ASSERT_EQ(full.size(), 7);
    EXPECT_EQ(full[1].caption, u"복호화결재");
    EXPECT_EQ(full[1].command, 10124u);
    EXPECT_EQ(full[4].command, 0u);
    const QList<TrayEntry> brief = partnerTrayEntries(true);
    ASSERT_EQ(brief.size(), 4);
    QStringList captions;
    for (const TrayEntry& entry : brief) {
        captions << entry.caption;
    }
    EXPECT_EQ(captions, (QStringList{u"VLT 열기"_s, u"서버연결 정보"_s, QString(), u"종료"_s}));
}

TEST(MainWindowInitTest, ReservationMemoLinesByScheduleType)
{
    const struct
    {
        const char* xml;
        const char* line;
    } cases[] = {
        {"<e><searchscheduletype>2</searchscheduletype><searchhoursforday>13</searchhoursforday>"
         "<searchminutesforday>05</searchminutesforday></e>",
         "매일 13시 05분"},
        {"<e><searchscheduletype>3</searchscheduletype><searchspecifieddate>2026-12-24</searchspecifieddate>"
         "<searchhoursforspecifieddate>8</searchhoursforspecifieddate>"
         "<searchminutesforspecifieddate>0</searchminutesforspecifieddate></e>",
         "2026-12-24 일 8시 0분"},
        {"<e><searchscheduletype>1</searchscheduletype><dayofweekforweek>7</dayofweekforweek>"
         "<searchhoursforweek>18</searchhoursforweek><searchminutesforweek>45</searchminutesforweek></e>",
         "매주 토요일 18시 45분"},
        {"<e><searchscheduletype>0</searchscheduletype><nthweekformonth>2</nthweekformonth>"
         "<dayofweekformonth>1</dayofweekformonth><searchhoursformonth>10</searchhoursformonth>"
         "<searchminutesformonth>15</searchminutesformonth></e>",
         "매월 2번째 일요일 10시 15분"},
        {"<e><searchscheduletype>4</searchscheduletype></e>", ""},
    };

    for (const auto& c : cases) {
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QString::fromUtf8(c.xml)));
        EXPECT_EQ(reservationMemoLine(document.documentElement()), QString::fromUtf8(c.line)) << c.xml;
    }
    bool found = true;
    EXPECT_TRUE(reservationMemo(u"<response><other/></response>"_s, &found).isEmpty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(reservationMemo(u"not xml"_s, &found).isEmpty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(reservationMemo(u"<response><policylist/></response>"_s, &found).isEmpty());
    EXPECT_TRUE(found);
}

TEST(MainWindowInitTest, HelpersByEncryptionKindAndProtectionMode)
{
    struct Case
    {
        const char* enDeKind;
        const char* adlp;
        int count;
        bool password;
    };

    const Case cases[] = {{"1", "1", 2, false},
                          {"1", "3", 2, false},
                          {"1", "2", 2, true},
                          {"1", "0", 0, false},
                          {"2", "3", 2, false},
                          {"2", "2", 0, false},
                          {"0", "1", 0, false}};
    for (const Case& c : cases) {
        AppSettings settings = settingsFor(Edition::ServerLinked);
        settings.EnDeKind = QString::fromLatin1(c.enDeKind);
        settings.ADLPONOFF = QString::fromLatin1(c.adlp);
        const QList<HelperStart> starts = helperStarts(settings, u"/sys/"_s);
        ASSERT_EQ(starts.size(), c.count) << c.enDeKind << c.adlp;
        for (const HelperStart& start : starts) {
            EXPECT_EQ(start.passwordOnInput, c.password);
            // The password never travels as an argument.
            EXPECT_LE(start.arguments.size(), 1);
        }
    }
}

}  // namespace
}  // namespace vlt::client
