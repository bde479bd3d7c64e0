/*
 * Checks the password rules as plain functions that return the Korean text to show, or an empty
 * string when there is nothing to say. One test covers the choice of a new password against the
 * current one, one the characters that may be typed, and one the guide beside the repeat box. The
 * tests share no state.
 */
#include "vlt/client/settings/PasswordRules.h"

#include <gtest/gtest.h>

namespace vlt::client::test {
namespace {

using namespace Qt::StringLiterals;

TEST(PasswordRulesTest, ANewPasswordNeedsClassesForItsLengthAndNoRunsOfFour)
{
    const QString twoClasses = u"영문 대문자, 소문자, 숫자, 특수문자 중 2가지 이상 포함해야 합니다."_s;
    const QString threeClasses = u"영문 대문자, 소문자, 숫자, 특수문자 중 3가지를 포함해야 합니다."_s;
    const QString strict =
        u"영문 대문자, 소문자, 숫자, 특수문자 중 3가지 이상 포함하며\r\n길이는 9자 이상이어야합니다."_s;
    const QString run = u"동일한 문자(숫자)를 4자 이상 연속하여 입력할 수 없습니다."_s;
    const QString same = u"현재 비밀번호와 새 비밀번호가 동일합니다.\r\n새 비밀번호를 다시 입력해 주십시오."_s;

    struct Case
    {
        const char* next;
        bool strict;
        QString message;
    };

    // An empty message means accepted. Ten characters pass with two classes while eight need
    // three; strict mode wants nine characters and three classes at once, with one message for
    // both. Three equal characters in a row pass, four do not. The last entry meets the length and
    // class rules, so only its equality with the current password refuses it.
    const Case cases[] = {
        {"abcdefghij", false, twoClasses},  // ten lower-case letters: one class
        {"abcdefghi1", false, {}},          // ten characters, two classes
        {"abcdef1!", false, {}},            // eight characters, three classes
        {"abcdefg1", false, threeClasses},  // eight characters, two classes
        {"Abcdefgh1", true, {}},            // nine characters, three classes
        {"Abcdefg1", true, strict},         // eight characters, whatever the classes
        {"abcdefghi12", true, strict},      // eleven characters, two classes
        {"Abc1111de!", false, run},
        {"Abc111de!1", false, {}},
        {"Old!pass1", false, same},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newPasswordProblem(u"Old!pass1"_s, QString::fromLatin1(c.next), c.strict), c.message) << c.next;
    }
}

TEST(PasswordRulesTest, OnlyLettersDigitsAndSixSpecialsMayBeTyped)
{
    const QString refused =
        u"영문, 숫자, 지정된 특수문자만 입력할 수 있습니다.\r\n(지정된 특수문자: !, @, #, $, ^, *)"_s;
    EXPECT_EQ(passwordTypingProblem(u""_s), QString());
    EXPECT_EQ(passwordTypingProblem(u"aZ9!@#$^*"_s), QString());
    // Covers a special outside the six, a space, Hangul and an accented letter.
    for (const QString& typed : {u"abc%"_s, u"abc "_s, u"abc가"_s, u"abcé"_s, u"abc&"_s}) {
        EXPECT_EQ(passwordTypingProblem(typed), refused) << typed.toStdString();
    }
}

TEST(PasswordRulesTest, TheRepeatGuideSaysWhetherBothBoxesMatch)
{
    EXPECT_EQ(passwordRepeatGuide(u"abcdefg1!"_s, u""_s), QString());
    EXPECT_EQ(passwordRepeatGuide(u"abcdefg1!"_s, u"abcdefg1!"_s), u"비밀번호가 일치합니다.");
    EXPECT_EQ(passwordRepeatGuide(u"abcdefg1!"_s, u"abcdefg1"_s), u"비밀번호가 일치하지 않습니다.");
}

}  // namespace
}  // namespace vlt::client::test
