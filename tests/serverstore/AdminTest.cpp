/*
 * Runs administrator commands through runAdmin against a real store and checks three things: the
 * exit code, the text on the output or error stream, and what the store holds afterwards. The
 * expected code is 0 for success and 2 for a refusal. SetUp seeds company C1 with one department,
 * one user and one policy, and the tests build on those rows, so a change to the seed changes
 * expected lists and counts further down. Input tables drive the refusal tests, followed by a look
 * at the store to show that nothing was written.
 */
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
        // An ASSERT in the base SetUp returns from that function alone, so without this check the
        // code would go on to use a store that was not opened.
        ASSERT_FALSE(HasFatalFailure());
        // The order matters: the department needs its company, and the user names both a
        // department and a policy that must already exist. Setting one tag is enough to create
        // policy P1.
        ASSERT_EQ(admin({"company", "add", "C1", "Acme 주식회사"}), 0) << m_err.str();
        ASSERT_EQ(admin({"dept", "add", "C1", "D1", "영업부"}), 0) << m_err.str();
        ASSERT_EQ(admin({"policy", "set", "C1", "P1", "screensaverwaitingminutes", "10"}), 0) << m_err.str();
        ASSERT_EQ(admin({"user", "add", "C1", "u1", "Kim", "--dept", "D1", "--policy", "P1"}, "first-pw\n"), 0)
            << m_err.str();
    }

    // Runs one command as if typed on a command line, with `input` standing in for standard input.
    // Both streams are emptied first, so m_out and m_err hold the text of the latest command and a
    // check must come before the next call.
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

// Each case must give exit code 2, an error text and no output. The cases share one store without
// a reset in between, so a case that wrongly succeeded would also show up in the state checks
// after the loop.
TEST_P(AdminTest, BadInputIsRefusedWithAClearMessageAndChangesNothing)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string input;
        // Looked for anywhere in the error text, so a case may give just the telling part, such as
        // "expected: user add".
        std::string message;
    };

    // One byte over the limit of 64 that the message names.
    const std::string longId(65, 'x');
    // Each row is wrong in one respect where possible, so that the message shows which check
    // refused it. Limits are tried one step past the edge: 1025 password bytes against 1024, and
    // the seven digits of "1234567" against six. Rows about user u2 supply a password line unless
    // the password itself is the subject, so that a missing password cannot be the cause of the
    // refusal.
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
            // Brackets keep empty arguments visible in a failure trace: the row with an empty
            // company id reads [company][add][][Empty].
            joined += "[" + arg + "]";
        }
        SCOPED_TRACE(joined);
        EXPECT_EQ(admin(c.args, c.input), 2);
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << m_err.str();
        EXPECT_EQ(m_out.str(), "");
        // One row passes this word as an argument, where a password is not accepted. The refusal
        // must name the tag without repeating the value.
        EXPECT_EQ(m_err.str().find("hunter2"), std::string::npos) << "a password is never echoed";
    }

    // These counts are what SetUp created, so a larger number means that a refused command still
    // wrote a row.
    EXPECT_EQ(store().listCompanies().value().size(), 1U);
    EXPECT_EQ(store().listDepartments("C1").value().size(), 1U);
    auto users = store().listUsers("C1").value();
    ASSERT_EQ(users.size(), 1U);
    EXPECT_EQ(users[0].status, UserStatus::Active);
    // The refused "user passwd" with empty input must leave the first password in force.
    EXPECT_TRUE(verifyPassword(users[0].verifier, "first-pw"));
    auto policy = store().findPolicy("C1", "P1").value();
    ASSERT_TRUE(policy);
    // The value from SetUp survives the refused "-5" and "5m". The tags below were not set by
    // SetUp, so they must still have the values a new policy starts with.
    EXPECT_EQ(policy->screensaverwaitingminutes, "10");
    EXPECT_EQ(policy->forcedterminationflag, "0");
    EXPECT_EQ(policy->forcedterminationpwd, "");
    EXPECT_EQ(policy->jobprocessingtype, "0");
}

