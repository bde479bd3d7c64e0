#include "MatchBounds.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "PatternTexts.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/PatternSearch.h"

// A pattern's search looks only at the windows of the text where its bounds allow a match. These
// tests hold it to a plain RE2 search of the whole text, match by match, on random text, on the
// benchmark corpus's text and on texts made to be slow, for the default patterns and for patterns
// that try the reading of an expression's bounds.

namespace {

using vlt::link::PatternSearch;
using vlt::link::detail::MatchBounds;
using vlt::link::detail::matchBounds;
using vlt::link::testing::defaultExpressions;

constexpr qsizetype kOutput = 1 << 24;

// Patterns whose bounds are read (anchors, lazy and bounded repetitions, classes with ranges,
// escapes, Hangul literals and classes, named groups, flags) and some that are not (case folding,
// Unicode classes, empty matches, any byte): the search must find the same either way.
QStringList trialExpressions()
{
    QStringList expressions = defaultExpressions();
    expressions << QStringLiteral("^\\d{3}") << QStringLiteral("\\d{4}$") << QStringLiteral("(?m)^\\d{2,3}$")
                << QStringLiteral("\\d+?-") << QStringLiteral("[^\\d\\s]{2}\\d") << QStringLiteral("\\D\\d{6}\\D")
                << QStringLiteral("\\bM\\d{8}\\b|\\b\\d{2}(?P<mid>-\\d+)?\\b")
                << QStringLiteral("[\\x30-\\x{39}][-.]\\x2d?\\d") << QStringLiteral("서울[- ]?\\d{2}")
                << QStringLiteral("[가-힣]{2}\\d") << QStringLiteral("번호:\\s*\\d+") << QStringLiteral("(?s:.)\\d{3}")
                << QStringLiteral("\\w+@\\w+") << QStringLiteral("[]a-]\\d") << QStringLiteral("(?U)\\d{2,}")
                << QStringLiteral("(?i)m\\d{3}") << QStringLiteral("\\p{Hangul}\\d") << QStringLiteral("x*")
                << QStringLiteral("\\d{3}|") << QStringLiteral("\\C\\d") << QStringLiteral("\\Q1.2\\E");
    return expressions;
}

// Every match of a plain RE2 search over the whole text, in order, as the pattern test counts them.
std::vector<std::string> plainMatches(const std::string& text, const QString& pattern)
{
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    options.set_log_errors(false);
    const re2::RE2 expression(pattern.toStdString(), options);
    std::vector<std::string> matches;
    if (!expression.ok()) {
        return matches;
    }
    const re2::StringPiece whole(text);
    size_t pos = 0;
    while (pos <= text.size()) {
        re2::StringPiece match;
        if (!expression.Match(whole, pos, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
            break;
        }
        const auto end = static_cast<size_t>(match.data() - text.data()) + match.size();
        if (match.empty()) {
            ++pos;
            while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0U) == 0x80U) {
                ++pos;
            }
            continue;
        }
        matches.emplace_back(match.data(), match.size());
        pos = end;
    }
    return matches;
}

void expectSameAsPlainSearch(const std::string& text, const QStringList& expressions, const std::string& what)
{
    for (const QString& pattern : expressions) {
        const std::vector<std::string> plain = plainMatches(text, pattern);
        const auto found = PatternSearch::searchUtf8(text, pattern, kOutput);
        ASSERT_TRUE(found.has_value()) << pattern.toStdString();
        std::string expected;
        for (const std::string& match : plain) {
            expected += vlt::ansi::fromUnicode(QString::fromStdString(match)).toStdString() + '\n';
        }
        EXPECT_EQ(found->count, static_cast<qint64>(plain.size())) << what << ": " << pattern.toStdString();
        EXPECT_EQ(found->lines.toStdString(), expected) << what << ": " << pattern.toStdString();
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

std::string randomText(std::mt19937& random, int pieces)
{
    static const char* const kPieces[] = {"-",       " ",      ".",  "\n", "\r\n", "+82",    "@",     "example.co.kr",
                                          "kim.lee", "M",      "S",  "G",  "a",    "Z",      ":",     "010",
                                          "4111",    "900101", "_",  "%",  "]",    "서울",   "경기",  "번호",
                                          "가",      "힣",     "\t", "0",  "11",   "123-45", "번호:", "é",
                                          "😀",       "x",      "xx", "1."};
    return vlt::link::testing::randomText(random, pieces, kPieces);
}

TEST(MatchBoundsTest, RandomTextsGiveWhatAPlainSearchGives)
{
    const QStringList expressions = trialExpressions();
    std::mt19937 random(20261217);
    vlt::link::testing::forRandomTexts(
        400,
        [&] { return randomText(random, 1 + static_cast<int>(random() % 300)); },
        [&](const std::string& text, const std::string& what) { expectSameAsPlainSearch(text, expressions, what); });
}

TEST(MatchBoundsTest, BenchmarkCorpusTextGivesWhatAPlainSearchGives)
{
    const std::string corpus = vlt::link::testing::corpusSample().toStdString();
    ASSERT_GT(corpus.size(), 100000U);
    expectSameAsPlainSearch(corpus, trialExpressions(), "corpus sample");
}

TEST(MatchBoundsTest, PathologicalTextsGiveWhatAPlainSearchGives)
{
    constexpr size_t kSize = 256 << 10;
    const auto repeated = [](std::string_view piece) {
        std::string text;
        while (text.size() < kSize) {
            text += piece;
        }
        return text;
    };

    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"digits", std::string(kSize, '7')},
        {"hyphens", std::string(kSize, '-')},
        {"at signs", std::string(kSize, '@')},
        {"digit and hyphen", repeated("1-")},
        {"e-mail parts", repeated("a.b@c")},
        {"Hangul and digits", repeated("서울1")},
    };

    for (const auto& c : cases) {
        expectSameAsPlainSearch(c.text, trialExpressions(), c.name);
    }
}

