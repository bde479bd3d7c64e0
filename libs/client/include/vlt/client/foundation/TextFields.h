#pragma once

#include <QLocale>
#include <QString>

namespace vlt::client {

// Removes leading and trailing blanks and control characters (everything up to U+0020).
[[nodiscard]] QString TrimBlanks(const QString& text);

// The index-th (1-based) field of `text` split by `separator`; a trailing separator is optional.
// Empty when the text is blank, the index is out of range or the separator is empty.
[[nodiscard]] QString GetField(const QString& text, int index, const QString& separator);

// Number of fields of `text` split by `separator`, counting a missing trailing separator as present:
// "a;b" and "a;b;" have 2, ";" has 1, a blank text has 0.
[[nodiscard]] int CountFields(const QString& text, const QString& separator);

// The text between the first `open` and the first `close` tag, both found without regard to case.
// Empty when either tag is missing or the closing tag comes first; no XML decoding.
[[nodiscard]] QString GetTagValue(const QString& text, const QString& open, const QString& close);

// `value` as "#,##0": ASCII digits grouped by three with the locale's group separator.
[[nodiscard]] QString FormatCount(qint64 value, const QLocale& locale = QLocale());

}  // namespace vlt::client