// Follows user u2 through adding, a new password and each status change, comparing both the
// printed line and the stored row. The steps build on one another, hence the ASSERT on each
// command.
TEST_P(AdminTest, UserCommandsReportWhatTheyDidAndReadPasswordsFromInput)
{
    // Only the first input line is the password, and its "\r\n" is dropped while the inner space
    // stays: "Pa55 word\r\nignored\n" gives "Pa55 word".
    ASSERT_EQ(admin({"user", "add", "C1", "u2", "이순신", "--type", "1"}, "Pa55 word\r\nignored\n"), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "added user \"u2\" (이순신) to company \"C1\" with a first-issued password\n");
    auto user = store().findUser("C1", "u2").value();
    ASSERT_TRUE(user);
    EXPECT_TRUE(verifyPassword(user->verifier, "Pa55 word")) << "the line ending is not part of the password";
    EXPECT_TRUE(user->firstIssued);
    EXPECT_EQ(user->userType, "1");
    EXPECT_EQ(user->deptCode, "");

    // Clears the first-issued flag directly in the store, keeping the same verifier. Otherwise the
    // flag would still be true from "user add", and the check after "user passwd" would prove
    // nothing.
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

    // Delete comes last because the listing below expects u2 to end as deleted. The row is still
    // found after deletion, so deleting changes the status and does not remove the user.
    for (const Step& step : {Step{"disable", UserStatus::Disabled, "disabled user \"u2\" of company \"C1\"\n"},
                             Step{"enable", UserStatus::Active, "enabled user \"u2\" of company \"C1\"\n"},
                             Step{"delete", UserStatus::Deleted, "deleted user \"u2\" of company \"C1\"\n"}}) {
        ASSERT_EQ(admin({"user", step.verb, "C1", "u2"}), 0) << m_err.str();
        EXPECT_EQ(m_out.str(), step.line);
        EXPECT_EQ(store().findUser("C1", "u2").value()->status, step.status);
    }

    ASSERT_EQ(admin({"user", "list", "C1"}), 0);
    // The columns are id, name, department, user type, status, policy and password state, parted
    // by tabs. An empty department leaves two tabs side by side, and a user added without a policy
    // shows "default". Deleted users are listed and counted too.
    EXPECT_EQ(m_out.str(),
              "u1\tKim\tD1\t0\tactive\tP1\tfirst-issued\n"
              "u2\t이순신\t\t1\tdeleted\tdefault\tfirst-issued\n"
              "2 users in company \"C1\"\n");
}

