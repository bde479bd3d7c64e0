/*
 * Tests how the login driver opens login windows until one logs in, and the rules of the window
 * itself, its company step and the log-module launcher. A driver test sets settings and scripted
 * answers, calls run() once and reads back what the callbacks counted or recorded. The window
 * tests share a second fixture that joins the logic objects to a fake link, prompt, launcher and
 * bus, and to a clock the test moves by hand. The launcher cases build on that fixture because it
 * already holds what the launcher needs. Settings files and traces go to a temporary folder of the
 * fixture.
 */
#include "vlt/client/session/LoginDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FakeServerLink.h"
#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/LastLoginRecord.h"
#include "vlt/client/session/LogModuleLauncher.h"
#include "vlt/client/session/LoginWindowLogic.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/session/UserLog.h"
#include "vlt/client/settings/Autostart.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/core/TraceLog.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/FakeProcessLauncher.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

using testing_support::FakeServerLink;

// run() hands this to the driver. The Wyvex test has the same value written out inside its
// expected request, so a change here must be made there too.
const QString kIntegrationPassword = u"Intg-Pass-0001"_s;

class LoginDriverTest : public ::testing::Test
{
protected:
    // The driver reaches the window, the message queue and the clock through these callbacks, so
    // replacing them is enough to run it without a user interface. A failed ASSERT here ends
    // SetUp, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.AppTitle = QStringLiteral("Veltrana");
        m_trace.setContext({Edition::ServerLinked, m_dir.path() + u'/', m_dir.path(), QStringLiteral("veltrana")});
        m_seams.runLoginWindow = [this] {
            // The count goes up before the comparison, so windows are numbered from 1 and an
            // m_succeedAt of 0 matches none of them. LoggedIn is written on each run, false
            // included, and is how the driver learns how the window ended.
            ++m_windows;
            m_session.state.LoggedIn = m_windows == m_succeedAt;
        };
        m_seams.postToMain = [this](quint32 message) {
            m_posted.append(message);
        };
        m_seams.requestPatterns = [this] {
            ++m_patternRequests;
        };
        m_seams.pause = [this](std::chrono::milliseconds ms) {
            // Only notes the length and returns at once; the longest cases ask for 21 pauses of a
            // second, which the test would otherwise have to sit through.
            m_paused.append(static_cast<int>(ms.count()));
        };
        m_seams.wyvexRunning = [this] {
            return m_wyvexRunning;
        };
    }

    // Builds the driver only when called, so a test can still change settings, templates and link
    // results after SetUp. The call returns no result: what happened is read from the session, the
    // prompt, the link and the recorded lists.
    void run()
    {
        LoginDriver driver(
            m_session, m_settings, m_templates, m_link, m_prompt, m_trace, m_seams, kIntegrationPassword);
        driver.ActionLoginForm();
    }

    // Joins the text of the .log files in the temporary folder, so a caller need not know how the
    // trace names its files. A file that can't be opened adds nothing, so an empty result does not
    // prove that nothing was traced.
    QString traceText() const
    {
        QString all;
        for (const QString& name : QDir(m_dir.path()).entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(m_dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                all += QString::fromUtf8(file.readAll());
            }
        }
        return all;
    }

    // Must stay declared above m_trace: members are initialised in order of declaration, and the
    // initialiser of m_trace already asks this one for its path.
    QTemporaryDir m_dir;
    AppSettings m_settings;
    Session m_session;
    FakeServerLink m_link;
    ScriptedPrompt m_prompt;
    TraceLog m_trace{m_dir.path() + u'/'};
    // The request stands between two equal [UpdatePassword] markers, and each "value" is a place
    // to fill. The Wyvex test finds the user id and the password in those places.
    InterfaceTemplates m_templates{QStringLiteral(
        "[UpdatePassword]<request type=\"UpdatePassword\"><COMPANYID>value</COMPANYID><USERID>value</USERID>"
        "<PASSWORD>value</PASSWORD></request>[UpdatePassword]")};
    LoginDriverSeams m_seams;
    int m_windows = 0;
    int m_succeedAt = 0;  // the window run that logs in; 0: none
    int m_patternRequests = 0;
    bool m_wyvexRunning = false;
    QList<quint32> m_posted;
    QList<int> m_paused;
};

