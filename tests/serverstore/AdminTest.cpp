#include "vlt/server/Admin.h"

#include <sstream>

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "vlt/server/Password.h"

namespace vlt::server::test {

namespace {

class AdminTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(admin({"company", "add", "C1", "Acme 주식회사"}), 0) << m_err.str();
        ASSERT_EQ(admin({"dept", "add", "C1", "D1", "영업부"}), 0) << m_err.str();
        ASSERT_EQ(admin({"policy", "set", "C1", "P1", "screensaverwaitingminutes", "10"}), 0) << m_err.str();
        ASSERT_EQ(admin({"user", "add", "C1", "u1", "Kim", "--dept", "D1", "--policy", "P1"}, "first-pw\n"), 0)
            << m_err.str();
    }

    int admin(const std::vector<std::string>& args, const std::string& input = {})
    {
        m_out.str({});
        m_err.str({});
        std::istringstream in(input);
        return runAdmin(store(), args, in, m_out, m_err);
    }

    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_P(AdminTest, BadInputIsRefusedWithAClearMessageAndChangesNothing)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    };

    const std::string longId(65, 'x');
    const std::vector<Case> cases = {
        {{}, "", "usage:"},
        {{"company"}, "", "usage:"},
        {{"frobnicate", "now"}, "", "unknown command \"frobnicate now\""},
        {{"company", "add", "C2"}, "", "expected: company add <id> <name>"},
        {{"company", "add", "C1", "Again"}, "", "company \"C1\" already exists"},
        {{"company", "add", "", "Empty"}, "", "company id must not be empty"},
        {{"company", "add", longId, "Long"}, "", "company id is longer than 64 bytes"},
        {{"company", "add", "C\nX", "Broken"}, "", "company id must not contain control characters"},
        {{"company", "add", "C3", ""}, "", "company name must not be empty"},
        {{"dept", "add", "NOPE", "D2", "x"}, "", "company \"NOPE\" does not exist"},
        {{"dept", "add", "C1", "D1", "again"}, "", "department \"D1\" already exists in company \"C1\""},
        {{"dept", "list"}, "", "expected: dept list <company>"},
        {{"user", "add", "C1", "u2", "Lee", "--type", "2"}, "pw\n", "user type must be \"0\" or \"1\", not \"2\""},
        {{"user", "add", "C1", "u2", "Lee", "--dept", "D9"},
         "pw\n",
         "department \"D9\" does not exist in company \"C1\""},
        {{"user", "add", "C1", "u2", "Lee", "--policy", "P9"},
         "pw\n",
         "policy \"P9\" does not exist in company \"C1\""},
        {{"user", "add", "C1", "u2", "Lee", "--colour", "red"}, "pw\n", "unknown option \"--colour\""},
        {{"user", "add", "C1", "u2", "Lee", "--dept"}, "pw\n", "expected: user add"},
        {{"user", "add", "C1", "u2", "Lee"}, "", "no password on standard input"},
        {{"user", "add", "C1", "u2", "Lee"}, "\n", "the password must not be empty"},
        {{"user", "add", "C1", "u2", "Lee"}, std::string(1025, 'p') + "\n", "the password is longer than 1024 bytes"},
        {{"user", "add", "C1", "u1", "Kim again"}, "pw\n", "user \"u1\" already exists in company \"C1\""},
        {{"user", "add", "NOPE", "u2", "Lee"}, "pw\n", "company \"NOPE\" does not exist"},
        {{"user", "passwd", "C1", "ghost"}, "pw\n", "user \"ghost\" does not exist in company \"C1\""},
        {{"user", "passwd", "C1", "u1"}, "", "no password on standard input"},
        {{"user", "disable", "C1"}, "", "expected: user enable|disable|delete <company> <user>"},
        {{"user", "delete", "C1", "ghost"}, "", "user \"ghost\" does not exist in company \"C1\""},
        {{"policy", "set", "C1", "P1", "nosuchtag", "1"}, "", "unknown policy tag \"nosuchtag\""},
        {{"policy", "set", "C1", "P1", "forcedterminationflag", "2"},
         "",
         "forcedterminationflag must be \"0\" or \"1\", not \"2\""},
        {{"policy", "set", "C1", "P1", "realtimeobservationflag", ""},
         "",
         "realtimeobservationflag must be \"0\" or \"1\", not \"\""},
        {{"policy", "set", "C1", "P1", "screensaverwaitingminutes", "-5"},
         "",
         "screensaverwaitingminutes must not be negative: \"-5\""},
        {{"policy", "set", "C1", "P1", "screensaverwaitingminutes", "5m"},
         "",
         "screensaverwaitingminutes must be a whole number of at most 6 digits, not \"5m\""},
        {{"policy", "set", "C1", "P1", "systempasswordminlength", "1234567"},
         "",
         "systempasswordminlength must be a whole number of at most 6 digits, not \"1234567\""},
        {{"policy", "set", "C1", "P1", "systempasswordexpirationperiod", "+3"},
         "",
         "systempasswordexpirationperiod must be a whole number"},
        {{"policy", "set", "C1", "P1", "jobprocessingtype", "12"},
         "",
         "jobprocessingtype must be one digit, not \"12\""},
        {{"policy", "set", "C1", "P1", "exclusionsearchfolders", "/a\t/b"},
         "",
         "exclusionsearchfolders must not contain control characters"},
        {{"policy", "set", "C1", "P1", "forcedterminationpwd", "hunter2"},
         "",
         "forcedterminationpwd is read from standard input, not from the command line"},
        {{"policy", "set", "C1", "P1", "forcedterminationpwd"}, "\n", "the password must not be empty"},
        {{"policy", "set", "C1", "P1", "decordingpermissionflag"},
         "",
         "expected: policy set <company> <policy> decordingpermissionflag <value>"},
        {{"policy", "set", "NOPE", "P1", "decordingpermissionflag", "1"}, "", "company \"NOPE\" does not exist"},
        {{"policy", "show", "C1", "P9"}, "", "policy \"P9\" does not exist in company \"C1\""},
        {{"logs", "count", "now"}, "", "expected: logs count"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) {
            joined += "[" + arg + "]";
        }
        SCOPED_TRACE(joined);
        EXPECT_EQ(admin(c.args, c.input), 2);
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << m_err.str();
        EXPECT_EQ(m_out.str(), "");
        EXPECT_EQ(m_err.str().find("hunter2"), std::string::npos) << "a password is never echoed";
    }

    EXPECT_EQ(store().listCompanies().value().size(), 1U);
    EXPECT_EQ(store().listDepartments("C1").value().size(), 1U);
    auto users = store().listUsers("C1").value();
    ASSERT_EQ(users.size(), 1U);
    EXPECT_EQ(users[0].status, UserStatus::Active);
    EXPECT_TRUE(verifyPassword(users[0].verifier, "first-pw"));
    auto policy = store().findPolicy("C1", "P1").value();
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->screensaverwaitingminutes, "10");
    EXPECT_EQ(policy->forcedterminationflag, "0");
    EXPECT_EQ(policy->forcedterminationpwd, "");
    EXPECT_EQ(policy->jobprocessingtype, "0");
}

