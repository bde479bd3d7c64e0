/*
 * Text helpers for separated fields, tagged values and grouped numbers. GetField and CountFields
 * share the same rules: fields count from 1, blank text has none, and one trailing separator ends
 * the last field instead of opening another. A loop from 1 to CountFields therefore reaches each
 * field.
 */
#include "vlt/client/foundation/TextFields.h"

namespace vlt::client {
namespace {

// Covers the space and all control characters below it, such as tab and NUL, but not wider blanks
// such as U+00A0.
bool isBlankChar(QChar c)
{
    return c.unicode() <= u' ';
}

}  // namespace

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlankChar(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString GetField(const QString& text, int index, const QString& separator)
{
    if (separator.isEmpty() || TrimBlanks(text).isEmpty()) {
        return {};
    }
    // Why: the fields are counted on the untrimmed text, so a field may keep its blanks.
    QString rest = text;
    // Closing the last field with a separator lets the loop treat it like the others: "a;b"
    // becomes "a;b;", and field 2 is found between positions 2 and 3.
    if (!rest.endsWith(separator)) {
        rest += separator;
    }
    int field = 1;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = rest.indexOf(separator, from);
        // Also the way out for an index below 1, which no field number equals.
        if (at < 0) {
            return {};
        }
        if (field == index) {
            return rest.mid(from, at - from);
        }
        from = at + separator.size();
        ++field;
    }
}

int CountFields(const QString& text, const QString& separator)
{
    if (separator.isEmpty() || TrimBlanks(text).isEmpty()) {
        return 0;
    }
    // Starts at 1 for a last field without a separator: "a;b" and "a;b;" both count 2.
    int count = text.endsWith(separator) ? 0 : 1;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, at + separator.size())) {
        ++count;
    }
    return count;
}

// Takes the text between the first open tag and the first close tag, ignoring case. The result is
// empty when either is missing or the close tag starts before the open tag ends.
QString GetTagValue(const QString& text, const QString& open, const QString& close)
{
    const qsizetype begin = text.indexOf(open, 0, Qt::CaseInsensitive);
    const qsizetype end = text.indexOf(close, 0, Qt::CaseInsensitive);
    if (begin < 0 || end < 0 || end < begin + open.size()) {
        return {};
    }
    return text.mid(begin + open.size(), end - begin - open.size());
}

QString FormatCount(qint64 value, const QLocale& locale)
{
    // Why: QLocale's own grouping follows the locale's pattern (and may be switched off); the
    // count format always groups by three.
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude does not
    // fit a signed value.
    quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    const QString separator = locale.groupSeparator();
    QString out;
    int digits = 0;
    do {
        // Digits are added from the right, so a separator goes in before the 4th, 7th and later
        // ones: 1234567 becomes 1,234,567 with a comma locale.
        if (digits > 0 && digits % 3 == 0) {
            out.prepend(separator);
        }
        out.prepend(QChar(u'0' + static_cast<char16_t>(magnitude % 10)));
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (negative) {
        out.prepend(u'-');
    }
    return out;
}

}  // namespace vlt::client
