/*
 * Checks how a password is compared with a stored verifier and when a stored login may replace an
 * online one. The first tests use ready-made Argon2id strings and try the day-and-hour rule by
 * itself. The record tests then take the whole path: the fixture stores one server reply for
 * user01, and the tests read it back with offline(), look into the file, or replace it. Login and
 * current times are passed in as arguments, so these results do not depend on the machine's clock.
 */
#include "vlt/client/session/LastLoginRecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/PasswordVerifier.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsFile.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Verifiers made outside this program, with argon2-cffi (python3-argon2, m=19456 t=2 p=1).
const QString kExitPass1 = u"$argon2id$v=19$m=19456,t=2,p=1$dLBeX0qvkfx+MA5kBTgyGg$9ZU1aB08GYSXRRjknrIQHQ"_s;
// Paired with empty input in the table, where no match is expected: empty input is refused even
// when the verifier was made from an empty password.
const QString kEmptyPassword = u"$argon2id$v=19$m=19456,t=2,p=1$c4ao29ONpcCAQ0awyC5fBw$zOsybSKSGtRO8PzzSPaRNw"_s;
const QString kHangulPassword = u"$argon2id$v=19$m=19456,t=2,p=1$4+OHKVRjM+kxxXEKWo7e+A$VxkCKTFIe/ZW0h+6XkFZKA"_s;

struct MatchCase
{
    const char* name;
    // Points to one of the strings at namespace scope, which must live as long as the test cases
    // do.
    const QString* verifier;
    const char* typed;
    bool matches;
};

class VerifierMatching : public ::testing::TestWithParam<MatchCase>
{};

TEST_P(VerifierMatching, ComparesWithTheVerifierOnly)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(PasswordMatches(*c.verifier, QString::fromUtf8(c.typed)), c.matches);
}

// A null string, as when no verifier was ever stored. It must match nothing, or a missing verifier
// would let empty input in.
const QString kNone;
// The same text that its table row types. A plain string comparison would match here, so the
// expected false shows that only an encoded verifier counts.
const QString kClear = u"exit-pass-1"_s;

