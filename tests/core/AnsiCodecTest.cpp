#include "vlt/core/AnsiCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(AnsiCodec, RoundTripsKoreanIncludingCp949OnlySyllables)
{
    // "똠" lies outside EUC-KR's 2,350 syllables; only the CP949 extension has it.
    const QString text = u"개인정보 검출 똠방각하 ABC 123"_s;
    const QByteArray bytes = vlt::ansi::fromUnicode(text);
    EXPECT_TRUE(bytes.contains(QByteArray("\x8C\x63")));
    EXPECT_EQ(vlt::ansi::toUnicode(bytes), text);
}

TEST(AnsiCodec, ReplacesCharactersOutsideTheCodePageByQuestionMarks)
{
    struct Case
    {
        QString text;
        QByteArray expected;
    };

    const Case cases[] = {
        {u"a\U0001F600b"_s, QByteArray("a?b")},        // outside the BMP: one '?' for the pair
        {u"x\u0E01y"_s, QByteArray("x?y")},            // Thai
        {u"\u0E01\u0E02"_s, QByteArray("??")},         // two in a row
        {u"가\U0001F600"_s, QByteArray("\xB0\xA1?")},  // at the end, after Hangul
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vlt::ansi::fromUnicode(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(AnsiCodec, ReadsNulTerminatedBuffersAndMarksInvalidBytes)
{
    const char buffer[8] = {'\xB0', '\xA1', 'A', '\0', 'B', 'C', 'D', 'E'};
    EXPECT_EQ(vlt::ansi::toUnicode(buffer, sizeof(buffer)), u"가A"_s);
    // No terminator within the size: stops at the size.
    EXPECT_EQ(vlt::ansi::toUnicode(buffer + 4, 4), u"BCDE"_s);
    // A lone lead byte at the end cannot be decoded.
    EXPECT_EQ(vlt::ansi::toUnicode(QByteArray("A\xB0")), u"A\uFFFD"_s);
    // An unusable pair at the very end: the decoder stops at the end of the input (found by fuzzing).
    const QString tail = vlt::ansi::toUnicode(QByteArray("\0\0\xA2\xE8", 4));
    EXPECT_TRUE(tail.startsWith(QStringView(u"\0\0")));
    EXPECT_LE(tail.size(), 4);
}

}  // namespace
