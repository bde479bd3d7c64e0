/*
 * Checks how a server's login reply in XML becomes the user profile and the login policy, and how
 * a login status reply is read. The table feeds one element or a pair at a time into fresh objects
 * and compares the fields it covers, so a side effect on another of them shows up too. The
 * separate tests cover the exit password, the plain profile texts, a broken reply and the client's
 * own address and id as fallback.
 */
#include <gtest/gtest.h>

#include "vlt/client/session/SessionState.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// An Argon2id verifier of "exit-pass-1" made with argon2-cffi (python3-argon2).
const QString kVerifier = u"$argon2id$v=19$m=19456,t=2,p=1$dLBeX0qvkfx+MA5kBTgyGg$9ZU1aB08GYSXRRjknrIQHQ"_s;

// A reply body and the fields expected after it. A row lists all six values, not just the one it
// is about, because the others must keep their start values.
struct ReplyCase
{
    const char* name;
    const char* body;  // children of <response>
    const char* userType;
    const char* decrypt;
    const char* forcedFlag;
    const char* exclusions;
    bool systemPasswordSetup;
    // Stays 0 when the element is absent or is not a number, as with the x in
    // SystemPasswordOnlyWithOne.
    int minLength;
};

class LoginReplyParsing : public ::testing::TestWithParam<ReplyCase>
{};

// Absent, empty and unexpected values are three different inputs, and an element may treat each in
// its own way. The objects are new for each row, so what an absent element leaves is the start
// value of the type.
TEST_P(LoginReplyParsing, KeepsTheRuleOfEachElement)
{
    const ReplyCase& c = GetParam();
    UserProfile profile;
    LoginPolicy policy;
    ASSERT_TRUE(
        ApplyLoginReply(QStringLiteral("<response>%1</response>").arg(QString::fromUtf8(c.body)), profile, policy));
    // The bodies and expected texts are narrow strings in the source, so they are decoded as UTF-8
    // before the comparison.
    EXPECT_EQ(profile.userType, QString::fromUtf8(c.userType));
    EXPECT_EQ(policy.decryptPermission, QString::fromUtf8(c.decrypt));
    EXPECT_EQ(policy.forcedTerminationFlag, QString::fromUtf8(c.forcedFlag));
    EXPECT_EQ(policy.exclusionFolders, QString::fromUtf8(c.exclusions));
    EXPECT_EQ(policy.systemPasswordSetup, c.systemPasswordSetup);
    EXPECT_EQ(policy.systemPasswordMinLength, c.minLength);
}

