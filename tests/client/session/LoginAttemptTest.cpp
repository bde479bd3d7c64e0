/*
 * Drives LoginAttempt::ActionLogin through its ways in and out with a fake link, scripted answers,
 * a temporary folder and a clock that tests can move. A login first asks for the login state, may
 * then put the takeover question, and next sends the credentials. Success fills the session and
 * settings, stores a record and reports the login; a negative link result leads to the stored
 * record instead. Tests change the link's answers, the settings or the host address before the
 * login, then compare the outcome, the session, the recorded requests and the trace files.
 */
#include "vlt/client/session/LoginAttempt.h"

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
#include "vlt/client/session/SessionState.h"
#include "vlt/client/session/UserLog.h"
#include "vlt/client/settings/Autostart.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/platform/FakeHostIdentity.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

using testing_support::FakeServerLink;

// Each template stands between two equal [Name] markers, and the word "value" in an element is the
// place to be filled: IPADDRESS, for example, goes out as 192.0.2.10.
// MissingTemplatesShowTheirNumbers covers what happens when a name is not found.
const QString kTemplates =
    u"[LoginStatus]<request type=\"LoginStatus\"><COMPANYID>value</COMPANYID><USERID>value</USERID></request>"
    "[LoginStatus]\r\n"
    "[UserLogin]<request type=\"UserLogin\"><COMPANYID>value</COMPANYID><USERID>value</USERID>"
    "<PASSWORD>value</PASSWORD><IPADDRESS>value</IPADDRESS><CLIENTID>value</CLIENTID>"
    "<TIMESTAMP>value</TIMESTAMP></request>[UserLogin]\r\n"
    "[SendUserLog]<request type=\"SendUserLog\"><COMPANYID>value</COMPANYID><USERID>value</USERID>"
    "<LOGTYPE>value</LOGTYPE><LOGDATA>value</LOGDATA></request>[SendUserLog]\r\n"_s;

const QString kPassword = u"Secret-pw-77"_s;
// Serves as both the CheckIP setting and the host's source address, and equals the address in the
// SameAddressAsksNothing case. Change them together, or that case would put a question.
const QString kOwnIp = u"192.0.2.10"_s;
// Has no jobprocessingtype or firstflag element, so these two values must come from the link's
// reply fields or from the arguments given to store().
const QString kLoginReply = u"<response><username>시험사용자</username><deptcode>D7</deptcode>"
                            "<deptname>시험부서</deptname><usertype>1</usertype></response>"_s;

// Login status "1" means that the user is logged in somewhere, "0" that he is not. Both values go
// into one arg() call, which replaces them in a single pass, so a percent sign in the first is not
// taken for a placeholder.
QString statusReply(const QString& loginStatus, const QString& ip)
{
    return QStringLiteral("<response><loginstatus>%1</loginstatus><lastaccessipaddress>%2</lastaccessipaddress>"
                          "<lastaccessclientid/></response>")
        .arg(loginStatus, ip);
}

class LoginAttemptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.AppTitle = QStringLiteral("Veltrana");
        m_settings.serverHost = QStringLiteral("server.test");
        m_settings.main.setValue(QStringLiteral("CheckIP"), kOwnIp);
        m_settings.main.setValue(QStringLiteral("CheckGUID"), QStringLiteral("AA-BB-CC-00-11-22"));
        // "1" marks a normal end of the previous run. With "0" a login would send one more log
        // request, and the tests that count a single one would fail.
        m_settings.main.setValue(QStringLiteral("Termination"), QStringLiteral("1"));
        m_host.setSourceAddress(kOwnIp);
        m_trace.setContext({Edition::ServerLinked, m_dir.path() + u'/', m_dir.path(), QStringLiteral("veltrana")});
        m_session.profile.companyId = QStringLiteral("C100");
        m_session.profile.userId = QStringLiteral("user01");
        m_session.profile.password = kPassword;
        // Result 1 accepts the credentials; the job type is 2 and the first flag 1. Tests override
        // single fields of this default.
        m_link.userCert = {1, QStringLiteral("2"), QStringLiteral("1"), kLoginReply};
    }

    LoginOutcome login(const LoginChoices& choices = {})
    {
        // Fills the credentials in again only when an earlier attempt cleared the user id. A test
        // that sets its own password, such as OfflineLoginNeedsTheRightPassword, keeps it because
        // the id is still there.
        if (m_session.profile.userId.isEmpty()) {
            m_session.profile.userId = QStringLiteral("user01");
            m_session.profile.password = kPassword;
        }
        return m_attempt.ActionLogin(choices);
    }

    // Leaves a record of an earlier online login of user01 made one hour before now.
    void storeRecord()
    {
        // The record carries hour 13 of the same day and the login runs at 14, a difference of 1,
        // which is well inside the offline window. Job type 3 and first flag 0 differ from the
        // defaults of the online reply, so a test can see that the record was used.
        ASSERT_TRUE(m_record.store(kLoginReply,
                                   QStringLiteral("user01"),
                                   kPassword,
                                   QStringLiteral("3"),
                                   QStringLiteral("0"),
                                   m_now.addSecs(-3600)));
    }

    // Every trace line written under the test folder.
    QString traceText() const
    {
        // A file that cannot be opened is skipped silently. A test that looks for the absence of a
        // text should therefore also look for a line that must be there.
        QString all;
        for (const QString& name : QDir(m_dir.path()).entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(m_dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                all += QString::fromUtf8(file.readAll());
            }
        }
        return all;
    }

    // Declared first and so destroyed last: the folder is removed only after the objects that were
    // given paths in it are gone.
    QTemporaryDir m_dir;
    // The clock of m_attempt. The lambda given to LoginServices reads this member on each call, so
    // assigning a new time takes effect at once.
    QDateTime m_now{QDate(2026, 3, 10), QTime(14, 0)};
    AppSettings m_settings;
    Session m_session;
    FakeServerLink m_link;
    ScriptedPrompt m_prompt;
    TraceLog m_trace{m_dir.path() + u'/'};
    DataKey m_key{QByteArrayLiteral("test-data-key-0123456789")};
    SettingsWriter m_writer{m_key, m_prompt};
    LastLoginRecord m_record{m_dir.filePath(LastLoginRecord::kFileName), m_key, m_writer};
    InterfaceTemplates m_templates{kTemplates};
    OnlineGate m_gate{true};
    // Receives the log requests that the link did not deliver;
    // UndeliveredLoginReportWaitsUnderItsKey reads this file.
    PendingLog m_pending{m_gate, m_dir.filePath(QStringLiteral("SEND202603.send"))};
    UserLogSender m_userLog{m_gate, m_templates, m_link, m_pending, m_trace};
    AutostartWriter m_autostart{m_dir.filePath(QStringLiteral("autostart")), QStringLiteral("veltrana")};
    platform::FakeHostIdentity m_host;
    // Built last because it is given the addresses of the services above, which have to exist
    // before it and outlive it.
    LoginAttempt m_attempt{
        m_session,
        m_settings,
        LoginServices{&m_templates, &m_link, &m_prompt, &m_trace, &m_record, &m_userLog, &m_autostart, &m_host, [this] {
                          return m_now;
                      }}};
};

// The login-state result and whether a usable record exists decide the way in.
struct ResultCase
{
    const char* name;
    // Positive 1 lets the login go on, 99 is a disabled user, 0 a failed request and -1 an
    // unreachable server.
    int statusResult;
    int certResult;
    bool record;
    bool succeeded;
    bool offline;
    bool endProcess;
    int failures;
    // Number of credential requests sent; 0 shows that the login was decided by the login state
    // alone.
    int certRequests;
};

class LoginResults : public LoginAttemptTest, public ::testing::WithParamInterface<ResultCase>
{};