TEST_P(AdminTest, UserCommandsReportWhatTheyDidAndReadPasswordsFromInput)
{
    ASSERT_EQ(admin({"user", "add", "C1", "u2", "이순신", "--type", "1"}, "Pa55 word\r\nignored\n"), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "added user \"u2\" (이순신) to company \"C1\" with a first-issued password\n");
    auto user = store().findUser("C1", "u2").value();
    ASSERT_TRUE(user);
    EXPECT_TRUE(verifyPassword(user->verifier, "Pa55 word")) << "the line ending is not part of the password";
    EXPECT_TRUE(user->firstIssued);
    EXPECT_EQ(user->userType, "1");
    EXPECT_EQ(user->deptCode, "");

    ASSERT_TRUE(store().setUserPassword("C1", "u2", user->verifier, false));
    ASSERT_EQ(admin({"user", "passwd", "C1", "u2"}, "new-pass\n"), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "issued a new password to user \"u2\" of company \"C1\"\n");
    user = store().findUser("C1", "u2").value();
    EXPECT_TRUE(verifyPassword(user->verifier, "new-pass"));
    EXPECT_FALSE(verifyPassword(user->verifier, "Pa55 word"));
    EXPECT_TRUE(user->firstIssued) << "an administrator's password counts as first-issued again";

    struct Step
    {
        const char* verb;
        UserStatus status;
        const char* line;
    };

    for (const Step& step : {Step{"disable", UserStatus::Disabled, "disabled user \"u2\" of company \"C1\"\n"},
                             Step{"enable", UserStatus::Active, "enabled user \"u2\" of company \"C1\"\n"},
                             Step{"delete", UserStatus::Deleted, "deleted user \"u2\" of company \"C1\"\n"}}) {
        ASSERT_EQ(admin({"user", step.verb, "C1", "u2"}), 0) << m_err.str();
        EXPECT_EQ(m_out.str(), step.line);
        EXPECT_EQ(store().findUser("C1", "u2").value()->status, step.status);
    }

    ASSERT_EQ(admin({"user", "list", "C1"}), 0);
    EXPECT_EQ(m_out.str(),
              "u1\tKim\tD1\t0\tactive\tP1\tfirst-issued\n"
              "u2\t이순신\t\t1\tdeleted\tdefault\tfirst-issued\n"
              "2 users in company \"C1\"\n");
}