TEST_P(AdminTest, PolicyCommandsSetTagsAndKeepTheTerminationPasswordAsAVerifier)
{
    // P2 does not exist yet, so the first "policy set" creates it and says so. The next one, on
    // the same policy, must report a plain "set".
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "exclusionsearchfolders", "/home/a;/srv/공유"}), 0) << m_err.str();
    EXPECT_EQ(
        m_out.str(),
        "created policy and set exclusionsearchfolders of policy \"P2\" in company \"C1\" to \"/home/a;/srv/공유\"\n");
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "forcedterminationpwd"}, "stop-now\n"), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "set forcedterminationpwd of policy \"P2\" in company \"C1\" to a new verifier\n");
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "jobprocessingtype", "4"}), 0) << m_err.str();
    // Zero is the lowest number accepted; the refusal test covers negative values.
    ASSERT_EQ(admin({"policy", "set", "C1", "P2", "systempasswordminlength", "0"}), 0) << m_err.str();

    auto policy = store().findPolicy("C1", "P2").value();
    ASSERT_TRUE(policy);
    EXPECT_TRUE(verifyPassword(policy->forcedterminationpwd, "stop-now"));
    EXPECT_EQ(policy->exclusionsearchfolders, "/home/a;/srv/공유");

    ASSERT_EQ(admin({"policy", "show", "C1", "P2"}), 0) << m_err.str();
    // All twelve tags are printed in a fixed order, including those not set here, which show their
    // starting values: decordingpermissionflag starts at 1, the other flags at 0. The termination
    // password appears as "(set)", so neither the password nor its verifier reaches the output.
    EXPECT_EQ(m_out.str(),
              "decordingpermissionflag = 1\n"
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
    // C0 is added after C1 yet expected first in the list, which shows that companies are listed
    // by id and not by time of adding.
    ASSERT_EQ(admin({"company", "add", "C0", "Zero"}), 0);
    EXPECT_EQ(m_out.str(), "added company \"C0\" (Zero)\n");
    ASSERT_EQ(admin({"company", "list"}), 0);
    EXPECT_EQ(m_out.str(), "C0\tZero\nC1\tAcme 주식회사\n2 companies\n");
    ASSERT_EQ(admin({"dept", "list", "C1"}), 0);
    EXPECT_EQ(m_out.str(), "D1\t영업부\n1 departments in company \"C1\"\n");

    UserLogRecord record;
    // A key must have 32 hex digits or the store refuses the record. The first search log below
    // reuses this key, which is allowed because the kinds of log are kept apart; the totals are
    // therefore 1 and 2.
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

TEST_P(AdminTest, ScheduleAndPcCommandsRefuseBadInputAndChangeNothing)
{
    // C0 has no schedules, while C1 gets schedule 1. Removing schedule 1 from C0 must then fail,
    // which proves that an id is looked up within its own company.
    ASSERT_EQ(admin({"company", "add", "C0", "Zero"}), 0) << m_err.str();
    ASSERT_EQ(admin({"schedule", "add", "C1", "daily", "12", "30"}), 0) << m_err.str();

    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };

    // A message ending in "\n" also checks that the usage line stops there, so that a known
    // schedule type shows its own form and not the full list. "007" is refused for its length
    // although its value is in range. 2027 is not a leap year, so 2027-02-29 is well formed but no
    // day of the calendar.
    const std::vector<Case> cases = {
        {{"schedule", "add"}, "expected: schedule add <company> [--dept <code>] daily <HH> <MM> | weekly"},
        {{"schedule", "add", "C1"}, "expected: schedule add <company>"},
        {{"schedule", "add", "C1", "--dept"}, "expected: schedule add <company>"},
        {{"schedule", "add", "C1", "--dept", "D1"}, "expected: schedule add <company>"},
        {{"schedule", "add", "C1", "hourly", "5"},
         "unknown schedule type \"hourly\"; expected daily, weekly, monthly or date"},
        {{"schedule", "add", "C1", "Daily", "1", "2"}, "unknown schedule type \"Daily\""},
        {{"schedule", "add", "C1", "daily", "12"},
         "expected: schedule add <company> [--dept <code>] daily <HH> <MM>\n"},
        {{"schedule", "add", "C1", "daily", "1", "2", "3"},
         "expected: schedule add <company> [--dept <code>] daily <HH> <MM>\n"},
        {{"schedule", "add", "C1", "weekly", "12", "30"},
         "expected: schedule add <company> [--dept <code>] weekly <DOW> <HH> <MM>\n"},
        {{"schedule", "add", "C1", "monthly", "1", "12", "30"},
         "expected: schedule add <company> [--dept <code>] monthly <NTH> <DOW> <HH> <MM>\n"},
        {{"schedule", "add", "C1", "date", "12", "30"},
         "expected: schedule add <company> [--dept <code>] date <YYYY-MM-DD> <HH> <MM>\n"},
        {{"schedule", "add", "C1", "daily", "1", "2", "--dept", "D1"},
         "expected: schedule add <company> [--dept <code>] daily"},
        {{"schedule", "add", "NOPE", "daily", "1", "2"}, "company \"NOPE\" does not exist"},
        {{"schedule", "add", "C1", "--dept", "D9", "daily", "1", "2"},
         "department \"D9\" does not exist in company \"C1\""},
        {{"schedule", "add", "C1", "--dept", "", "daily", "1", "2"}, "department code must not be empty"},
        {{"schedule", "add", "C1", "daily", "24", "0"}, "hour must be a whole number from 0 to 23, not \"24\""},
        {{"schedule", "add", "C1", "daily", "-1", "0"}, "hour must be a whole number from 0 to 23, not \"-1\""},
        {{"schedule", "add", "C1", "daily", "007", "0"}, "hour must be a whole number from 0 to 23, not \"007\""},
        {{"schedule", "add", "C1", "daily", "", "0"}, "hour must be a whole number from 0 to 23, not \"\""},
        {{"schedule", "add", "C1", "daily", "1", "60"}, "minute must be a whole number from 0 to 59, not \"60\""},
        {{"schedule", "add", "C1", "daily", "1", "5m"}, "minute must be a whole number from 0 to 59, not \"5m\""},
        {{"schedule", "add", "C1", "weekly", "0", "1", "1"},
         "day of the week must be 1 (Sunday) to 7 (Saturday), not \"0\""},
        {{"schedule", "add", "C1", "weekly", "8", "1", "1"},
         "day of the week must be 1 (Sunday) to 7 (Saturday), not \"8\""},
        {{"schedule", "add", "C1", "weekly", "Mon", "1", "1"},
         "day of the week must be 1 (Sunday) to 7 (Saturday), not \"Mon\""},
        {{"schedule", "add", "C1", "monthly", "0", "1", "1", "1"}, "week of the month must be 1 to 5, not \"0\""},
        {{"schedule", "add", "C1", "monthly", "6", "1", "1", "1"}, "week of the month must be 1 to 5, not \"6\""},
        {{"schedule", "add", "C1", "monthly", "1", "9", "1", "1"},
         "day of the week must be 1 (Sunday) to 7 (Saturday), not \"9\""},
        {{"schedule", "add", "C1", "date", "2027-02-29", "1", "1"},
         "date must be a day of the calendar written YYYY-MM-DD, not \"2027-02-29\""},
        {{"schedule", "add", "C1", "date", "2031-04-31", "1", "1"}, "not \"2031-04-31\""},
        {{"schedule", "add", "C1", "date", "2031-4-30", "1", "1"}, "not \"2031-4-30\""},
        {{"schedule", "add", "C1", "date", "20310430", "1", "1"}, "not \"20310430\""},
        {{"schedule", "add", "C1", "date", "2031-04-30", "24", "1"}, "hour must be a whole number from 0 to 23"},
        {{"schedule", "list"}, "expected: schedule list <company>"},
        {{"schedule", "list", "NOPE"}, "company \"NOPE\" does not exist"},
        {{"schedule", "remove", "C1"}, "expected: schedule remove <company> <id>"},
        {{"schedule", "remove", "C1", "x"}, "schedule id must be a whole number, not \"x\""},
        {{"schedule", "remove", "C1", "-1"}, "schedule id must be a whole number, not \"-1\""},
        {{"schedule", "remove", "C1", "99"}, "schedule 99 does not exist in company \"C1\""},
        {{"schedule", "remove", "C0", "1"}, "schedule 1 does not exist in company \"C0\""},
        {{"schedule", "show", "C1"}, "unknown command \"schedule show\""},
        {{"pc", "list"}, "expected: pc list <company>"},
        {{"pc", "list", "NOPE"}, "company \"NOPE\" does not exist"},
        {{"pc", "remove", "C1"}, "unknown command \"pc remove\""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) {
            joined += "[" + arg + "]";
        }
        SCOPED_TRACE(joined);
        EXPECT_EQ(admin(c.args), 2);
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << m_err.str();
        EXPECT_EQ(m_out.str(), "");
    }
    const auto schedules = store().listSchedules("C1").value();
    ASSERT_EQ(schedules.size(), 1U);
    EXPECT_EQ(schedules[0].hour, 12);
    EXPECT_TRUE(store().listSchedules("C0").value().empty());

    // Starts at 1 because one schedule is already there: with a limit of 100 the loop adds 99
    // more. Going through the store directly fills the company without a command for each one.
    for (std::size_t i = 1; i < kMaxSchedulesPerCompany; ++i) {
        ASSERT_TRUE(store().addSchedule(schedules[0]));
    }
    EXPECT_EQ(admin({"schedule", "add", "C1", "daily", "1", "2"}), 2);
    // The number is written out, so changing kMaxSchedulesPerCompany means changing this text as
    // well.
    EXPECT_EQ(m_err.str(), "company \"C1\" has 100 schedules already; remove one first\n");
}