TEST(MatchBoundsTest, MatchesAtTheEdgesOfTheirWindowsAreFoundWhole)
{
    // Matches as long as the pattern allows, with the byte every match holds at one end, inside
    // longer runs of bytes the pattern allows; the context of \b just outside a window.
    const struct
    {
        const char* pattern;
        std::string text;
        std::vector<std::string> matches;
    } cases[] = {
        {"[a-z]{3}@", "xxxxxxabc@", {"abc@"}},
        {"@[a-z]{3}", "@abcxxxx", {"@abc"}},
        {"[a-z]{2}@[a-z]{2}", "zzzzab@cdzzzz", {"ab@cd"}},
        {"[a-z]@[a-z]{3}", "a@ab@cdezz", {"b@cde"}},
        {"[^\\d\\s]{2}\\d", "ab😀😀1", {"😀😀1"}},
        {"[가-힣]{2}\\d{2}", "대한민국서울12", {"서울12"}},
        {"\\b\\d{3}\\b", "a123 456b 789", {"789"}},
        {"\\d{3}$", "123 456", {"456"}},
        {"^\\d{3}", "123 456", {"123"}},
    };

    for (const auto& c : cases) {
        ASSERT_TRUE(matchBounds(c.pattern).has_value()) << c.pattern;
        const auto found = PatternSearch::searchUtf8(c.text, QString::fromUtf8(c.pattern), kOutput);
        ASSERT_TRUE(found.has_value()) << c.pattern;
        std::string expected;
        for (const std::string& match : c.matches) {
            expected += vlt::ansi::fromUnicode(QString::fromStdString(match)).toStdString() + '\n';
        }
        EXPECT_EQ(found->lines.toStdString(), expected) << c.pattern << " in " << c.text;
    }
}

TEST(MatchBoundsTest, ReadsTheDefaultPatternsAndGivesUpOnWhatItDoesNotFollow)
{
    // Each default pattern is searched by windows: a reading that gave up would only be slower.
    const QStringList defaults = defaultExpressions();
    ASSERT_EQ(defaults.size(), 10);
    for (const QString& pattern : defaults) {
        EXPECT_TRUE(matchBounds(pattern.toStdString()).has_value()) << pattern.toStdString();
    }

    // The business number: digits, hyphens, dots and blanks only, 10 to 12 bytes, each match
    // holding a digit.
    const auto business = matchBounds(R"(\b\d{3}(?:-\d{2}-|\.\d{2}\.| \d{2} |\d{2})\d{5}\b)");
    ASSERT_TRUE(business.has_value());
    std::bitset<256> allowed;
    for (const char c : std::string_view("0123456789-. ")) {
        allowed.set(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(business->allowed, allowed);
    EXPECT_EQ(business->minLength, 10U);
    EXPECT_EQ(business->maxLength, 12U);
    EXPECT_TRUE((business->required & ~allowed).none());
    EXPECT_FALSE(business->required.test(static_cast<unsigned char>('-')));

    // E-mail: unbounded, every match holds "@".
    const auto mail = matchBounds(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->maxLength, MatchBounds::kUnbounded);
    EXPECT_EQ(mail->required, std::bitset<256>().set(static_cast<unsigned char>('@')));

    for (const char* pattern : {"(?i)m\\d{3}",
                                "\\p{Hangul}\\d",
                                "\\pN",
                                "x*",
                                "\\d{3}|",
                                "\\C\\d",
                                "\\Q1.2\\E",
                                "[[:digit:]]",
                                "\\1",
                                "a{,3}",
                                "(?:\\d",
                                "^$"}) {
        EXPECT_FALSE(matchBounds(pattern).has_value()) << pattern;
    }
}

}  // namespace