TEST_P(LoginResults, FollowTheResultTable)
{
    const ResultCase& c = GetParam();
    if (c.record) {
        storeRecord();
    }
    // Only a positive result comes with a reply document. Status "0" with an empty address keeps
    // the takeover question out of this table.
    m_link.loginState = {c.statusResult, c.statusResult > 0 ? statusReply(QStringLiteral("0"), QString()) : QString()};
    m_link.userCert.result = c.certResult;
    const LoginOutcome out = login();
    EXPECT_EQ(out.succeeded, c.succeeded);
    EXPECT_EQ(m_session.state.LoggedIn, c.succeeded);
    EXPECT_EQ(m_session.state.LoginSucceeded, c.succeeded);
    EXPECT_EQ(m_session.state.OfflineLogin, c.offline);
    EXPECT_EQ(out.endProcess, c.endProcess);
    EXPECT_EQ(m_session.state.FailedLoginCount, c.failures);
    EXPECT_EQ(m_link.sentOf(QStringLiteral("userCert")).size(), c.certRequests);
    // A disabled user ends the process and is left out here. The other failures show the link's
    // own message, "link message" by default in FakeServerLink, and clear the password so that it
    // has to be typed again.
    if (!c.succeeded && !c.endProcess) {
        EXPECT_EQ(out.alertText, u"link message");
        EXPECT_TRUE(out.blink);
        EXPECT_TRUE(m_session.profile.password.isEmpty());
    }
}

// The sign of the result decides whether the record counts. With -1, at either request, a record
// gives an offline login without a failure; with 0 the server did answer, so the same record is
// ignored and the failure count goes to 1. 99 ends the process even with a record and counts no
// failure.
INSTANTIATE_TEST_SUITE_P(
    Table,
    LoginResults,
    ::testing::Values(ResultCase{"DisabledUserEndsTheProcess", 99, 1, false, false, false, true, 0, 0},
                      ResultCase{"DisabledUserWithRecordStillEnds", 99, 1, true, false, false, true, 0, 0},
                      ResultCase{"FailedStateRequest", 0, 1, false, false, false, false, 1, 0},
                      ResultCase{"FailedStateRequestIgnoresRecord", 0, 1, true, false, false, false, 1, 0},
                      ResultCase{"OnlineLogin", 1, 1, false, true, false, false, 0, 1},
                      ResultCase{"RefusedCredentials", 1, 0, false, false, false, false, 1, 1},
                      ResultCase{"RefusedCredentialsIgnoreRecord", 1, 0, true, false, false, false, 1, 1},
                      ResultCase{"UnreachableAtCredentialsWithRecord", 1, -1, true, true, true, false, 0, 1},
                      ResultCase{"UnreachableAtCredentialsWithoutRecord", 1, -1, false, false, false, false, 1, 1},
                      ResultCase{"UnreachableWithRecord", -1, 1, true, true, true, false, 0, 0},
                      ResultCase{"UnreachableWithoutRecord", -1, 1, false, false, false, false, 1, 0}),
    [](const ::testing::TestParamInfo<ResultCase>& param) { return std::string(param.param.name); });

TEST_F(LoginAttemptTest, OnlineLoginKeepsTheProfileAndReportsTheLogin)
{
    // First flag "0" is what makes passwordMustChange true below; the fixture's default is "1".
    m_link.userCert.firstFlag = QStringLiteral("0");
    const LoginOutcome out = login({true, false, true});
    ASSERT_TRUE(out.succeeded);
    EXPECT_EQ(m_session.profile.userName, u"시험사용자");
    EXPECT_EQ(m_session.profile.userType, u"1");
    EXPECT_EQ(m_session.policy.jobProcessingType, u"2");
    EXPECT_TRUE(m_session.policy.passwordMustChange);
    EXPECT_EQ(m_settings.main.value(QStringLiteral("DeptCode")), u"D7");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("DeptName")), u"시험부서");
    // The fixture set "1" and the login turns it to "0" for the time of the run. A run that ends
    // without setting it back is found by the next login, as AbnormalEndIsReportedBeforeTheLogin
    // shows.
    EXPECT_EQ(m_settings.main.value(QStringLiteral("Termination")), u"0");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("AutoLogin")), u"1");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("AutoTray")), u"1");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("AutoExecute")), u"0");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("AutoLoginPW")), kPassword);
    EXPECT_TRUE(m_record.exists());
    // The previous run ended normally: only the login is reported.
    const auto logs = m_link.sentOf(QStringLiteral("log"));
    // Must stop the test when the count is wrong, since the next line reads the first element.
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].request.contains(QStringLiteral("<LOGTYPE>0</LOGTYPE>")));
    // The request carries the address of the route to the server.
    EXPECT_TRUE(m_link.sentOf(QStringLiteral("userCert"))[0].request.contains(
        QStringLiteral("<IPADDRESS>192.0.2.10</IPADDRESS>")));
}