// One row of the retry table: the first four fields set up the run, the others are what it must
// leave behind. The answers go to the prompt in order, and succeedAt counts windows from 1 as
// m_succeedAt does.
struct DriverCase
{
    const char* name;
    bool autoLogin;
    int succeedAt;
    std::vector<bool> answers;
    int windows;
    // Less than the number of failed windows: the first failure is followed by the next window at
    // once, and only a failed retry is followed by a pause. The window opened after the question
    // has no pause either.
    int pauses;
    quint32 posted;
    int questions;
};

class DriverRuns : public LoginDriverTest, public ::testing::WithParamInterface<DriverCase>
{};

// With AutoLogin off, one failed window ends the run. With it on, the driver retries by itself,
// asks after 22 failures whether to go on, and a yes buys exactly one more window.
TEST_P(DriverRuns, RetryTheAutomaticLogin)
{
    const DriverCase& c = GetParam();
    m_settings.AutoLogin = c.autoLogin;
    m_succeedAt = c.succeedAt;
    for (bool a : c.answers) {
        m_prompt.setNextAnswer(a);
    }
    run();
    EXPECT_EQ(m_windows, c.windows);
    EXPECT_EQ(m_paused.size(), c.pauses);
    for (int ms : m_paused) {
        EXPECT_EQ(ms, 1000);
    }
    // Compares the whole list, so a run that posts two messages, or none, fails as well as one
    // that posts the wrong message.
    EXPECT_EQ(m_posted, QList<quint32>{c.posted});
    // Patterns are requested once after a login and not at all when the run ends without one; in
    // this table 9024 is the message of the runs that logged in.
    EXPECT_EQ(m_patternRequests, c.posted == 9024 ? 1 : 0);
    int questions = 0;
    for (const auto& shown : m_prompt.shown()) {
        // Plain messages are left out of the count. A run that fails after the yes shows two
        // texts, the question and a closing message, but has 1 in its row.
        questions += shown.isQuestion ? 1 : 0;
    }
    EXPECT_EQ(questions, c.questions);
}

// ThirdRetryLogsIn shows the counting: window 1 fails, windows 2 and 3 fail with a pause after
// each, window 4 logs in, so 4 windows and 2 pauses. In the long cases windows 2 to 22 are failed
// retries, which gives 21 pauses. The row names become part of the test names, so gtest needs them
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table,
    DriverRuns,
    ::testing::Values(DriverCase{"FirstWindowLogsIn", false, 1, {}, 1, 0, 9024, 0},
                      DriverCase{"NoAutoLoginClosesAfterOneFailure", false, 0, {}, 1, 0, 1037, 0},
                      DriverCase{"ThirdRetryLogsIn", true, 4, {}, 4, 2, 9024, 0},
                      DriverCase{"TwentyTwoFailuresThenCancel", true, 0, {false}, 22, 21, 1037, 1},
                      DriverCase{"TwentyTwoFailuresThenOkAndSuccess", true, 23, {true}, 23, 21, 9024, 1},
                      DriverCase{"TwentyTwoFailuresThenOkAndFailure", true, 0, {true}, 23, 21, 1037, 1}),
    [](const ::testing::TestParamInfo<DriverCase>& param) { return std::string(param.param.name); });

// Takes the same path as TwentyTwoFailuresThenOkAndFailure but checks the wording and the order:
// first the question whether to try again, then, once the extra window has failed too, the request
// to check and restart.
TEST_F(LoginDriverTest, FinalFailureShowsTheAutoLoginMessages)
{
    m_settings.AutoLogin = true;
    m_prompt.setNextAnswer(true);
    run();
    EXPECT_EQ(
        m_prompt.texts(),
        QStringList({QStringLiteral("자동로그인이 실패했습니다.(인터넷 연결 확인필요)\r\n다시 시도하시겠습니까?"),
                     QStringLiteral(
                         "자동로그인이 실패했습니다.(인터넷 연결 또는 서버주소 등)\r\n확인 후 재 실행해 주십시요.")}));
}

