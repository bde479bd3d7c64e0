// The login flow over HTTPS: login state, credential check, session takeover, password checks.

#include "ServerFixture.h"
#include "vlt/server/Password.h"

namespace vlt::server::test {
namespace {

// Plays a client's part in the login flow against the server and store that ServerFixture
// provides. UserLogin with a complete IP address opens a session and returns its token in
// X-Vlt-Session; CheckPassword must then carry that token, and LoginStatus reports where the
// session was opened. Refused credentials still answer with HTTP 200, so the tests read the
// verdict from X-Vlt-Result. Sessions, account states and failure counts live in the store, which
// some tests change directly to see that the running server takes notice.
constexpr const char* kRefusal = "회사 ID, 사용자 ID 또는 비밀번호가 올바르지 않습니다.";

class LoginTest : public ServerFixture
{};

TEST_F(LoginTest, LoginStatusAnswersWithoutTellingWhetherAnIdExists)
{
    struct Case
    {
        const char* company;
        const char* user;
        // Expected X-Vlt-Result, compared as text: "99" marks a disabled user, "1" an answered
        // query.
        const char* result;
        const char* loginStatus;  // nullptr: no document
    };

    const Case cases[] = {
        {kCompany, kUser, "1", "0"},               // known, no session yet
        {kCompany, "nobody", "1", "0"},            // unknown user: the same answer
        {"C9999", kUser, "1", "0"},                // unknown company: the same answer
        {kCompany, kDisabledUser, "99", nullptr},  // disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.company) + "/" + c.user);
        const auto reply = post("LoginStatus", loginStatusBody(c.user, c.company));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(header(reply, "X-Vlt-Result"), c.result);
        if (c.loginStatus == nullptr) {
            EXPECT_EQ(reply->body, "");
        } else {
            EXPECT_EQ(element(reply->body, "loginstatus"), c.loginStatus);
            // Present but empty while there is no session; a missing element would not compare
            // equal to "".
            EXPECT_EQ(element(reply->body, "lastaccessipaddress"), "");
        }
    }
}

TEST_F(LoginTest, SuccessfulLoginGivesTheProfileThePolicyAndASession)
{
    const auto reply = post("UserLogin", loginBody(kUser, kPassword, "10.20.30.40"));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(header(reply, "X-Vlt-Result"), "1");
    EXPECT_EQ(header(reply, "X-Vlt-Job"), "2");
    EXPECT_EQ(header(reply, "X-Vlt-First"), "0");  // the administrator's password is still in use
    // The header appears only when a login opens a session, so its presence is what later tests
    // look for.
    EXPECT_EQ(header(reply, "X-Vlt-Session").size(), 43U);
    const std::string& xml = reply->body;
    // rfind with position 0 is a prefix test: the reply starts at the root element, without an XML
    // declaration.
    EXPECT_EQ(xml.rfind("<response>", 0), 0U) << xml;
    EXPECT_EQ(element(xml, "username"), kUserName);
    EXPECT_EQ(element(xml, "deptcode"), kDept);
    EXPECT_EQ(element(xml, "deptname"), kDeptName);
    EXPECT_EQ(element(xml, "companyname"), kCompanyName);
    EXPECT_EQ(element(xml, "usertype"), "1");
    EXPECT_EQ(element(xml, "forcedterminationflag"), "1");
    EXPECT_EQ(element(xml, "systempasswordminlength"), "9");
    EXPECT_EQ(element(xml, "exclusionsearchfolders"), "/tmp;/var/tmp");
    EXPECT_EQ(element(xml, "jobprocessingtype"), "2");
    EXPECT_EQ(element(xml, "firstflag"), "0");
    // The forced-termination password travels only as a verifier.
    const std::string verifier = element(xml, "forcedterminationpwd").value_or("");
    // A missing element becomes an empty string above and so fails this prefix test.
    EXPECT_EQ(verifier.rfind("$argon2id$", 0), 0U) << verifier;
    EXPECT_EQ(xml.find(kExitPassword), std::string::npos);
    // Shows that the verifier was made from this very password and can be checked without the
    // server.
    EXPECT_TRUE(verifyPassword(verifier, kExitPassword));

    // The same query that answers "0" before a login now reports the session with the address and
    // client id the login sent.
    const auto status = post("LoginStatus", loginStatusBody(kUser));
    ASSERT_TRUE(status);
    EXPECT_EQ(element(status->body, "loginstatus"), "1");
    EXPECT_EQ(element(status->body, "lastaccessipaddress"), "10.20.30.40");
    EXPECT_EQ(element(status->body, "lastaccessclientid"), "GUID-TEST-0001");
}

TEST_F(LoginTest, RefusalsShareOneMessage)
{
    struct Case
    {
        const char* what;
        const char* company;
        const char* user;
        const char* password;
    };

    // Each row fails for a different reason. The disabled user is told nothing special here,
    // although LoginStatus answers 99 for the same account.
    const Case cases[] = {
        {"wrong password", kCompany, kUser, "Wrong9999"},
        {"empty password", kCompany, kUser, ""},
        {"unknown user", kCompany, "nobody", kPassword},
        {"unknown company", "C9999", kUser, kPassword},
        {"disabled user", kCompany, kDisabledUser, kPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = post("UserLogin", loginBody(c.user, c.password, "10.20.30.40", c.company));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(header(reply, "X-Vlt-Result"), "0");
        EXPECT_EQ(reply->body, kRefusal);
        // A refusal must not hand out a token.
        EXPECT_FALSE(reply->has_header("X-Vlt-Session"));
    }
}

TEST_F(LoginTest, LoginElsewhereTakesTheSessionOver)
{
    const std::string first = login(kUser, kPassword, "10.20.30.40");
    const std::string second = login(kUser, kPassword, "10.20.30.41");
    ASSERT_NE(first, second);

    const auto status = post("LoginStatus", loginStatusBody(kUser));
    ASSERT_TRUE(status);
    EXPECT_EQ(element(status->body, "loginstatus"), "1");
    EXPECT_EQ(element(status->body, "lastaccessipaddress"), "10.20.30.41");

    // Both checks send the same body, first address included, so the token alone decides: the
    // replaced one gets 401, the newer one 200.
    const std::string check = loginBody(kUser, kPassword, "10.20.30.40");
    EXPECT_EQ(post("CheckPassword", check, first)->status, 401);
    EXPECT_EQ(post("CheckPassword", check, second)->status, 200);
}

TEST_F(LoginTest, PasswordCheckNeitherOpensNorMovesASession)
{
    const std::string token = login(kUser, kPassword, "10.20.30.40");
    // The address dialog's check leaves the literal "value" in the fields it does not fill.
    for (const char* ip : {"value", "", "10.20.30", "not-an-address"}) {
        SCOPED_TRACE(ip);
        const auto reply = post("UserLogin", loginBody(kUser, kPassword, ip));
        ASSERT_TRUE(reply);
        // The password is confirmed, but without a complete IP address no session is opened and no
        // token is returned.
        EXPECT_EQ(header(reply, "X-Vlt-Result"), "1");
        EXPECT_FALSE(reply->has_header("X-Vlt-Session"));
    }
    const auto checked = post("CheckPassword", loginBody(kUser, kPassword, "value"), token);
    ASSERT_TRUE(checked);
    EXPECT_EQ(header(checked, "X-Vlt-Result"), "1");

    const auto status = post("LoginStatus", loginStatusBody(kUser));
    ASSERT_TRUE(status);
    // Address and client id still come from the login, so none of the checks above has touched the
    // session.
    EXPECT_EQ(element(status->body, "lastaccessipaddress"), "10.20.30.40");
    EXPECT_EQ(element(status->body, "lastaccessclientid"), "GUID-TEST-0001");
    // The first session is still the live one.
    EXPECT_EQ(post("CheckPassword", loginBody(kUser, kPassword, "value"), token)->status, 200);

    // In a live session a wrong password is a result of 0; status 401 is kept for a token that no
    // longer counts.
    const auto wrong = post("CheckPassword", loginBody(kUser, "Wrong9999", "value"), token);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(header(wrong, "X-Vlt-Result"), "0");
}

TEST_F(LoginTest, AnIPv6AddressOpensASession)
{
    // The IPv6 address counts as complete, like a dotted IPv4 one, and is reported back in the
    // form it was sent.
    const std::string token = login(kUser, kPassword, "fd00::10");
    EXPECT_FALSE(token.empty());
    const auto status = post("LoginStatus", loginStatusBody(kUser));
    ASSERT_TRUE(status);
    EXPECT_EQ(element(status->body, "lastaccessipaddress"), "fd00::10");
}

TEST_F(LoginTest, UserDisabledMidSessionIsShutOut)
{
    const std::string token = login(kUser, kPassword);
    // Written straight to the store while the server runs. The token was valid when issued, so the
    // 401 below shows that the account's state is looked up again on later requests.
    ASSERT_TRUE(m_store->setUserStatus(kCompany, kUser, UserStatus::Disabled));
    EXPECT_EQ(post("CheckPassword", loginBody(kUser, kPassword, "value"), token)->status, 401);
    const auto status = post("LoginStatus", loginStatusBody(kUser));
    ASSERT_TRUE(status);
    EXPECT_EQ(header(status, "X-Vlt-Result"), "99");
}

TEST_F(LoginTest, FailedLoginsAreLimitedPerAccountWithTheSameMessage)
{
    // Five failures use up the account's allowance; the sixth attempt, with the right password, is
    // the one under test.
    for (int i = 0; i < 5; ++i) {
        const auto reply = post("UserLogin", loginBody(kUser, "Wrong9999"));
        ASSERT_TRUE(reply);
        EXPECT_EQ(header(reply, "X-Vlt-Result"), "0");
    }
    // The right password no longer helps, and the answer is the one of a wrong password.
    const auto limited = post("UserLogin", loginBody(kUser, kPassword));
    ASSERT_TRUE(limited);
    EXPECT_EQ(header(limited, "X-Vlt-Result"), "0");
    EXPECT_EQ(limited->body, kRefusal);
    // An unknown account is limited the same way.
    for (int i = 0; i < 6; ++i) {
        const auto reply = post("UserLogin", loginBody("nobody", kPassword));
        ASSERT_TRUE(reply);
        // The sixth round is past the limit of five, yet its text equals that of the first five,
        // so a caller cannot tell when the limit began.
        EXPECT_EQ(reply->body, kRefusal);
    }
    // Another account of the same source is not affected.
    EXPECT_FALSE(login(kOtherUser, kOtherPassword).empty());
}

TEST_F(LoginTest, FailedLoginsAreLimitedPerSource)
{
    // Every attempt uses a new user id, so no account comes near five failures and only the shared
    // source address adds up.
    for (int i = 0; i < 30; ++i) {
        const auto reply = post("UserLogin", loginBody("guess" + std::to_string(i), "Wrong9999"));
        ASSERT_TRUE(reply);
        // Each of the 30 must still be an ordinary refusal, which places the limit exactly after
        // the thirtieth.
        ASSERT_EQ(header(reply, "X-Vlt-Result"), "0");
    }
    const auto limited = post("UserLogin", loginBody(kOtherUser, kOtherPassword));
    ASSERT_TRUE(limited);
    // The source limit shows openly as 429, even for the right password, whereas the account limit
    // looks like a wrong password.
    EXPECT_EQ(limited->status, 429);
}

TEST_F(LoginTest, TheLimitIsKeptInTheStoreSoEveryServerAgrees)
{
    // Failures recorded by another server process sharing the database count here too.
    auto other = openStore("sqlite:" + (m_dir / "server.db").string());
    ASSERT_TRUE(other);
    for (int i = 0; i < 5; ++i) {
        // The key must be spelled exactly as the server spells it, "account:" then company, slash
        // and user id, or the failures would count for something else. The current time makes them
        // recent.
        ASSERT_TRUE((*other)->recordFailedLogin(std::string("account:") + kCompany + "/" + kUser, now()));
    }
    const auto limited = post("UserLogin", loginBody(kUser, kPassword));
    ASSERT_TRUE(limited);
    // Refused despite the right password, although this server has seen no failed attempt itself.
    EXPECT_EQ(header(limited, "X-Vlt-Result"), "0");
}

TEST_F(LoginTest, TheServerLogNamesNoSecret)
{
    const std::string token = login(kUser, kPassword);
    (void)post("UserLogin", loginBody(kUser, "Wrong9999"));
    (void)post("CheckPassword", loginBody(kUser, kPassword, "value"), token);
    // The server is stopped and its thread joined before the log is read, so nothing is still
    // writing to it.
    m_server->stop();
    m_thread.join();
    const std::string log = m_log.str();
    // The log must hold the requests first; otherwise finding no secret in it would prove nothing.
    EXPECT_NE(log.find(" 127.0.0.1 UserLogin 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 CheckPassword 200 "), std::string::npos) << log;
    // Covers the right password, a mistyped one, the session token and the start of a stored
    // password hash.
    for (const std::string& secret :
         {std::string(kPassword), std::string("Wrong9999"), token, std::string("$argon2")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace vlt::server::test
