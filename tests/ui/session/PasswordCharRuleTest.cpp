// The characters a password may hold, and the check of the password box's last character.

#include "vlt/client/session/PasswordCharRule.h"

#include <QString>

#include <gtest/gtest.h>

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Holds a whole code point. A character outside the basic plane takes two units in a QString, so a
// single QChar could not carry it.
struct CharCase
{
    const char* why;
    char32_t codePoint;
    bool allowed;
};

TEST(PasswordCharRule, AllowsLettersAndDigitsOfEveryScriptAndSixMarks)
{
    // Letters and digits count in whatever script they come, but the marks are six exact code
    // points: "!" passes while its full-width form is refused.
    const CharCase cases[] = {
        {"latin lower", U'a', true},
        {"latin upper", U'Z', true},
        {"digit", U'7', true},
        {"Hangul syllable", U'한', true},
        {"Hangul jamo", U'ㄱ', true},
        {"accented latin", U'é', true},
        {"full-width digit", U'１', true},
        {"Arabic-Indic digit", U'٣', true},
        {"letter outside the basic plane", U'\U0001D400', true},
        {"exclamation", U'!', true},
        {"at", U'@', true},
        {"hash", U'#', true},
        {"dollar", U'$', true},
        {"caret", U'^', true},
        {"star", U'*', true},
        {"percent", U'%', false},
        {"ampersand", U'&', false},
        {"parenthesis", U'(', false},
        {"space", U' ', false},
        {"tab", U'\t', false},
        {"hyphen", U'-', false},
        {"underscore", U'_', false},
        {"tilde", U'~', false},
        {"full stop", U'.', false},
        {"full-width exclamation", U'！', false},
        {"emoji", U'\U0001F600', false},
        {"nul", U'\0', false},
    };
    for (const CharCase& c : cases) {
        EXPECT_EQ(isPasswordChar(c.codePoint), c.allowed) << c.why;
    }
}

TEST(PasswordCharRule, RemovesOnlyARefusedLastCharacter)
{
    // The flag is kept apart from the text because the caller needs to know that a warning is due,
    // not just what remains.
    struct TailCase
    {
        QString before;
        QString after;
        const char* why;
        bool refused;
    };

    // One call removes at most one character: "a%%" becomes "a%", and a second call would be
    // needed for "a". A surrogate pair counts as one character, so the emoji case shrinks from
    // four units to two and no half pair is left behind. "%pass" stays as it is because its last
    // character is allowed.
    const TailCase cases[] = {
        {u""_s, u""_s, "empty box", false},
        {u"pass1!"_s, u"pass1!"_s, "allowed tail", false},
        {u"pass%"_s, u"pass"_s, "percent last", true},
        {u"%pass"_s, u"%pass"_s, "only the last character is looked at", false},
        {u"a%%"_s, u"a%"_s, "one character per check", true},
        {u"%"_s, u""_s, "a lone refused character", true},
        {u"비밀번호"_s, u"비밀번호"_s, "Hangul", false},
        {u"ab\U0001F600"_s, u"ab"_s, "a refused pair goes whole", true},
        {u"a\U0001D400"_s, u"a\U0001D400"_s, "an allowed pair stays", false},
    };
    for (const TailCase& c : cases) {
        const PasswordCharCheck check = checkPasswordTail(c.before);
        EXPECT_EQ(check.text, c.after) << c.why;
        EXPECT_EQ(check.refused, c.refused) << c.why;
    }
}

}  // namespace
}  // namespace vlt::client