// The Wyvex path needs the mode setting, the user id and the running program together. The driver
// first sends an update that sets the integration password for that user, then opens a window that
// logs in with automatic login switched on.
TEST_F(LoginDriverTest, WyvexLoginUsesTheIntegrationPasswordAndNeverTracesIt)
{
    m_settings.main.setValue(QStringLiteral("WYVEX_MODE"), QStringLiteral("1"));
    m_settings.WyvexUserId = QStringLiteral("wyvex-user-9");
    m_session.profile.companyId = QStringLiteral("C100");
    m_wyvexRunning = true;
    m_succeedAt = 1;
    run();
    // An ASSERT rather than an EXPECT, because the next statement reads element 0, which an empty
    // list does not have.
    ASSERT_EQ(m_link.sentOf(QStringLiteral("update")).size(), 1);
    EXPECT_TRUE(m_link.sentOf(QStringLiteral("update"))[0].request.contains(
        QStringLiteral("<USERID>wyvex-user-9</USERID><PASSWORD>Intg-Pass-0001</PASSWORD>")));
    EXPECT_EQ(m_session.profile.userId, u"wyvex-user-9");
    EXPECT_TRUE(m_settings.AutoLogin);
    EXPECT_EQ(m_posted, QList<quint32>{9024});
    const QString traces = traceText();
    // This check also gives the next one its worth: finding the user id proves that the trace was
    // written and read, whereas an empty text would pass the search for the password by itself.
    EXPECT_TRUE(traces.contains(QStringLiteral("WYVEX UserID - wyvex-user-9")));
    EXPECT_FALSE(traces.contains(kIntegrationPassword));
    EXPECT_TRUE(m_prompt.shown().isEmpty());
}

// One way for the Wyvex login to fail. The windows field tells how far it came: 0 when it stopped
// before a login window was opened, 1 when the update went through and the window then failed.
struct WyvexFailure
{
    const char* name;
    bool templatePresent;
    int updateResult;
    const char* message;
    const char* traceLabel;
    int windows;
};

class WyvexFailures : public LoginDriverTest, public ::testing::WithParamInterface<WyvexFailure>
{};

