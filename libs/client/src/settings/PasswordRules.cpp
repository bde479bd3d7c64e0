/*
 * Checks a password while it is typed, when it is proposed as the new one, and when it is
 * repeated. Each check returns a message to show. For the first two an empty text means no
 * objection, while the repeat check has a message for a match too.
 */
#include "vlt/client/settings/PasswordRules.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

const QString kSpecials = u"!@#$^*"_s;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

QString passwordTypingProblem(const QString& box)
{
    const QString text = box.left(kPasswordBoxLimit);
    if (text.isEmpty()) {
        return {};
    }
    // Only the last character within the limit is tested; earlier ones are not looked at.
    const QChar last = text.back();
    if (isAsciiLetter(last) || isAsciiDigit(last) || kSpecials.contains(last)) {
        return {};
    }
    return u"영문, 숫자, 지정된 특수문자만 입력할 수 있습니다.\r\n(지정된 특수문자: !, @, #, $, ^, *)"_s;
}

QString newPasswordProblem(const QString& current, const QString& next, bool strict)
{
    if (next == current) {
        return u"현재 비밀번호와 새 비밀번호가 동일합니다.\r\n새 비밀번호를 다시 입력해 주십시오."_s;
    }
    // Starts at 3 so that three characters lie before it: "aaab" passes, "aaaa" is refused at i =
    // 3.
    for (qsizetype i = 3; i < next.size(); ++i) {
        if (next[i] == next[i - 1] && next[i] == next[i - 2] && next[i] == next[i - 3]) {
            return u"동일한 문자(숫자)를 4자 이상 연속하여 입력할 수 없습니다."_s;
        }
    }
    bool special = false;
    bool lower = false;
    bool upper = false;
    bool digit = false;
    for (const QChar c : next) {
        special = special || kSpecials.contains(c);
        lower = lower || (c >= u'a' && c <= u'z');
        upper = upper || (c >= u'A' && c <= u'Z');
        digit = digit || isAsciiDigit(c);
    }
    // Other characters add to the length but to no class.
    const int classes = int(special) + int(lower) + int(upper) + int(digit);
    if (strict) {
        if (next.size() < 9 || classes < 3) {
            return u"영문 대문자, 소문자, 숫자, 특수문자 중 3가지 이상 포함하며\r\n길이는 9자 이상이어야합니다."_s;
        }
        return {};
    }
    // Length makes up for a class: "abcdefgh12" passes with two, the nine characters of
    // "abcdefg12" would need three.
    if (next.size() >= 10) {
        return classes >= 2 ? QString() : u"영문 대문자, 소문자, 숫자, 특수문자 중 2가지 이상 포함해야 합니다."_s;
    }
    return classes >= 3 ? QString() : u"영문 대문자, 소문자, 숫자, 특수문자 중 3가지를 포함해야 합니다."_s;
}

QString passwordRepeatGuide(const QString& next, const QString& repeat)
{
    if (repeat.isEmpty()) {
        return {};
    }
    return next == repeat ? u"비밀번호가 일치합니다."_s : u"비밀번호가 일치하지 않습니다."_s;
}

}  // namespace vlt::client