INSTANTIATE_TEST_SUITE_P(ExitPassword,
                         VerifierMatching,
                         ::testing::Values(MatchCase{"RightPassword", &kExitPass1, "exit-pass-1", true},
                                           MatchCase{"WrongPassword", &kExitPass1, "exit-pass-2", false},
                                           MatchCase{"EmptyInput", &kExitPass1, "", false},
                                           MatchCase{"EmptyPasswordVerifierAndEmptyInput", &kEmptyPassword, "", false},
                                           MatchCase{"NoVerifierAndEmptyInput", &kNone, "", false},
                                           MatchCase{"NoVerifierAndSomeInput", &kNone, "exit-pass-1", false},
                                           MatchCase{"ClearTextIsNoVerifier", &kClear, "exit-pass-1", false},
                                           MatchCase{"HangulPasswordInUtf8", &kHangulPassword, "비밀번호7!", true}),
                         [](const ::testing::TestParamInfo<MatchCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PasswordVerifier, MadeVerifiersAreSaltedArgon2id)
{
    // The same password is hashed twice so that the results can be compared with each other. Equal
    // strings would mean that the salt did not change, while the match further down shows that the
    // salt inside the string is enough to verify it again.
    const QString a = MakePasswordVerifier(QStringLiteral("pw-1"));
    const QString b = MakePasswordVerifier(QStringLiteral("pw-1"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$v=19$m=19456,t=2,")));
    EXPECT_NE(a, b);  // a new salt each time
    EXPECT_TRUE(PasswordMatches(a, QStringLiteral("pw-1")));
    EXPECT_FALSE(a.contains(QStringLiteral("pw-1")));
}

// The day-and-hour window, by the examples the login's rules give.
struct WindowCase
{
    const char* name;
    const char* lastLogin;  // yyyyMMddhh
    int year, month, day, hour;
    bool allowed;
};

class OfflineWindow : public ::testing::TestWithParam<WindowCase>
{};

TEST_P(OfflineWindow, AllowsLaterHoursOfTheDayAndTheNextDayUpToTheSameHour)
{
    const WindowCase& c = GetParam();
    // The minute is fixed at 30 although the stored time has no minutes. NextDaySameHour is
    // therefore 24 and a half hours after 08:00 and still allowed: whole hours count, not elapsed
    // minutes.
    const QDateTime now(QDate(c.year, c.month, c.day), QTime(c.hour, 30));
    EXPECT_EQ(OfflineWindowAllows(QString::fromLatin1(c.lastLogin), now), c.allowed);
}

// The results fit the difference of the numbers ddhh, allowed from 0 to 100. NextDayAtNine gives
// 1109 - 1023 = 86, NextDaySameHour 1108 - 1008 = 100, and one hour later 101 is refused.
// MonthBoundary gives 0101 - 3123, which is negative, so a login on the last day of a month does
// not carry over to the first of the next. ShortDate lacks the hour digits and is refused.
INSTANTIATE_TEST_SUITE_P(Examples,
                         OfflineWindow,
                         ::testing::Values(WindowCase{"NextDayAtNine", "2026031023", 2026, 3, 11, 9, true},
                                           WindowCase{"TwoDaysLaterAtMidnight", "2026031023", 2026, 3, 12, 0, false},
                                           WindowCase{"MonthBoundary", "2026033123", 2026, 4, 1, 1, false},
                                           WindowCase{"SameHour", "2026031008", 2026, 3, 10, 8, true},
                                           WindowCase{"NextDaySameHour", "2026031008", 2026, 3, 11, 8, true},
                                           WindowCase{"NextDayOneHourLater", "2026031008", 2026, 3, 11, 9, false},
                                           WindowCase{"EarlierHour", "2026031008", 2026, 3, 10, 7, false},
                                           WindowCase{"ShortDate", "20260310", 2026, 3, 10, 8, false}),
                         [](const ::testing::TestParamInfo<WindowCase>& param) {
                             return std::string(param.param.name);
                         });

const char* const kReply = "<response><username>시험사용자</username><jobprocessingtype>2</jobprocessingtype>"
                           "<firstflag>1</firstflag></response>";

// Members are built in the order of declaration, and later ones take earlier ones: m_path needs
// m_dir, m_writer needs m_key and m_prompt, and m_record needs m_path, m_key and m_writer. Keep
// this order when adding members.
class LastLoginRecordTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(LastLoginRecord::kFileName);
    DataKey m_key{QByteArrayLiteral("test-data-key-0123456789")};
    ScriptedPrompt m_prompt;
    SettingsWriter m_writer{m_key, m_prompt};
    LastLoginRecord m_record{m_path, m_key, m_writer};
    // Stored as 2026031023; the 15 minutes are dropped.
    QDateTime m_stored{QDate(2026, 3, 10), QTime(23, 15)};

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The job type 9 and first flag 0 given here differ on purpose from the 2 and 1 inside
        // kReply, so a test can tell which source a value came from. A failed assertion in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(m_record.store(QString::fromUtf8(kReply),
                                   QStringLiteral("user01"),
                                   QStringLiteral("pw-offline-1"),
                                   QStringLiteral("9"),
                                   QStringLiteral("0"),
                                   m_stored));
    }
};

TEST_F(LastLoginRecordTest, IsEncryptedAndHoldsNoPassword)
{
    // Looks at the file twice. The raw bytes must show neither the password nor the XML start, and
    // the decrypted text must not hold the password either, so encryption alone would not satisfy
    // the test.
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    EXPECT_FALSE(raw.contains("pw-offline-1"));
    EXPECT_FALSE(raw.contains("<response"));
    const Result<QString> text = ReadSettingsFile(m_path, m_key);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->contains(QStringLiteral("pw-offline-1")));
    EXPECT_TRUE(text->contains(QStringLiteral("<LastLoginDate>2026031023</LastLoginDate>")));
}