// Whatever step fails, the user sees one message, the trace gets the label of that step, and 1037
// is posted once. A failed window is not repeated here, unlike in the normal automatic login.
TEST_P(WyvexFailures, CloseTheApplication)
{
    const WyvexFailure& c = GetParam();
    m_settings.main.setValue(QStringLiteral("WYVEX_MODE"), QStringLiteral("1"));
    m_settings.WyvexUserId = QStringLiteral("wyvex-user-9");
    m_wyvexRunning = true;
    if (!c.templatePresent) {
        // An empty set has no UpdatePassword section to build the request from. The row keeps
        // updateResult at 1, so the missing template is the only cause of the failure.
        m_templates = InterfaceTemplates();
    }
    m_link.updatePasswordResult = c.updateResult;
    run();
    EXPECT_EQ(m_prompt.texts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(m_posted, QList<quint32>{1037});
    EXPECT_EQ(m_windows, c.windows);
    EXPECT_TRUE(traceText().contains(QString::fromUtf8(c.traceLabel)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    WyvexFailures,
    ::testing::Values(
        WyvexFailure{"NoTemplate", false, 1, "인터페이스 정보를 가져오지 못했습니다.(9)", "PWD IF FAIL", 0},
        WyvexFailure{"UpdateRefused", true, 0, "서버정보오류입니다(9)", "PWD CHANGE FAIL", 0},
        WyvexFailure{"LoginFails",
                     true,
                     1,
                     "정상적으로 로그인할 수 없습니다\r\nWyvex 사용자가 VLT에 등록되어있는지 확인해주십시요",
                     "PWD LOGIN FAIL",
                     1}),
    [](const ::testing::TestParamInfo<WyvexFailure>& param) { return std::string(param.param.name); });

// Mode and user id are set as for a Wyvex login, but m_wyvexRunning keeps its default of false.
// That alone sends the driver down the normal path, and no password update goes out.
TEST_F(LoginDriverTest, WyvexNotRunningTakesTheNormalLogin)
{
    m_settings.main.setValue(QStringLiteral("WYVEX_MODE"), QStringLiteral("1"));
    m_settings.WyvexUserId = QStringLiteral("wyvex-user-9");
    m_succeedAt = 1;
    run();
    EXPECT_TRUE(m_link.sentOf(QStringLiteral("update")).isEmpty());
    EXPECT_EQ(m_posted, QList<quint32>{9024});
}

// The login window's rules around the attempt.
class LoginWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.AppTitle = QStringLiteral("Veltrana");
        m_settings.serverLinked = true;
        m_settings.EditionCode = Edition::ServerLinked;
        m_settings.serverHost = QStringLiteral("server.test");
        m_settings.serverPort = 9443;
        m_settings.paths.mainSettingsFile = m_dir.filePath(QStringLiteral("vltSetinfo.ini"));
        // The settings file has to exist before a test closes the window: the save works on an
        // existing file and reports an error when it is gone, as the close test shows at its end.
        ASSERT_TRUE(m_writer.create(m_settings.paths.mainSettingsFile, m_settings.main.toText()));
        m_trace.setContext({Edition::ServerLinked, m_dir.path() + u'/', m_dir.path(), QStringLiteral("veltrana")});
        m_link.loginState = {-1, QString()};  // unreachable, no record: every attempt fails
    }

    QTemporaryDir m_dir;
    // The clock of the login attempt. The callback given to m_attempt reads this member at each
    // call, so a test passes time by assigning to it.
    QDateTime m_now{QDate(2026, 3, 10), QTime(14, 0)};
    AppSettings m_settings;
    Session m_session;
    FakeServerLink m_link;
    ScriptedPrompt m_prompt;
    TraceLog m_trace{m_dir.path() + u'/'};
    DataKey m_key{QByteArrayLiteral("test-data-key-0123456789")};
    SettingsWriter m_writer{m_key, m_prompt};
    LastLoginRecord m_record{m_dir.filePath(LastLoginRecord::kFileName), m_key, m_writer};
    InterfaceTemplates m_templates{QStringLiteral("[LoginStatus]<r><USERID>value</USERID></r>[LoginStatus]")};
    OnlineGate m_gate{true};
    PendingLog m_pending{m_gate, m_dir.filePath(QStringLiteral("SEND202603.send"))};
    UserLogSender m_userLog{m_gate, m_templates, m_link, m_pending, m_trace};
    AutostartWriter m_autostart{m_dir.filePath(QStringLiteral("autostart")), QStringLiteral("veltrana")};
    platform::FakeHostIdentity m_host;
    // Gets the addresses of members declared above it. They are therefore built before it and
    // destroyed after it; moving one of them below this point would break that order.
    LoginAttempt m_attempt{
        m_session,
        m_settings,
        LoginServices{&m_templates, &m_link, &m_prompt, &m_trace, &m_record, &m_userLog, &m_autostart, &m_host, [this] {
                          return m_now;
                      }}};
    platform::FakeProcessLauncher m_launcher;
    platform::FakeInstanceBus m_bus;
    LogModuleLauncher m_logModule{
        m_gate, m_launcher, m_bus, m_prompt, QStringLiteral("Veltrana"), m_dir.path() + u'/', m_dir.path() + u"/Log/"};
    QList<int> m_companyAnswers;
    QStringList m_siteInfo;
    LoginWindowLogic m_window{m_session,
                              m_settings,
                              m_attempt,
                              m_writer,
                              m_prompt,
                              m_logModule,
                              CompanySeams{[this](const QString&, const QString&, int) {
                                               // Stands in for the company check on the server: it
                                               // hands out the prepared results one by one and
                                               // answers 1, a known company, once the list is
                                               // empty.
                                               return m_companyAnswers.isEmpty() ? 1 : m_companyAnswers.takeFirst();
                                           },
                                           [this](const QString& site) {
                                               m_siteInfo.append(site);
                                           }}};
};

// Five failed attempts leave the window open and lock it, so the sixth press is ignored and the
// window can't be closed. The clock stands still at 14:00 meanwhile; at 14:05, 300 seconds on,
// closing is allowed and the failure count is back at 0.
TEST_F(LoginWindowTest, LockedWindowRefusesTheButtonAndTheCloseUntilTheTimeHasPassed)
{
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_window.loginButton(QStringLiteral(" user01 "), QStringLiteral("pw"), {}),
                  LoginButtonResult::StayOpen);
    }
    EXPECT_EQ(m_window.loginButton(QStringLiteral("user01"), QStringLiteral("pw"), {}), LoginButtonResult::Ignored);
    EXPECT_FALSE(m_window.mayClose());
    m_now = m_now.addSecs(300);
    EXPECT_TRUE(m_window.mayClose());
    EXPECT_EQ(m_session.state.FailedLoginCount, 0);
}

// Text made only of blanks counts as empty. The user id is looked at first, and nothing is sent to
// the server until both boxes are filled.
TEST_F(LoginWindowTest, EmptyBoxesTakeTheFocus)
{
    EXPECT_EQ(m_window.loginButton(QStringLiteral("  "), QStringLiteral("pw"), {}), LoginButtonResult::FocusUserId);
    EXPECT_EQ(m_window.loginButton(QStringLiteral("user01"), QStringLiteral(" "), {}),
              LoginButtonResult::FocusPassword);
    EXPECT_TRUE(m_link.sent.isEmpty());
}