TEST_P(AdminTest, ScheduleCommandsSayWhatTheyDidAndListInTheOrderAdded)
{
    struct Step
    {
        std::vector<std::string> args;
        const char* line;
    };

    // The steps run in order on one store and the ids count up from 1, so inserting a step shifts
    // the ids expected after it. Hours and minutes are printed with two digits: "9" and "05"
    // become 09:05. Days count from 1 for Sunday, which makes 3 Tuesday and 7 Saturday. After
    // schedule 2 is removed, the others keep their ids 1, 3, 4 and 5.
    const Step steps[] = {
        {{"schedule", "add", "C1", "daily", "9", "05"},
         "added schedule 1 to company \"C1\" for the whole company: daily at 09:05\n"},
        {{"schedule", "add", "C1", "--dept", "D1", "weekly", "3", "18", "30"},
         "added schedule 2 to company \"C1\" for department \"D1\": weekly on Tuesday at 18:30\n"},
        {{"schedule", "add", "C1", "monthly", "5", "7", "23", "59"},
         "added schedule 3 to company \"C1\" for the whole company: monthly on the 5th Saturday at 23:59\n"},
        {{"schedule", "add", "C1", "--dept", "D1", "date", "2028-02-29", "0", "0"},
         "added schedule 4 to company \"C1\" for department \"D1\": on 2028-02-29 at 00:00\n"},
        {{"schedule", "add", "C1", "weekly", "1", "00", "00"},
         "added schedule 5 to company \"C1\" for the whole company: weekly on Sunday at 00:00\n"},
        {{"schedule", "remove", "C1", "2"}, "removed schedule 2 from company \"C1\"\n"},
        {{"schedule", "list", "C1"},
         "1\t(all)\tdaily at 09:05\n"
         "3\t(all)\tmonthly on the 5th Saturday at 23:59\n"
         "4\tD1\ton 2028-02-29 at 00:00\n"
         "5\t(all)\tweekly on Sunday at 00:00\n"
         "4 schedules in company \"C1\"\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        ASSERT_EQ(admin(step.args), 0) << m_err.str();
        EXPECT_EQ(m_out.str(), step.line);
    }
    // Department D1 gets the company-wide schedules 1, 3 and 5 together with its own schedule 4,
    // in order of id. Index 3 is therefore schedule 5, the weekly one on Sunday.
    const auto forD1 = store().schedulesFor("C1", "D1").value();
    ASSERT_EQ(forD1.size(), 4U);
    EXPECT_EQ(forD1[0].kind, ScheduleKind::Daily);
    EXPECT_EQ(forD1[0].minute, 5);
    EXPECT_EQ(forD1[1].kind, ScheduleKind::Monthly);
    EXPECT_EQ(forD1[1].nthWeek, 5);
    EXPECT_EQ(forD1[1].dayOfWeek, 7);
    EXPECT_EQ(forD1[2].kind, ScheduleKind::OnDate);
    EXPECT_EQ(forD1[3].dayOfWeek, 1);
}

TEST_P(AdminTest, PcListShowsEachReportOnOneLine)
{
    ASSERT_EQ(admin({"pc", "list", "C1"}), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "0 PC reports in company \"C1\"\n");

    PcReport report;
    report.company = "C1";
    report.userId = "u1";
    report.clientId = "52:54:00:00:00:02";
    report.hostName = "개발-pc";
    report.osName = "Debian GNU/Linux 12 (bookworm)";
    // Seconds since 1970 in UTC. The start of 2026 is 1767225600; the remaining 30274400 seconds
    // are 350 days and 34400 seconds, which gives 17 December at 09:33:20.
    report.received = 1797500000;
    ASSERT_TRUE(store().putPcReport(report));
    // Stored second but expected first, since the list goes by client id within a user.
    report.clientId = "52:54:00:00:00:01";
    // Tabs and newlines separate columns and rows in the listing. Each must be printed as "?", or
    // a host name could add a column or a whole line of its own.
    report.hostName = "forged\tcolumn\nforged line";
    report.osName = "";
    report.received = 0;
    ASSERT_TRUE(store().putPcReport(report));

    ASSERT_EQ(admin({"pc", "list", "C1"}), 0) << m_err.str();
    EXPECT_EQ(m_out.str(),
              "u1\t52:54:00:00:00:01\tforged?column?forged line\t\t1970-01-01T00:00:00Z\n"
              "u1\t52:54:00:00:00:02\t개발-pc\tDebian GNU/Linux 12 (bookworm)\t2026-12-17T09:33:20Z\n"
              "2 PC reports in company \"C1\"\n");
}

// Every TEST_P above runs once for each value. SetUp hands the value to makeTestDatabase, and
// backendName puts it at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, AdminTest, ::testing::Values("sqlite", "postgresql"), backendName);

}  // namespace

}  // namespace vlt::server::test
