/*
 * Checks regular expression search first through PatternSearch and then through the exported call
 * that searches a file. Text comes in as CP949 bytes, or as UTF-8 already decoded, and matches go
 * out as CP949 lines, one match to a line. A search may cut its text into overlapping pieces, so
 * several tests move matches across the cuts and expect each one exactly once. The count covers
 * every match, while the lines stop at the output limit. The last tests write a file and check the
 * buffer's end and the negative failure codes.
 */
#include "vlt/link/PatternSearch.h"

#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/LinkError.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::PatternMatches;
using vlt::link::PatternSearch;

QByteArray cp949(const QString& text)
{
    return vlt::ansi::fromUnicode(text);
}

TEST(PatternSearchTest, FindsMatchesInCp949TextAndReturnsThemAsCp949Lines)
{
    struct Case
    {
        QString text;
        QString pattern;
        qint64 count;
        QString lines;
    };

    // Each line holds the whole match, not the captured group: the second row's group covers only
    // the name, yet the label comes back with it.
    const Case cases[] = {
        {QStringLiteral("번호 900101-1234567 와 850505-2345678."),
         QStringLiteral(R"(\d{6}-\d{7})"),
         2,
         QStringLiteral("900101-1234567\n850505-2345678\n")},
        {QStringLiteral("이름: 홍길동, 이름: 똠방각하"),
         QStringLiteral("이름: (\\p{Hangul}+)"),
         2,
         QStringLiteral("이름: 홍길동\n이름: 똠방각하\n")},
        {QStringLiteral("nothing here"), QStringLiteral(R"(\d+)"), 0, QString()},
        {QStringLiteral("abc"), QStringLiteral("x*"), 0, QString()},  // empty matches count nothing
        {QStringLiteral("line1\nline2"), QStringLiteral("(?m)^line\\d$"), 2, QStringLiteral("line1\nline2\n")},
    };
    for (const Case& c : cases) {
        const auto found = PatternSearch::searchText(cp949(c.text), c.pattern, 1 << 16);
        ASSERT_TRUE(found.has_value()) << c.pattern.toStdString();
        EXPECT_EQ(found->count, c.count) << c.pattern.toStdString();
        EXPECT_EQ(found->lines, cp949(c.lines)) << c.pattern.toStdString();
        // The same text decoded once and searched whole gives the same answer.
        const QByteArray utf8 = vlt::ansi::toUtf8(cp949(c.text));
        // Although its input is UTF-8, this search also returns CP949 lines, so the two results
        // can be compared byte for byte.
        const auto whole =
            PatternSearch::searchUtf8(std::string_view(utf8.constData(), utf8.size()), c.pattern, 1 << 16);
        ASSERT_TRUE(whole.has_value()) << c.pattern.toStdString();
        EXPECT_EQ(whole->count, c.count) << c.pattern.toStdString();
        EXPECT_EQ(whole->lines, found->lines) << c.pattern.toStdString();
    }
}

TEST(PatternSearchTest, MatchAcrossAPieceBoundaryIsFoundOnce)
{
    // Small pieces and overlap put every position of the number across a boundary once.
    const QByteArray number = "900101-1234567";
    // The offsets move the 14-byte number from well before the end of the first 64-byte piece to
    // well past it. At offset 60, for example, it covers bytes 60 to 73.
    for (qsizetype offset = 30; offset < 90; ++offset) {
        QByteArray text(200, 'x');
        text.replace(offset, number.size(), number);
        // A double-byte character just before the number moves the CP949 split points as well.
        text.replace(offset - 2, 2, cp949(QStringLiteral("가")));
        // The overlap of 20 is longer than the 14-byte number, so a number cut by one piece lies
        // whole within a neighbouring one; it must then not be counted from both.
        const auto found = PatternSearch::searchText(text, QStringLiteral(R"(\d{6}-\d{7})"), 1024, {}, 64, 20);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->count, 1) << "offset " << offset;
        EXPECT_EQ(found->lines, number + '\n') << "offset " << offset;
    }
}

