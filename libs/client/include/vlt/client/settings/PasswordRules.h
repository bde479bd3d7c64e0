#pragma once

#include <QString>

namespace vlt::client {

// The longest text read from a password box.
inline constexpr int kPasswordBoxLimit = 61;
// From this length on, the new password may be repeated.
inline constexpr int kPasswordRepeatLength = 8;

// The typing rule of the password boxes: the box's last character must be an ASCII letter, a
// digit or one of "!@#$^*". Empty when it is; otherwise the message, and the box is emptied.
[[nodiscard]] QString passwordTypingProblem(const QString& box);

// Why `next` cannot replace `current` (empty when it can): the same password, four equal
// characters in a row, too few character classes for its length. `strict` is the rule of nine
// characters and three classes.
[[nodiscard]] QString newPasswordProblem(const QString& current, const QString& next, bool strict);

// The guide under the repeat box: empty while it is empty, otherwise whether both boxes match.
[[nodiscard]] QString passwordRepeatGuide(const QString& next, const QString& repeat);

}  // namespace vlt::client