TEST_F(LoginAttemptTest, AutoLoginOffForgetsTheRememberedPassword)
{
    m_settings.main.setValue(QStringLiteral("AutoLoginPW"), QStringLiteral("old"));
    ASSERT_TRUE(login({false, false, false}).succeeded);
    // A null QString equals an empty one, so this holds whether the entry is removed or emptied.
    // The user id stays, as it is remembered apart from the password.
    EXPECT_EQ(m_settings.main.value(QStringLiteral("AutoLoginPW")), QString());
    EXPECT_EQ(m_settings.main.value(QStringLiteral("AutoLoginID")), u"user01");
}

TEST_F(LoginAttemptTest, AbnormalEndIsReportedBeforeTheLogin)
{
    // As a run that did not end normally would leave it. The login then sends two logs, type 5 for
    // the earlier run and after it type 0 for itself, each under its own key.
    m_settings.main.setValue(QStringLiteral("Termination"), QStringLiteral("0"));
    ASSERT_TRUE(login().succeeded);
    const auto logs = m_link.sentOf(QStringLiteral("log"));
    ASSERT_EQ(logs.size(), 2);
    EXPECT_TRUE(logs[0].request.contains(QStringLiteral("<LOGTYPE>5</LOGTYPE>")));
    EXPECT_TRUE(logs[1].request.contains(QStringLiteral("<LOGTYPE>0</LOGTYPE>")));
    EXPECT_NE(logs[0].key, logs[1].key);
}

TEST_F(LoginAttemptTest, UndeliveredLoginReportWaitsUnderItsKey)
{
    // 0x100 is not zero as a whole, so code that tested the full number would take it for success
    // and keep nothing; only 0x100 & 0xFF = 0 tells the truth.
    m_link.sendLogResult = 0x100;  // low byte 0: not delivered
    ASSERT_TRUE(login().succeeded);
    const auto logs = m_link.sentOf(QStringLiteral("log"));
    ASSERT_EQ(logs.size(), 1);
    QFile file(m_pending.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end with CR LF in the ANSI code page. Skipping empty parts drops the one after the
    // last line end, which would otherwise count as a second line.
    const QStringList lines = ansi::toUnicode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    // A waiting line is the 32-character key, one space and the request. It is the key of the
    // first try, so a later sending can use the same one.
    EXPECT_TRUE(lines[0].startsWith(logs[0].key + u' ')) << lines[0].toStdString();
    EXPECT_EQ(logs[0].key.size(), 32);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("<LOGTYPE>0</LOGTYPE>")));
}

TEST_F(LoginAttemptTest, OfflineLoginUsesTheRecordAndTheOwnAddress)
{
    storeRecord();
    m_link.loginState = {-1, QString()};
    m_host.setSourceAddress(QStringLiteral("192.0.2.44"));
    ASSERT_TRUE(login().succeeded);
    EXPECT_TRUE(m_session.state.OfflineLogin);
    EXPECT_EQ(m_session.clientIp, u"192.0.2.44");
    // The stored reply has no such element, so this is the 3 that storeRecord() passed on, not the
    // 2 of the online reply.
    EXPECT_EQ(m_session.policy.jobProcessingType, u"3");
    EXPECT_TRUE(m_session.policy.passwordMustChange);
    EXPECT_TRUE(m_prompt.texts().contains(
        QStringLiteral("서버연결이 원활하지 않아 오프라인 로그인합니다\r\n나중에 자동으로 연결됩니다.")));
    EXPECT_TRUE(traceText().contains(QStringLiteral("Init: Login -OFFLINE1 - offline access")));
}