TEST(PatternSearchTest, AdjacentMatchesNearBoundariesAreNeitherLostNorCountedTwice)
{
    QByteArray text;
    for (int i = 0; i < 500; ++i) {
        // Every number takes five bytes with its blank, so 500 of them make 2500 bytes and some
        // match lies near every cut.
        text += QByteArray::number(1000 + i) + ' ';
    }
    // The piece of 7 is smaller than the overlap of 12, so the search must still move forward and
    // neither loop nor repeat matches.
    for (const qsizetype piece : {7, 16, 64, 1000}) {
        const auto found = PatternSearch::searchText(text, QStringLiteral(R"(\b\d{4}\b)"), 1 << 16, {}, piece, 12);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->count, 500) << "piece " << piece;
    }
}

TEST(PatternSearchTest, CountsEveryMatchButWritesOnlyWholeLinesThatFit)
{
    // Each line takes three bytes, so two fill 6 of the 7 allowed and a third would need 9.
    // Counting goes on to 4, and cut tells the caller that lines are missing.
    const auto found = PatternSearch::searchText("11 22 33 44", QStringLiteral(R"(\d\d)"), 7);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->count, 4);
    EXPECT_EQ(found->lines, QByteArray("11\n22\n"));
    EXPECT_TRUE(found->cut);
}

TEST(PatternSearchTest, RefusesPatternsTheEngineRejectsOrThatAreTooLarge)
{
    // The nested repetition is short to write but expands to a million copies, while the last
    // pattern is large by its own length. Both end in the same error code as the syntax the engine
    // lacks.
    const QString patterns[] = {
        QStringLiteral(R"((a)\1)"),   // back-reference
        QStringLiteral("(?=a)b"),     // look-ahead
        QStringLiteral("(unclosed"),  // syntax
        QStringLiteral("((a{100}){100}){100}"),
        QString(5000, u'a'),
    };
    for (const QString& pattern : patterns) {
        const auto found = PatternSearch::searchText("aaaa", pattern, 100);
        // Shortened so that the 5000-character pattern does not flood a failure message.
        ASSERT_FALSE(found.has_value()) << pattern.left(40).toStdString();
        EXPECT_EQ(found.error().code, vlt::link::LinkErrc::PatternRejected);
    }
}

// Texts built to make a backtracking engine stall. Every search ends, with the counts a plain
// reading gives, and what does not fit the output is counted and left out.
TEST(PatternSearchTest, PathologicalTextsAreSearchedToTheEnd)
{
    // 4 MiB, large enough that work growing with the square of the length would not end in
    // reasonable time.
    constexpr qsizetype kSize = 4 << 20;
    const QString card = QStringLiteral(
        R"(\b(?:\d{4}(?:-\d{4}-\d{4}-|\.\d{4}\.\d{4}\.| \d{4} \d{4} )\d{4}|\d{4}(?:-\d{6}-|\.\d{6}\.| \d{6} )\d{4,5}|\d{13,19})\b)");
    const QString mail = QStringLiteral(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)");

    struct Case
    {
        const char* what;
        QByteArray text;
        QString pattern;
        qint64 count;
    };

    // The digit run has no word boundary inside it, so no 13 to 19 digits stand alone. The 838860
    // groups of 1234- are used four to a match, which gives 209715. In the local parts, the text
    // after the last dot is a single letter where the pattern wants two.
    const Case cases[] = {
        {"digits", QByteArray(kSize, '7'), card, 0},
        {"hyphens", QByteArray(kSize, '-'), card, 0},
        {"digit groups", QByteArray("1234-").repeated(kSize / 5), card, kSize / 5 / 4},
        {"at signs", QByteArray(kSize, '@'), mail, 0},
        {"local parts", QByteArray("a.b@").repeated(kSize / 4), mail, 0},
        {"one long address", QByteArray(kSize, 'a') + "@example.com", mail, 1},
        {"one long line", QByteArray(kSize, 'x'), QStringLiteral("x+"), 1},
        {"empty matches everywhere", QByteArray(kSize, 'y'), QStringLiteral("x*"), 0},
    };
    for (const Case& c : cases) {
        const auto found =
            PatternSearch::searchUtf8(std::string_view(c.text.constData(), c.text.size()), c.pattern, 1024);
        ASSERT_TRUE(found.has_value()) << c.what;
        EXPECT_EQ(found->count, c.count) << c.what;
        // Every row that matches also overflows 1024 bytes: the card rows by their number, the
        // single matches by being over a thousand bytes long themselves. So cut is set exactly
        // when something was found.
        EXPECT_EQ(found->cut, c.count > 0) << c.what;
        EXPECT_LE(found->lines.size(), 1024) << c.what;
    }
}

