// Password changes: only inside a live session, after a recent check, within the policy.

#include "ServerFixture.h"

namespace vlt::server::test {
namespace {

class UpdatePasswordTest : public ServerFixture
{
protected:
    static std::string updateBody(const std::string& password, const std::string& newPassword = "value")
    {
        return std::string("<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"UpdatePassword\"><COMPANYID>")
               + kCompany + "</COMPANYID><USERID>" + kUser + "</USERID><PASSWORD>" + password
               + "</PASSWORD><NEWPASSWORD>" + newPassword + "</NEWPASSWORD></request>";
    }

    std::string result(const httplib::Result& reply) const
    {
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        return header(reply, "X-Vlt-Result");
    }
};

TEST_F(UpdatePasswordTest, NewPasswordsOutsideThePolicyAreRefused)
{
    // The policy asks for nine characters; the server wants letters and digits in any case.
    struct Case
    {
        const char* password;
        const char* result;
    };

    const Case cases[] = {
        {"Abcd1234", "0"},     // eight characters: under the policy's nine
        {"Abcdefghij", "0"},   // letters only
        {"1234567890", "0"},   // digits only
        {kPassword, "0"},      // the current password
        {"", "0"},             // nothing
        {"Abcd\t12345", "0"},  // a control character
        {"Abcde12345", "1"},   // fits
    };
    const std::string token = login(kUser, kPassword);  // a login is a fresh password check
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(result(post("UpdatePassword", updateBody(c.password), token)), c.result);
    }
}

TEST_F(UpdatePasswordTest, AChangeTakesEffectAndClearsTheFirstIssuedMark)
{
    const std::string token = login(kUser, kPassword);
    ASSERT_EQ(result(post("UpdatePassword", updateBody("Changed2026"), token)), "1");

    EXPECT_EQ(header(post("UserLogin", loginBody(kUser, kPassword)), "X-Vlt-Result"), "0");
    const auto reply = post("UserLogin", loginBody(kUser, "Changed2026"));
    EXPECT_EQ(header(reply, "X-Vlt-Result"), "1");
    EXPECT_EQ(header(reply, "X-Vlt-First"), "1");
    EXPECT_EQ(element(reply->body, "firstflag"), "1");
}

TEST_F(UpdatePasswordTest, WithoutTheCurrentPasswordOnlyAfterARecentCheck)
{
    // A session whose last password check is ten minutes old.
    const UnixTime t = now();
    const std::string stale = seedSession(kUser, t - 3600, t - 10, t - 600);
    EXPECT_EQ(result(post("UpdatePassword", updateBody("Changed2026"), stale)), "0");
    // A check renews it.
    ASSERT_EQ(header(post("CheckPassword", loginBody(kUser, kPassword, "value"), stale), "X-Vlt-Result"), "1");
    EXPECT_EQ(result(post("UpdatePassword", updateBody("Changed2026"), stale)), "1");
}

TEST_F(UpdatePasswordTest, TheAddressDialogsCheckCountsInsideTheSession)
{
    const UnixTime t = now();
    const std::string token = seedSession(kUser, t - 3600, t - 10, 0);
    EXPECT_EQ(result(post("UpdatePassword", updateBody("Changed2026"), token)), "0");
    const auto check = post("UserLogin", loginBody(kUser, kPassword, "value"), token);
    ASSERT_EQ(header(check, "X-Vlt-Result"), "1");
    EXPECT_EQ(result(post("UpdatePassword", updateBody("Changed2026"), token)), "1");
}

TEST_F(UpdatePasswordTest, TheCurrentPasswordBesideTheNewOneMustBeRight)
{
    const UnixTime t = now();
    const std::string token = seedSession(kUser, t - 3600, t - 10, 0);
    EXPECT_EQ(result(post("UpdatePassword", updateBody("Wrong9999", "Changed2026"), token)), "0");
    EXPECT_EQ(result(post("UpdatePassword", updateBody(kPassword, "Changed2026"), token)), "1");
    EXPECT_EQ(header(post("UserLogin", loginBody(kUser, "Changed2026")), "X-Vlt-Result"), "1");
}

TEST_F(UpdatePasswordTest, NoChangeWithoutALiveSession)
{
    const auto none = post("UpdatePassword", updateBody("Changed2026"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401);
    const std::string token = login(kUser, kPassword);
    login(kUser, kPassword, "10.20.30.99");  // taken over: the first session is no longer live
    const auto taken = post("UpdatePassword", updateBody("Changed2026"), token);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 401);
    EXPECT_EQ(header(post("UserLogin", loginBody(kUser, kPassword)), "X-Vlt-Result"), "1");
}

}  // namespace
}  // namespace vlt::server::test