// With a saved id and password the window starts off screen and posts the automatic login itself.
// EnforceAuto at 1 goes with all three boxes ticked and locked, although the test sets only the
// AutoLogin choice. No company id has been stored, and the company panel is asked for.
TEST_F(LoginWindowTest, StartHidesTheWindowForTheAutomaticLoginAndOpensOnTheCompanyPanel)
{
    m_settings.AutoLogin = true;
    m_settings.main.setValue(QStringLiteral("AutoLoginID"), QStringLiteral("user01"));
    m_settings.main.setValue(QStringLiteral("AutoLoginPW"), QStringLiteral("pw"));
    m_settings.EnforceAuto = QStringLiteral("1");
    const LoginWindowStart start = m_window.start();
    EXPECT_TRUE(start.offScreen);
    EXPECT_TRUE(start.postAutoLogin);
    EXPECT_TRUE(start.companyPanel);
    EXPECT_FALSE(start.boxesEnabled);
    EXPECT_TRUE(start.boxes.autoExecute && start.boxes.autoTray && start.boxes.autoLogin);
    EXPECT_EQ(start.userId, u"user01");
}

// One run of the company step. The server's checkResult is 1 for a known company, 0 for an unknown
// one and -1 when it could not be verified, in which case the user decides.
struct CompanyCase
{
    const char* name;
    int checkResult;
    std::vector<bool> answers;
    const char* oldSite;  // nullptr: no SiteMapInfo element
    CompanyResult result;
    const char* companyKey;
    const char* site;
};

class CompanyStep : public LoginWindowTest, public ::testing::WithParamInterface<CompanyCase>
{};

// The typed id is stored without the blanks around it, in the settings and in the profile alike. A
// rejected or declined id leaves both empty, so the two can't drift apart.
TEST_P(CompanyStep, StoresTheCompanyAndTheSiteIdentity)
{
    const CompanyCase& c = GetParam();
    m_companyAnswers = {c.checkResult};
    for (bool a : c.answers) {
        m_prompt.setNextAnswer(a);
    }
    if (c.oldSite != nullptr) {
        m_settings.main.setValue(QStringLiteral("SiteMapInfo"), QString::fromLatin1(c.oldSite));
    }
    EXPECT_EQ(m_window.confirmCompany(QStringLiteral(" C200 ")), c.result);
    // An absent element and an empty one look the same here, because a null QString equals an
    // empty one; the rows with "" therefore cover both.
    EXPECT_EQ(m_settings.main.value(QStringLiteral("CompanyID")), QString::fromLatin1(c.companyKey));
    EXPECT_EQ(m_session.profile.companyId, QString::fromLatin1(c.companyKey));
    EXPECT_EQ(m_settings.main.value(QStringLiteral("SiteMapInfo")),
              c.site[0] == '\0' && c.oldSite != nullptr ? QString::fromLatin1(c.oldSite) : QString::fromLatin1(c.site));
}

// A missing or empty site takes the company id without a question. A different one is replaced
// only after a yes, and a no still accepts the company: OtherSiteKept ends with company C200
// beside site OLDSITE.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    CompanyStep,
    ::testing::Values(CompanyCase{"Known", 1, {}, nullptr, CompanyResult::Accepted, "C200", "C200"},
                      CompanyCase{"Unknown", 0, {}, nullptr, CompanyResult::Rejected, "", ""},
                      CompanyCase{"UnverifiedConfirmed", -1, {true}, nullptr, CompanyResult::Accepted, "C200", "C200"},
                      CompanyCase{"UnverifiedDeclined", -1, {false}, nullptr, CompanyResult::Declined, "", ""},
                      CompanyCase{"EmptySiteTakesTheCompany", 1, {}, "", CompanyResult::Accepted, "C200", "C200"},
                      CompanyCase{"OtherSiteReplaced", 1, {true}, "OLDSITE", CompanyResult::Accepted, "C200", "C200"},
                      CompanyCase{"OtherSiteKept", 1, {false}, "OLDSITE", CompanyResult::Accepted, "C200", "OLDSITE"}),
    [](const ::testing::TestParamInfo<CompanyCase>& param) { return std::string(param.param.name); });

