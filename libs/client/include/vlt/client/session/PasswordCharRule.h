#pragma once

#include <QString>
#include <QStringView>

namespace vlt::client {

// Shown when the password box ends with a character that a password may not hold.
inline constexpr QStringView kPasswordCharText =
    u"영문, 숫자, 지정된 특수문자만 입력할 수 있습니다.\r\n(특수문자: !, @, #, $, ^, *)";

// The punctuation a password may hold besides letters and digits.
inline constexpr QStringView kPasswordSpecialChars = u"!@#$^*";

// Whether a password may hold the code point: a letter or digit of any script (Hangul included),
// or one of kPasswordSpecialChars.
[[nodiscard]] bool isPasswordChar(char32_t codePoint);

// What the password box holds after the check that runs before each key takes effect.
struct PasswordCharCheck
{
    QString text;          // the box's text, the refused last character removed
    bool refused = false;  // the last character was refused: show kPasswordCharText
};

// Checks the last character of the password box. Only the last one is looked at, so each
// refused character is caught at the next key press. A character outside the basic plane
// (a surrogate pair) is removed whole.
[[nodiscard]] PasswordCharCheck checkPasswordTail(const QString& text);

}  // namespace vlt::client