// The flags do not share one rule. The user type and the forced flag keep only "1" and turn
// anything else into "0". The decrypt permission is "1" when absent or empty, but an odd value
// such as Y gives "0". The password setup is on only with "1". Folders arrive separated by
// semicolons and are stored one per line with \r\n, so two folders give one line break.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    LoginReplyParsing,
    ::testing::Values(
        ReplyCase{"AbsentElementsKeepTheStartValues", "", "0", "1", "0", "", false, 0},
        ReplyCase{"UserTypeTwoBecomesZero", "<usertype>2</usertype>", "0", "1", "0", "", false, 0},
        ReplyCase{"UserTypeOneKept", "<usertype>1</usertype>", "1", "1", "0", "", false, 0},
        ReplyCase{"EmptyUserTypeBecomesZero", "<usertype/>", "0", "1", "0", "", false, 0},
        ReplyCase{"EmptyDecryptPermissionIsOne", "<decordingpermissionflag/>", "0", "1", "0", "", false, 0},
        ReplyCase{"DecryptPermissionZeroKept",
                  "<decordingpermissionflag>0</decordingpermissionflag>",
                  "0",
                  "0",
                  "0",
                  "",
                  false,
                  0},
        ReplyCase{"OddDecryptPermissionIsZero",
                  "<decordingpermissionflag>Y</decordingpermissionflag>",
                  "0",
                  "0",
                  "0",
                  "",
                  false,
                  0},
        ReplyCase{
            "OddForcedFlagIsZero", "<forcedterminationflag>2</forcedterminationflag>", "0", "1", "0", "", false, 0},
        ReplyCase{"ForcedFlagOneKept", "<forcedterminationflag>1</forcedterminationflag>", "0", "1", "1", "", false, 0},
        ReplyCase{"ExclusionFoldersSplitIntoLines",
                  "<exclusionsearchfolders>/home/a;/srv/b</exclusionsearchfolders>",
                  "0",
                  "1",
                  "0",
                  "/home/a\r\n/srv/b",
                  false,
                  0},
        ReplyCase{
            "SystemPasswordOnlyWithOne",
            "<systempasswordsetupflag>Y</systempasswordsetupflag><systempasswordminlength>x</systempasswordminlength>",
            "0",
            "1",
            "0",
            "",
            false,
            0},
        ReplyCase{
            "SystemPasswordValues",
            "<systempasswordsetupflag>1</systempasswordsetupflag><systempasswordminlength>9</systempasswordminlength>",
            "0",
            "1",
            "0",
            "",
            true,
            9}),
    [](const ::testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

// Both replies go into the same policy on purpose. The first stores a verifier, so the empty field
// after the second proves that an unusable value clears the old one rather than leaving it in
// force.
TEST(LoginReply, ForcedTerminationKeepsOnlyAVerifier)
{
    UserProfile profile;
    LoginPolicy policy;
    ASSERT_TRUE(ApplyLoginReply(
        QStringLiteral("<response><forcedterminationpwd>%1</forcedterminationpwd></response>").arg(kVerifier),
        profile,
        policy));
    EXPECT_EQ(policy.forcedTerminationVerifier, kVerifier);

    // A password in clear (an old server) is not kept as something that could match.
    ASSERT_TRUE(
        ApplyLoginReply(QStringLiteral("<response><forcedterminationpwd>exit-pass-1</forcedterminationpwd></response>"),
                        profile,
                        policy));
    // The reply as a whole is still accepted; only this one value is dropped, so a login does not
    // fail because of it.
    EXPECT_TRUE(policy.forcedTerminationVerifier.isEmpty());
}

// The Korean texts must come through unchanged, and the change-password flag lands in the policy,
// not in the profile.
TEST(LoginReply, ProfileValuesAndBrokenReply)
{
    UserProfile profile;
    LoginPolicy policy;
    ASSERT_TRUE(ApplyLoginReply(QStringLiteral("<response><username>홍길동</username><deptcode>D01</deptcode>"
                                               "<deptname>총무팀</deptname><companyname>시험회사</companyname>"
                                               "<needchangepasswordflag>1</needchangepasswordflag></response>"),
                                profile,
                                policy));
    EXPECT_EQ(profile.userName, u"홍길동");
    EXPECT_EQ(profile.deptCode, u"D01");
    EXPECT_EQ(profile.deptName, u"총무팀");
    EXPECT_EQ(profile.companyName, u"시험회사");
    EXPECT_EQ(policy.needChangePassword, u"1");
    // The elements are never closed, so this is not well-formed XML, and the function reports that
    // by returning false. Callers must look at the result before using the two objects.
    EXPECT_FALSE(ApplyLoginReply(QStringLiteral("<response><username>"), profile, policy));
}

// The second and third arguments are the client's own address and id. Elements that are present
// but empty are replaced by them, so a caller can compare the result with its own values without
// treating empty text as a special case.
TEST(LoginStatus, EmptyAddressAndIdStandForTheClientsOwn)
{
    const auto own = ParseLoginStatus(
        QStringLiteral("<response><loginstatus>1</loginstatus><lastaccessipaddress/><lastaccessclientid/></response>"),
        QStringLiteral("192.0.2.10"),
        QStringLiteral("guid-1"));
    EXPECT_EQ(own.loginStatus, u"1");
    EXPECT_EQ(own.lastAccessIp, u"192.0.2.10");
    EXPECT_EQ(own.lastAccessClientId, u"guid-1");

    const auto other = ParseLoginStatus(QStringLiteral("<response><loginstatus>1</loginstatus>"
                                                       "<lastaccessipaddress>198.51.100.7</lastaccessipaddress>"
                                                       "</response>"),
                                        QStringLiteral("192.0.2.10"),
                                        QString());
    // An address in the reply wins over the client's own, which is how a login from another
    // machine can be told apart.
    EXPECT_EQ(other.lastAccessIp, u"198.51.100.7");
}

}  // namespace
}  // namespace vlt::client
