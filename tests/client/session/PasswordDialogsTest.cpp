/*
 * Tests the password dialog, in its normal and its exit mode, and the form for the server
 * connection, without any window. In normal mode a password goes to the server, and refusals are
 * counted in the settings, where the count and the end of a lock outlive the dialog object. In
 * exit mode the text is compared locally with a stored verifier. The form checks the port, points
 * the link at the server and then saves the settings. A scripted prompt, a fake link and a clock
 * set by the test take the place of user, server and time.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FakeServerLink.h"
#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/PasswordCheck.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsFile.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

using testing_support::FakeServerLink;

// The dialog builds its request from the section between the two markers, putting its data where
// "value" stands. A test can therefore look for the typed password between the PASSWORD tags.
const QString kTemplates = u"[UserLogin]<request type=\"UserLogin\"><COMPANYID>value</COMPANYID><USERID>value</USERID>"
                           "<PASSWORD>value</PASSWORD><IPADDRESS>value</IPADDRESS></request>[UserLogin]"_s;

// An Argon2id verifier of "exit-pass-1" made with argon2-cffi (python3-argon2).
const QString kExitVerifier = u"$argon2id$v=19$m=19456,t=2,p=1$dLBeX0qvkfx+MA5kBTgyGg$9ZU1aB08GYSXRRjknrIQHQ"_s;

class PasswordDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings.AppTitle = QStringLiteral("Veltrana");
        m_session.profile.companyId = QStringLiteral("C100");
        m_session.profile.userId = QStringLiteral("user01");
        m_session.policy.forcedTerminationVerifier = kExitVerifier;
    }

    // Makes a new dialog on the same settings, session and link. Two dialogs made in one test
    // therefore share the refusal count, as two openings in the real program would. The callback
    // reads m_now at each call, so time can move while a dialog exists.
    PasswordCheck dialog(PasswordCheck::Mode mode = PasswordCheck::Mode::Normal)
    {
        return PasswordCheck(mode, m_settings, m_session, m_templates, m_link, m_prompt, [this] { return m_now; });
    }

    QDateTime m_now{QDate(2026, 5, 4), QTime(10, 20, 30)};
    AppSettings m_settings;
    Session m_session;
    FakeServerLink m_link;
    ScriptedPrompt m_prompt;
    InterfaceTemplates m_templates{kTemplates};
};

// Five refusals are only counted and reported; the sixth starts a lock of ten minutes. The block
// around the first dialog destroys it before the second is made, so what the second knows can come
// only from the settings.
TEST_F(PasswordDialogTest, LockStartsWithTheSixthRefusalAndSurvivesANewDialog)
{
    m_link.userCert.result = 0;
    {
        PasswordCheck check = dialog();
        ASSERT_TRUE(check.open().usable);
        for (int i = 1; i <= 5; ++i) {
            const auto out = check.confirm(QStringLiteral("wrong"));
            EXPECT_FALSE(out.close);
            EXPECT_EQ(out.message, QStringLiteral("비밀번호를 다시 확인하시기 바랍니다.(%1번 실패)").arg(i));
        }
        EXPECT_TRUE(check.lockCheck().usable);
        // Moves the clock to 10:20:35 so that the expected end, 10:30:35, can come only from the
        // time of the sixth refusal, not from the first one at 10:20:30.
        m_now = m_now.addSecs(5);
        const auto sixth = check.confirm(QStringLiteral("wrong"));
        // No failure text this time: the lock is shown by the title of the disabled dialog, not by
        // a message.
        EXPECT_TRUE(sixth.message.isEmpty());
        EXPECT_FALSE(check.passwordConfirmed());
    }
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordCount")), u"6");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordTime")), u"2026-05-04 10:30:35");

    // A new dialog (as after a restart, the values being in the settings) is still locked.
    PasswordCheck again = dialog();
    const PasswordLockState locked = again.open();
    EXPECT_FALSE(locked.usable);
    EXPECT_EQ(locked.title, u"2026-05-04 10:30:35까지 비활성화");
    const int requests = static_cast<int>(m_link.sentOf(QStringLiteral("userCert")).size());
    // From here the server would accept the password, so a dialog that stays open can only be the
    // work of the lock.
    m_link.userCert.result = 1;
    EXPECT_FALSE(again.confirm(QStringLiteral("right")).close);
    EXPECT_EQ(m_link.sentOf(QStringLiteral("userCert")).size(), requests);  // nothing sent while locked

    // The first check at the end of the lock resets the count.
    m_now = QDateTime(QDate(2026, 5, 4), QTime(10, 30, 35));
    EXPECT_TRUE(again.lockCheck().usable);
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordCount")), u"0");
}

// Four refusals stay below the lock, so the fifth try still reaches the server. Success clears the
// count and the lock time together; otherwise old refusals would add up with later ones.
TEST_F(PasswordDialogTest, SuccessAfterFourRefusalsResetsTheCount)
{
    PasswordCheck check = dialog();
    (void)check.open();
    m_link.userCert.result = 0;
    for (int i = 0; i < 4; ++i) {
        (void)check.confirm(QStringLiteral("wrong"));
    }
    m_link.userCert.result = 1;
    const auto out = check.confirm(QStringLiteral("right"));
    EXPECT_TRUE(out.close);
    EXPECT_TRUE(check.passwordConfirmed());
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordCount")), u"0");
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordTime")), QString());
    const auto sent = m_link.sentOf(QStringLiteral("userCert")).last();
    EXPECT_EQ(sent.key, u"user01");
    EXPECT_TRUE(sent.request.contains(QStringLiteral("<PASSWORD>right</PASSWORD>")));
}

// The limit holds for the finished request, template text included. The 2000 typed characters
// alone exceed it, so the result must be exactly 1024 long.
TEST_F(PasswordDialogTest, RequestIsCutAt1024Characters)
{
    PasswordCheck check = dialog();
    (void)check.confirm(QString(2000, u'x'));
    EXPECT_EQ(m_link.sentOf(QStringLiteral("userCert")).last().request.size(), 1024);
}

// An unreachable server counts as a refusal, just as a wrong password does. Without a template no
// request can be built, so there was no try to count, and the user gets the numbered message
// instead.
TEST_F(PasswordDialogTest, LinkFailureCountsAsARefusalAndMissingTemplateCountsNothing)
{
    m_link.userCert.result = -1;
    PasswordCheck check = dialog();
    EXPECT_EQ(check.confirm(QStringLiteral("pw")).message, u"비밀번호를 다시 확인하시기 바랍니다.(1번 실패)");

    InterfaceTemplates none;
    PasswordCheck noTemplate(
        PasswordCheck::Mode::Normal, m_settings, m_session, none, m_link, m_prompt, [this] { return m_now; });
    EXPECT_FALSE(noTemplate.confirm(QStringLiteral("pw")).close);
    EXPECT_EQ(m_prompt.texts(), QStringList{QStringLiteral("인터페이스 정보를 가져오지 못했습니다.(6)")});
    // Both dialogs write to the same settings, so a value still at 1 shows that the second one
    // added nothing.
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordCount")), u"1");
}

TEST_F(PasswordDialogTest, CloseSavesTheCountersOrShowsTheNumberedMessages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DataKey key{QByteArrayLiteral("test-data-key-0123456789")};
    SettingsWriter writer{key, m_prompt};
    m_settings.paths.mainSettingsFile = dir.filePath(QStringLiteral("vltSetinfo.ini"));
    m_settings.paths.serverSettingsFile = dir.filePath(QStringLiteral("vltSetinfoServer.ini"));
    // Gives the settings a server document, so that closing has two files to save. Only the main
    // file is created below, which makes one save work and the other fail.
    m_settings.server = SettingsDocument();
    ASSERT_TRUE(writer.create(m_settings.paths.mainSettingsFile, m_settings.main.toText()));

    m_link.userCert.result = 0;
    PasswordCheck check = dialog();
    (void)check.confirm(QStringLiteral("wrong"));
    check.close(writer);
    // The server settings file is missing: the writer does not recreate it (and says so itself).
    EXPECT_TRUE(m_prompt.texts().contains(QStringLiteral("(서버)설정 내용을 저장하지 못했습니다.(7)")));
    // contains() on a string list compares whole entries. The server message above ends with this
    // very text, yet it does not count as a match, so the check does prove that the main file was
    // saved.
    EXPECT_FALSE(m_prompt.texts().contains(QStringLiteral("설정 내용을 저장하지 못했습니다.(7)")));
    const Result<QString> saved = ReadSettingsFile(m_settings.paths.mainSettingsFile, key);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains(QStringLiteral("<PasswordCount>1</PasswordCount>")));

    ASSERT_TRUE(QFile::remove(m_settings.paths.mainSettingsFile));
    // Closing again with the main file gone now fails for that file too, and the message without
    // the server prefix appears.
    check.close(writer);
    EXPECT_TRUE(m_prompt.texts().contains(QStringLiteral("설정 내용을 저장하지 못했습니다.(7)")));
}

// A stored verifier, the text typed against it, and whether the two belong together.
struct ExitCase
{
    const char* name;
    const char* verifier;
    const char* typed;
    bool matched;
};

class ExitMode : public PasswordDialogTest, public ::testing::WithParamInterface<ExitCase>
{};

// In exit mode confirm() closes the dialog whether or not the password was right, so the caller
// must ask exitPasswordMatched() before it ends the program. Refusals are not counted, and the
// lock of the normal mode does not come into it.
TEST_P(ExitMode, ComparesWithTheVerifierAndSendsNothing)
{
    const ExitCase& c = GetParam();
    m_session.policy.forcedTerminationVerifier = QString::fromLatin1(c.verifier);
    PasswordCheck check = dialog(PasswordCheck::Mode::Exit);
    EXPECT_EQ(check.open().title, u"종료를 위한 비밀번호를 입력해주세요");
    EXPECT_TRUE(check.confirm(QString::fromUtf8(c.typed)).close);
    EXPECT_EQ(check.exitPasswordMatched(), c.matched);
    EXPECT_TRUE(m_link.sent.isEmpty());
    EXPECT_EQ(m_settings.main.value(QStringLiteral("PasswordCount")), QString());
}

// Wrong is the beginning of the right password, so a partial match must not do. With no verifier
// stored, an empty entry is refused as well; comparing the two texts as equal would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ExitMode,
    ::testing::Values(ExitCase{"Right",
                               "$argon2id$v=19$m=19456,t=2,p=1$dLBeX0qvkfx+MA5kBTgyGg$9ZU1aB08GYSXRRjknrIQHQ",
                               "exit-pass-1",
                               true},
                      ExitCase{"Wrong",
                               "$argon2id$v=19$m=19456,t=2,p=1$dLBeX0qvkfx+MA5kBTgyGg$9ZU1aB08GYSXRRjknrIQHQ",
                               "exit-pass",
                               false},
                      ExitCase{"EmptyNeverMatchesEmpty", "", "", false}),
    [](const ::testing::TestParamInfo<ExitCase>& param) { return std::string(param.param.name); });

// Holds the form with a saved host that has blanks around it and no saved port, so that trimming
// and the default port both show. The writer and the form refer to members declared above them, so
// that order must stay.
class ServerInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.AppTitle = QStringLiteral("Veltrana");
        m_settings.paths.mainSettingsFile = m_dir.filePath(QStringLiteral("vltSetinfo.ini"));
        m_settings.main.setValue(QStringLiteral("ServerHost1"), QStringLiteral(" old.test "));
        m_settings.main.setValue(QStringLiteral("ServerHost2"), QStringLiteral("/job/command"));
        ASSERT_TRUE(m_writer.create(m_settings.paths.mainSettingsFile, m_settings.main.toText()));
    }

    QTemporaryDir m_dir;
    AppSettings m_settings;
    FakeServerLink m_link;
    ScriptedPrompt m_prompt;
    DataKey m_key{QByteArrayLiteral("test-data-key-0123456789")};
    SettingsWriter m_writer{m_key, m_prompt};
    ServerInfoForm m_form{m_settings, m_link, m_writer, m_prompt};
};

TEST_F(ServerInfoTest, StartsWithTheSavedHostAndTheDefaultPort)
{
    EXPECT_EQ(m_form.initialHost(), u"old.test");
    EXPECT_EQ(m_form.initialPort(), u"9900");
}

// The four texts are a number with a letter, nothing, a negative number and one above 65535, the
// highest port there is. All get the same message. The check comes before anything is changed: the
// link is untouched and the saved host still has its blanks.
TEST_F(ServerInfoTest, PortMustBeANumber)
{
    for (const char* port : {"99x", "", "-1", "70000"}) {
        const auto out = m_form.confirm(QStringLiteral("new.test"), QString::fromLatin1(port));
        EXPECT_EQ(out.message, u"Port는 숫자만 입력할 수 있습니다.") << port;
        EXPECT_FALSE(out.close);
    }
    EXPECT_TRUE(m_link.sent.isEmpty());
    EXPECT_EQ(m_settings.main.value(QStringLiteral("ServerHost1")), u" old.test ");
}

TEST_F(ServerInfoTest, ConfiguresTheLinkAndSavesTheSettings)
{
    const auto out = m_form.confirm(QStringLiteral("new.test"), QStringLiteral("9443"));
    EXPECT_EQ(out.message, u"서버 연결 정보를 저장하였습니다.");
    EXPECT_TRUE(out.close);
    ASSERT_EQ(m_link.sent.size(), 1);
    // The fake link notes host, path and port in one text. The path comes from the saved
    // ServerHost2, which the form does not ask for.
    EXPECT_EQ(m_link.sent[0].request, u"new.test|/job/command|9443");
    const Result<QString> saved = ReadSettingsFile(m_settings.paths.mainSettingsFile, m_key);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains(QStringLiteral("<ServerHost1>new.test</ServerHost1>")));
    EXPECT_TRUE(saved->contains(QStringLiteral("<ServerPort>9443</ServerPort>")));
}

// The save comes last, after the link has been set up. When it fails the dialog stays open, so the
// user can press the button again.
TEST_F(ServerInfoTest, UnsavedSettingsKeepTheDialogOpen)
{
    ASSERT_TRUE(QFile::remove(m_settings.paths.mainSettingsFile));  // the writer never recreates it
    const auto out = m_form.confirm(QStringLiteral("new.test"), QStringLiteral("9443"));
    EXPECT_EQ(out.message, u"서버 연결 정보를 저장하지 못했습니다.");
    EXPECT_FALSE(out.close);
    EXPECT_EQ(m_link.sent.size(), 1);  // the link was pointed at the server all the same
}

}  // namespace
}  // namespace vlt::client