// A usable record is not enough: a wrong password is refused offline too and adds to the same
// failure count as an online refusal.
TEST_F(LoginAttemptTest, OfflineLoginNeedsTheRightPassword)
{
    storeRecord();
    m_link.loginState = {-1, QString()};
    m_session.profile.password = QStringLiteral("not-the-password");
    EXPECT_FALSE(login().succeeded);
    EXPECT_FALSE(m_session.state.OfflineLogin);
    EXPECT_EQ(m_session.state.FailedLoginCount, 1);
}

// The answers to the takeover question when the user is logged in elsewhere.
struct TakeoverCase
{
    const char* name;
    const char* lastIp;
    // One entry for each expected question, in the order asked: first whether to force the login,
    // then, after a no, whether to try another id.
    std::vector<bool> answers;
    int questions;
    bool succeeded;
    bool endProcess;
    bool credentialsKept;
};

class Takeover : public LoginAttemptTest, public ::testing::WithParamInterface<TakeoverCase>
{};

TEST_P(Takeover, FollowsTheAnswers)
{
    const TakeoverCase& c = GetParam();
    for (bool a : c.answers) {
        m_prompt.setNextAnswer(a);
    }
    m_link.loginState = {1, statusReply(QStringLiteral("1"), QString::fromLatin1(c.lastIp))};
    const LoginOutcome out = login();
    int questions = 0;
    // Counts questions only, because plain messages are recorded in the same list.
    for (const auto& shown : m_prompt.shown()) {
        questions += shown.isQuestion ? 1 : 0;
    }
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(out.succeeded, c.succeeded);
    EXPECT_EQ(out.endProcess, c.endProcess);
    EXPECT_EQ(!m_session.profile.userId.isEmpty(), c.credentialsKept);
    // Declining a takeover is no wrong password and must not bring the lock closer.
    EXPECT_EQ(m_session.state.FailedLoginCount, 0);
    // Without a question the list may be empty, and reading its first element would be out of
    // range.
    if (c.questions > 0) {
        EXPECT_EQ(m_prompt.shown()[0].text,
                  QStringLiteral("IP [198.51.100.7]에서 이미 로그인했습니다.\r\n강제로그인 하시겠습니까?"));
    }
    if (c.endProcess) {
        EXPECT_EQ(out.alertText, u"다른 PC에서 로그인상태");
    }
}

// A no followed by a yes clears the user id and keeps the program running, so that another one can
// be typed; two times no ends it. No question comes when the last address is this machine's own or
// empty, although the status says logged in.
INSTANTIATE_TEST_SUITE_P(
    Answers,
    Takeover,
    ::testing::Values(TakeoverCase{"YesForcesTheLogin", "198.51.100.7", {true}, 1, true, false, true},
                      TakeoverCase{"NoThenYesAsksForAnotherId", "198.51.100.7", {false, true}, 2, false, false, false},
                      TakeoverCase{"NoThenNoEndsTheProcess", "198.51.100.7", {false, false}, 2, false, true, true},
                      TakeoverCase{"SameAddressAsksNothing", "192.0.2.10", {}, 0, true, false, true},
                      TakeoverCase{"EmptyAddressAsksNothing", "", {}, 0, true, false, true}),
    [](const ::testing::TestParamInfo<TakeoverCase>& param) { return std::string(param.param.name); });

