/*
 * Checks the text helpers against tables of literal inputs and expected results, one table per
 * test. The first test counts fields and reads them back by one-based number, the second cuts a
 * value out from between two tags, and the third formats 64-bit counts under several locales. The
 * rows share no state, so one can be added or dropped without touching the others.
 */
#include "vlt/client/foundation/TextFields.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;

TEST(TextFields, GetFieldAndCountFields)
{
    struct Case
    {
        QString text;
        QString separator;
        int count;
        QStringList fields;  // fields 1..count as GetField returns them
    };

    // A separator at the end closes the last field and opens no new one, so "a;b;c;" holds 3
    // fields, yet ";" alone holds one empty field. Blank-only text, empty text and an empty
    // separator give 0.
    const Case cases[] = {
        {u"a;b;c"_s, u";"_s, 3, {u"a"_s, u"b"_s, u"c"_s}},
        {u"a;b;c;"_s, u";"_s, 3, {u"a"_s, u"b"_s, u"c"_s}},
        {u"1-1012;"_s, u";"_s, 1, {u"1-1012"_s}},
        {u"1-1011;1-1013;4-4011;6-6011;"_s, u";"_s, 4, {u"1-1011"_s, u"1-1013"_s, u"4-4011"_s, u"6-6011"_s}},
        {u";"_s, u";"_s, 1, {QString()}},
        {u"a;;c"_s, u";"_s, 3, {u"a"_s, QString(), u"c"_s}},
        {u" a ; b "_s, u";"_s, 2, {u" a "_s, u" b "_s}},  // fields keep their blanks
        {u"한글;값"_s, u";"_s, 2, {u"한글"_s, u"값"_s}},
        {u"xaaax"_s, u"aa"_s, 2, {u"x"_s, u"ax"_s}},  // separators do not overlap
        {u" "_s, u";"_s, 0, {}},
        {u"\t \r\n"_s, u";"_s, 0, {}},
        {QString(), u";"_s, 0, {}},
        {u"a;b"_s, QString(), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CountFields(c.text, c.separator), c.count);
        // Runs over the listed fields, so a new row must list as many as its count for all of them
        // to be read.
        for (int i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(GetField(c.text, i + 1, c.separator), c.fields.at(i)) << "field " << i + 1;
        }
        // One past the last field and number 0 lie outside the one-based range and must read as
        // empty.
        EXPECT_EQ(GetField(c.text, c.count + 1, c.separator), QString());
        EXPECT_EQ(GetField(c.text, 0, c.separator), QString());
    }
}

TEST(TextFields, GetTagValue)
{
    struct Case
    {
        QString text;
        QString open;
        QString close;
        QString expected;
    };

    // Tags match in any case, the first pair wins, and the closing tag counts only after the
    // opening one.
    const Case cases[] = {
        {u"<REPLY><DATE>20240301</DATE></REPLY>"_s, u"<DATE>"_s, u"</DATE>"_s, u"20240301"_s},
        {u"<reply><date>x</Date></reply>"_s, u"<DATE>"_s, u"</DATE>"_s, u"x"_s},
        {u"<A>1</A><A>2</A>"_s, u"<A>"_s, u"</A>"_s, u"1"_s},
        {u"<A></A>"_s, u"<A>"_s, u"</A>"_s, QString()},
        {u"<A>a &amp; b</A>"_s, u"<A>"_s, u"</A>"_s, u"a &amp; b"_s},  // no decoding
        {u"<A>open only"_s, u"<A>"_s, u"</A>"_s, QString()},
        {u"</A>close first<A>"_s, u"<A>"_s, u"</A>"_s, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetTagValue(c.text, c.open, c.close), c.expected) << c.text.toStdString();
    }
}

TEST(TextFields, FormatCountGroupsByThreesWithTheLocaleSeparator)
{
    struct Case
    {
        qint64 value;
        QLocale locale;
        QString expected;
    };

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale indian(QLocale::English, QLocale::India);  // groups 12,34,567 natively
    // The smallest qint64 has no positive counterpart, so negating it before grouping would
    // overflow.
    const Case cases[] = {
        {0, c, u"0"_s},
        {999, c, u"999"_s},
        {1000, c, u"1,000"_s},
        {1234567, c, u"1,234,567"_s},
        {-1234, c, u"-1,234"_s},
        {std::numeric_limits<qint64>::min(), c, u"-9,223,372,036,854,775,808"_s},
        {1234567, german, u"1.234.567"_s},
        {1234567, indian, u"1,234,567"_s},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FormatCount(k.value, k.locale), k.expected) << k.value;
    }
}

}  // namespace