TEST_P(AdminTest, PolicyCommandsSetTagsAndKeepTheTerminationPasswordAsAVerifier)
{
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "exclusionsearchfolders", "/home/a;/srv/공유"}), 0) << m_err.str();
    EXPECT_EQ(
        m_out.str(),
        "created policy and set exclusionsearchfolders of policy \"P2\" in company \"C1\" to \"/home/a;/srv/공유\"\n");
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "forcedterminationpwd"}, "stop-now\n"), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "set forcedterminationpwd of policy \"P2\" in company \"C1\" to a new verifier\n");
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "jobprocessingtype", "4"}), 0) << m_err.str();
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "systempasswordminlength", "0"}), 0) << m_err.str();

    auto policy = store().findPolicy("C1", "P2").value();
    ASSERT_TRUE(policy);
    EXPECT_TRUE(verifyPassword(policy->forcedterminationpwd, "stop-now"));
    EXPECT_EQ(policy->exclusionsearchfolders, "/home/a;/srv/공유");

    ASSERT_EQ(admin({"policy", "show", "C1", "P2"}), 0) << m_err.str();
    EXPECT_EQ(m_out.str(),
              "decordingpermissionflag = 0\n"
              "forcedterminationflag = 0\n"
              "forcedterminationpwd = (set)\n"
              "realtimeobservationflag = 0\n"
              "needchangepasswordflag = 0\n"
              "exclusionsearchfolders = /home/a;/srv/공유\n"
              "systempasswordsetupflag = 0\n"
              "systempasswordminlength = 0\n"
              "systempasswordexpirationperiod = 0\n"
              "screensaveractivationflag = 0\n"
              "screensaverwaitingminutes = 0\n"
              "jobprocessingtype = 4\n");
}

TEST_P(AdminTest, ListsAndLogCountsPrintOneLinePerRowAndATotal)
{
    ASSERT_EQ(admin({"company", "add", "C0", "Zero"}), 0);
    EXPECT_EQ(m_out.str(), "added company \"C0\" (Zero)\n");
    ASSERT_EQ(admin({"company", "list"}), 0);
    EXPECT_EQ(m_out.str(), "C0\tZero\nC1\tAcme 주식회사\n2 companies\n");
    ASSERT_EQ(admin({"dept", "list", "C1"}), 0);
    EXPECT_EQ(m_out.str(), "D1\t영업부\n1 departments in company \"C1\"\n");

    UserLogRecord record;
    record.meta.key = "00000000000000000000000000000001";
    ASSERT_TRUE(store().addUserLog(record));
    SearchLogRecord search;
    for (const char* key : {"00000000000000000000000000000001", "00000000000000000000000000000002"}) {
        search.meta.key = key;
        ASSERT_TRUE(store().addSearchLog(search));
    }
    ASSERT_EQ(admin({"logs", "count"}), 0);
    EXPECT_EQ(m_out.str(), "user logs 1, search logs 2, scan periods 0, action updates 0\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminTest, ::testing::Values("sqlite", "postgresql"), backendName);

}  // namespace

}  // namespace vlt::server::test