TEST_F(LastLoginRecordTest, OfflineLoginTakesTheRecordWithinTheWindow)
{
    // Starts with a value other than the expected None, so the check below fails if offline()
    // leaves it untouched.
    OfflineRefusal why = OfflineRefusal::NoRecord;
    const auto got = m_record.offline(
        QStringLiteral("user01"), QStringLiteral("pw-offline-1"), QDateTime(QDate(2026, 3, 11), QTime(9, 0)), &why);
    ASSERT_TRUE(got);
    EXPECT_EQ(why, OfflineRefusal::None);
    // The reply's own elements win over the buffers given at the store.
    EXPECT_EQ(got->jobType, u"2");
    EXPECT_EQ(got->firstFlag, u"1");
    EXPECT_TRUE(got->reply.contains(QStringLiteral("시험사용자")));
}

struct RefusalCase
{
    const char* name;
    const char* userId;
    const char* password;
    int day, hour, minute;
    OfflineRefusal why;
};

// Takes the parameter through WithParamInterface because LastLoginRecordTest already derives from
// Test. SetUp runs for each case, so each starts with a fresh record.
class LastLoginRefusal : public LastLoginRecordTest, public ::testing::WithParamInterface<RefusalCase>
{};

TEST_P(LastLoginRefusal, RefusesWhatDoesNotMatch)
{
    const RefusalCase& c = GetParam();
    // No case expects None, so a refusal that does not give its reason fails.
    OfflineRefusal why = OfflineRefusal::None;
    EXPECT_FALSE(m_record.offline(QString::fromUtf8(c.userId),
                                  QString::fromUtf8(c.password),
                                  QDateTime(QDate(2026, 3, c.day), QTime(c.hour, c.minute)),
                                  &why));
    EXPECT_EQ(why, c.why);
}

// The first three cases use 9:00 on the 11th, 1109 - 1023 = 86, which is inside the window, so
// only the password or the user can be the cause. BeforeTheLogin gives 1022 - 1023 = -1 and is
// outside it.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    LastLoginRefusal,
    ::testing::Values(
        RefusalCase{"WrongPassword", "user01", "pw-offline-2", 11, 9, 0, OfflineRefusal::WrongPassword},
        RefusalCase{"EmptyPassword", "user01", "", 11, 9, 0, OfflineRefusal::WrongPassword},
        RefusalCase{"OtherUser", "user02", "pw-offline-1", 11, 9, 0, OfflineRefusal::OtherUser},
        // 25 hours and 5 minutes after 23:15, still within the next day's hour 23 (ddhh 1123 - 1023 = 100).
        RefusalCase{"OlderThan25Hours", "user01", "pw-offline-1", 12, 0, 20, OfflineRefusal::OutOfWindow},
        RefusalCase{"TwoDaysLater", "user01", "pw-offline-1", 12, 0, 0, OfflineRefusal::OutOfWindow},
        RefusalCase{"BeforeTheLogin", "user01", "pw-offline-1", 10, 22, 0, OfflineRefusal::OutOfWindow}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

// The replacement names the right user and a date inside the window, so neither of these can cause
// the refusal. An unencrypted file counts as no record at all, which keeps a hand-written one from
// opening an offline login.
TEST_F(LastLoginRecordTest, PlainXmlRecordIsRefused)
{
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><response><username>x</username>"
               "<LastLoginDate>2026031023</LastLoginDate><LastLoginUser>user01</LastLoginUser></response>");
    file.close();
    OfflineRefusal why = OfflineRefusal::None;
    EXPECT_FALSE(m_record.offline(
        QStringLiteral("user01"), QStringLiteral("pw-offline-1"), QDateTime(QDate(2026, 3, 11), QTime(9, 0)), &why));
    EXPECT_EQ(why, OfflineRefusal::NoRecord);
}

// SetUp has already stored a good record at this path. The failed store must therefore also remove
// the earlier one, not just decline to write.
TEST_F(LastLoginRecordTest, AReplyThatIsNoLoginDocumentLeavesNoRecord)
{
    EXPECT_FALSE(m_record.store(QStringLiteral("<html/>"),
                                QStringLiteral("user01"),
                                QStringLiteral("pw-offline-1"),
                                QString(),
                                QString(),
                                m_stored));
    EXPECT_FALSE(m_record.exists());
}

}  // namespace
}  // namespace vlt::client