// Closing does two separate things, and the missing log module does not stop the settings from
// being saved.
TEST_F(LoginWindowTest, CloseSavesTheSettingsAndStartsTheLogModule)
{
    // No vltlog in the program folder: the missing-module message.
    m_settings.main.setValue(QStringLiteral("AutoTray"), QStringLiteral("1"));
    m_window.closed();
    // The exact list also shows that the save went through quietly; a save error would have added
    // a second text.
    EXPECT_EQ(m_prompt.texts(), QStringList{QStringLiteral("로그 모듈이 존재하지 않습니다.")});
    const Result<QString> saved = ReadSettingsFile(m_settings.paths.mainSettingsFile, m_key);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains(QStringLiteral("<AutoTray>1</AutoTray>")));

    // A main settings file that has gone: the numbered message (8).
    ASSERT_TRUE(QFile::remove(m_settings.paths.mainSettingsFile));
    m_window.closed();
    EXPECT_TRUE(m_prompt.texts().contains(QStringLiteral("설정 내용을 저장하지 못했습니다.(8)")));
}

// The log-module launcher.
struct LauncherCase
{
    const char* name;
    bool online;
    bool windowThere;
    bool programThere;
    bool executable;
    bool startWorks;
    bool result;
    // Starts over both calls of run(), not for one. It is 1 when the first start brings up the
    // window that the second call finds, and 2 when no start ever does.
    int starts;
    const char* message;  // "" none
};

class LogModule : public LoginWindowTest, public ::testing::WithParamInterface<LauncherCase>
{};

// Calls run() twice, with true and then false, so that a row shows the first start as well as the
// behaviour once the module is up. Offline, both calls succeed without starting or posting
// anything.
TEST_P(LogModule, StartsAndNotifiesTheSender)
{
    const LauncherCase& c = GetParam();
    m_gate.setOnline(c.online);
    const QString program = m_dir.filePath(QStringLiteral("vltlog"));
    if (c.programThere) {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (c.executable) {
            // Adds the owner's execute right to the rights the file has, so the file stays
            // readable and writable. Rows that skip this leave a plain file, which must be refused
            // before a start is tried.
            ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
    }
    QList<quint32> received;
    // Puts the module's window on the bus under the name the launcher looks for. The handler
    // refers to the local list, so messages may only be posted while this test body is running.
    const auto registerWindow = [&] {
        m_bus.registerWindow(QStringLiteral("TFormVltLog"),
                             [&received](const platform::WindowMessage& m) { received.append(m.message); });
    };
    if (c.windowThere) {
        registerWindow();
    }
    // Plays the started program. Registering the window before returning lets the same run() call
    // find and notify it, so in StartedOnceThenNotified the first message arrives too.
    m_launcher.setDetachedHandler([&](const platform::LaunchCall&) {
        if (c.startWorks) {
            registerWindow();  // the module comes up and registers its window
        }
        return c.startWorks;
    });
    EXPECT_EQ(m_logModule.run(true), c.result);
    EXPECT_EQ(m_logModule.run(false), c.result);
    const auto calls = m_launcher.calls();
    EXPECT_EQ(calls.size(), c.starts);
    if (!calls.isEmpty()) {
        EXPECT_EQ(calls[0].program, program);
        EXPECT_EQ(calls[0].arguments, QStringList({QStringLiteral("/logpath"), m_dir.path() + u"/Log/"}));
    }
    // One message per call: 9225 for run(true), then 9226 for run(false). The condition on online
    // is needed because an offline run also returns true but notifies no one.
    EXPECT_EQ(received, c.result && c.online ? QList<quint32>({9225, 9226}) : QList<quint32>());
    const QString message = QString::fromUtf8(c.message);
    // The failure is reported on each call, hence the same message twice.
    EXPECT_EQ(m_prompt.texts(), message.isEmpty() ? QStringList() : QStringList({message, message}));
}

// The rows follow the launcher's decisions in turn: offline, window already there, start that
// works, program missing, program not executable, start that fails. A missing program has its own
// message, while the last two share one.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    LogModule,
    ::testing::Values(
        LauncherCase{"StandaloneStartsNothing", false, false, false, false, false, true, 0, ""},
        LauncherCase{"RunningModuleIsOnlyNotified", true, true, false, false, false, true, 0, ""},
        LauncherCase{"StartedOnceThenNotified", true, false, true, true, true, true, 1, ""},
        LauncherCase{"Missing", true, false, false, false, false, false, 0, "로그 모듈이 존재하지 않습니다."},
        LauncherCase{"NotExecutable", true, false, true, false, false, false, 0, "로그 모듈이 정상적이지 않습니다."},
        LauncherCase{"StartFails", true, false, true, true, false, false, 2, "로그 모듈이 정상적이지 않습니다."}),
    [](const ::testing::TestParamInfo<LauncherCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vlt::client