class SearchFacadeTest : public ::testing::Test
{
protected:
    QByteArray writeText(const QByteArray& content)
    {
        // The name is fixed, so a second call within one test would replace the first content.
        const QString path = m_dir.filePath(QStringLiteral("작업.txt.copy"));
        QFile file(path);
        // Not ASSERT, which returns without a value and so cannot be used in a function that
        // returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The file object is destroyed on return, which flushes and closes it before the caller
        // passes the path on.
        return QFile::encodeName(path);
    }

    QTemporaryDir m_dir;
};

TEST_F(SearchFacadeTest, WritesNulTerminatedLinesWithinTheBufferAndReturnsTheCount)
{
    const QByteArray path = writeText(cp949(QStringLiteral("카드 4111-1111-1111-1111, 5500-0000-0000-0004")));
    // Larger than the sizes passed below, so a write past the stated end lands on a filler byte
    // and shows up instead of damaging other memory.
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    // 20 bytes leave room for the first line only (19 characters and a line break) and no NUL.
    EXPECT_EQ(VLT_SearchRegularExpression(path.constData(), R"(\d{4}(-\d{4}){3})", 0, buffer, 20), 2);
    // The count stays 2 although no line fits; the caller gets an empty but terminated text.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[1], '#') << "nothing written past the empty text";

    EXPECT_EQ(VLT_SearchRegularExpression(path.constData(), R"(\d{4}(-\d{4}){3})", 0, buffer, 21), 2);
    // One byte more is enough: 19 characters, the line break and the terminator make 21.
    EXPECT_STREQ(buffer, "4111-1111-1111-1111\n");
    EXPECT_EQ(buffer[21], '#');
}

// The codes tell the causes apart: -1 for arguments that are refused, -2 for a pattern the engine
// rejects and -3 for a file that is not there.
TEST_F(SearchFacadeTest, FailuresAreNegativeWithAReason)
{
    const QByteArray path = writeText("abc");
    // Starts with old text, so the empty string expected below proves that a failure clears the
    // buffer.
    char buffer[16] = "stale";
    EXPECT_EQ(VLT_SearchRegularExpression(path.constData(), "(a)\\1", 0, buffer, sizeof buffer), -2);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(vlt::link::processLinkState().lastMessage().isEmpty());
    const QByteArray missing = QFile::encodeName(m_dir.filePath(QStringLiteral("none.copy")));
    EXPECT_EQ(VLT_SearchRegularExpression(missing.constData(), "a", 0, buffer, sizeof buffer), -3);
    // The file and pattern are fine here; the 1 in the third argument is what is refused, and in
    // the next call it is the missing buffer.
    EXPECT_EQ(VLT_SearchRegularExpression(path.constData(), "a", 1, buffer, sizeof buffer), -1);
    EXPECT_EQ(VLT_SearchRegularExpression(path.constData(), "a", 0, nullptr, 0), -1);
}

}  // namespace