TEST_F(LoginAttemptTest, FifthFailureLocksTheLoginForFiveMinutes)
{
    m_link.userCert.result = 0;
    // Four refusals leave the login open; the fifth one, made after the loop, locks it and shows
    // the message once.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(login().lockedOut) << i;
        EXPECT_TRUE(m_attempt.loginAllowed());
    }
    const LoginOutcome fifth = login();
    EXPECT_TRUE(fifth.lockedOut);
    EXPECT_EQ(m_prompt.texts().count(QStringLiteral("로그인실패 5회 초과입니다\r\n5분후에 이용해 다시 시도해주십시요")),
              1);
    EXPECT_FALSE(m_attempt.loginAllowed());
    // The lock lasts 5 * 60 = 300 seconds: after 299 it still holds, and one second later it is
    // open. The count is 0 by then, so the user has a full set of tries again.
    m_now = m_now.addSecs(299);
    EXPECT_FALSE(m_attempt.loginAllowed());
    m_now = m_now.addSecs(1);
    EXPECT_TRUE(m_attempt.loginAllowed());
    EXPECT_EQ(m_session.state.FailedLoginCount, 0);
}

TEST_F(LoginAttemptTest, MissingTemplatesShowTheirNumbers)
{
    // Has no LoginStatus template, so this attempt stops with number 77. The second set has
    // LoginStatus only: its state request goes through on the link's default reply, and the
    // attempt stops at the credentials with number 6. Neither counts as a failed login.
    InterfaceTemplates none{QStringLiteral("[UserLogin]x[UserLogin]")};
    LoginAttempt noStatus{
        m_session,
        m_settings,
        LoginServices{&none, &m_link, &m_prompt, &m_trace, &m_record, &m_userLog, &m_autostart, &m_host}};
    EXPECT_FALSE(noStatus.ActionLogin({}).succeeded);
    InterfaceTemplates statusOnly{QStringLiteral("[LoginStatus]<r><USERID>value</USERID></r>[LoginStatus]")};
    LoginAttempt noLogin{
        m_session,
        m_settings,
        LoginServices{&statusOnly, &m_link, &m_prompt, &m_trace, &m_record, &m_userLog, &m_autostart, &m_host}};
    EXPECT_FALSE(noLogin.ActionLogin({}).succeeded);
    EXPECT_EQ(m_prompt.texts(),
              QStringList({QStringLiteral("인터페이스 정보를 가져오지 못했습니다.(77)"),
                           QStringLiteral("인터페이스 정보를 가져오지 못했습니다.(6)")}));
    EXPECT_EQ(m_session.state.FailedLoginCount, 0);
}

TEST_F(LoginAttemptTest, NoTraceLineCarriesThePassword)
{
    // Makes the third login below possible, so that the online, refused and offline ways all write
    // their traces before the text is read.
    storeRecord();
    login();  // online
    m_link.userCert.result = 0;
    login();  // refused
    m_link.loginState = {-1, QString()};
    login();  // offline
    const QString traces = traceText();
    // These lines must be present first; otherwise an empty or unread trace would pass the
    // password check.
    EXPECT_TRUE(traces.contains(QStringLiteral("Init: Login -2 - try User auth")));
    EXPECT_TRUE(traces.contains(QStringLiteral("Init: Login -3 - OK User auth")));
    EXPECT_TRUE(traces.contains(QStringLiteral("Init: Login -4 - auth Count")));
    EXPECT_FALSE(traces.contains(kPassword));
}

TEST_F(LoginAttemptTest, AlternateWindowWritesNoAuthenticationTraces)
{
    // Covers an accepted and a refused login, since they write different labels.
    // NoTraceLineCarriesThePassword shows that such lines do appear when this switch is left
    // alone.
    m_attempt.setAuthenticationTraces(false);
    ASSERT_TRUE(login().succeeded);
    m_link.userCert.result = 0;
    EXPECT_FALSE(login().succeeded);
    const QString traces = traceText();
    for (const char* label : {"try User auth", "OK User auth", "fail User auth", "auth Count"}) {
        EXPECT_FALSE(traces.contains(QString::fromLatin1(label))) << label;
    }
}

}  // namespace
}  // namespace vlt::client
