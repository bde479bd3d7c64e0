/*
 * Checks the two halves of password storage together: hashPassword turns a password into a salted
 * Argon2id verifier, and verifyPassword compares a password with one. The tests cover the
 * verifier's format, near-miss passwords, and strings that are not usable verifiers.
 */
#include "vlt/server/Password.h"

#include <string>

#include <gtest/gtest.h>

namespace vlt::server {

namespace {

TEST(PasswordTest, VerifierIsArgon2idWithTheChosenCostAndARandomSalt)
{
    auto first = hashPassword("s3cret-Pass");
    auto second = hashPassword("s3cret-Pass");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // 19 MiB = 19456 KiB, two passes, one lane.
    EXPECT_EQ(first->rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0U) << *first;
    // The salt is stored inside the verifier, so equal passwords cannot be recognised by comparing
    // verifiers; a check has to go through verifyPassword.
    EXPECT_NE(*first, *second) << "each verifier has its own salt";
    EXPECT_EQ(first->find("s3cret-Pass"), std::string::npos);
}

TEST(PasswordTest, OnlyTheRightPasswordMatches)
{
    const std::string verifier = hashPassword("비밀번호123!").value();

    struct Case
    {
        std::string password;
        bool matches;
    };

    // The last row goes on after a zero byte. Code that stopped at that byte would see the right
    // password and match it.
    const Case cases[] = {
        {"비밀번호123!", true},
        {"비밀번호123", false},
        {"비밀번호123!!", false},
        {"", false},
        {std::string("비밀번호123!") + '\0' + "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifyPassword(verifier, c.password), c.matches) << c.password;
    }
}

TEST(PasswordTest, EmptyOrForeignVerifiersNeverMatch)
{
    const std::string ofEmpty = hashPassword("").value();
    EXPECT_FALSE(verifyPassword(ofEmpty, "")) << "an empty password never matches, even its own verifier";
    EXPECT_FALSE(verifyPassword("", "anything"));
    EXPECT_FALSE(verifyPassword("anything", "anything")) << "a clear-text value is not a verifier";
    // SHA-256 of "abc": an unsalted digest must not be accepted in place of a verifier.
    EXPECT_FALSE(verifyPassword("ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212", "abc"));
    const std::string verifier = hashPassword("pw").value();
    // Damaged verifiers must give false, not an error, even when the password is the right one.
    EXPECT_FALSE(verifyPassword(verifier.substr(0, verifier.size() - 4), "pw")) << "a cut verifier";
    EXPECT_FALSE(verifyPassword(verifier + std::string(200, 'A'), "pw")) << "an oversized verifier";
}

}  // namespace

}  // namespace vlt::server
