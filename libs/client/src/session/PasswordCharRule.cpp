/*
 * Decides which characters a password may contain and cuts a forbidden one from the end of the
 * text.
 */
#include "vlt/client/session/PasswordCharRule.h"

#include <QChar>

namespace vlt::client {

bool isPasswordChar(char32_t codePoint)
{
    if (QChar::isLetterOrNumber(codePoint)) {
        return true;
    }
    // The range test has to come before the narrowing: U+10021 cut to 16 bits would become U+0021,
    // an exclamation mark.
    return codePoint < 0x80 && kPasswordSpecialChars.contains(QChar(static_cast<char16_t>(codePoint)));
}

// Judges the last character alone. A surrogate pair counts as one character, so both its halves
// are removed together.
PasswordCharCheck checkPasswordTail(const QString& text)
{
    if (text.isEmpty()) {
        return {text, false};
    }
    qsizetype width = 1;
    char32_t last = text.back().unicode();
    if (text.size() >= 2 && text.back().isLowSurrogate() && text.at(text.size() - 2).isHighSurrogate()) {
        width = 2;
        last = QChar::surrogateToUcs4(text.at(text.size() - 2), text.back());
    }
    if (isPasswordChar(last)) {
        return {text, false};
    }
    return {text.left(text.size() - width), true};
}

}  // namespace vlt::client
