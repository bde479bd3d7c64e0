#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vlt {

// The "ANSI" code page of the Korean systems the program serves: CP949 (Unified Hangul Code).
// Every conversion between the program's UTF-16 strings and CP949 bytes goes through here.
namespace ansi {

// UTF-16 to CP949. A character the code page cannot represent becomes '?', as the
// platform's own conversion does.
[[nodiscard]] QByteArray fromUnicode(const QString& text);

// CP949 to UTF-16. Bytes that are not valid CP949 become U+FFFD.
[[nodiscard]] QString toUnicode(const QByteArray& bytes);

// CP949 to UTF-8, as toUnicode(bytes).toUtf8() but in one pass.
[[nodiscard]] QByteArray toUtf8(QByteArrayView bytes);
// As toUtf8(bytes), into `out`, whose room is used again when it is large enough.
void toUtf8(QByteArrayView bytes, QByteArray& out);

// CP949 to UTF-16 of a NUL-terminated buffer of at most `size` bytes.
[[nodiscard]] QString toUnicode(const char* bytes, qsizetype size);

}  // namespace ansi
}  // namespace vlt
