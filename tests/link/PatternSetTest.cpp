#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "PatternTexts.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/PatternSearch.h"

// The one pass of a pattern set decides which patterns are searched at all. These tests hold it
// to the searches it replaces: the pattern test run with the set must give exactly what one
// search per pattern gives, on random text, on the benchmark corpus's text and on texts made to
// be slow.

namespace {

using vlt::link::PatternSearch;
using vlt::link::PatternSet;
using vlt::link::testing::defaultExpressions;

constexpr qsizetype kOutput = 204799;

// The default set and patterns that try the set's edges: empty matches, anchors, a refused and a
// pattern too long to be accepted, a Hangul class; and the default set made case-insensitive,
// since the set holds only the patterns whose search cannot be kept to windows of the text.
QStringList allExpressions()
{
    QStringList expressions = defaultExpressions();
    for (const QString& expression : defaultExpressions()) {
        expressions.append(QStringLiteral("(?i)") + expression);
    }
    expressions << QStringLiteral("x*") << QStringLiteral("(?m)^\\d{3}$") << QStringLiteral("\\d{4}$")
                << QStringLiteral("(unclosed") << QString(5000, u'a') << QStringLiteral("번호:\\s*\\d+")
                << QStringLiteral("\\p{Hangul}{3}\\d");
    return expressions;
}

// What one search of a pattern left: its count and lines, or that it was refused.
struct Searched
{
    bool refused = false;
    qint64 count = 0;
    QByteArray lines;

    bool operator==(const Searched&) const = default;
};

// The pattern test in list order. After each pattern whose matches are numbers to verify (every
// second one here, to join the text around removed matches as often as possible), its matches
// are taken out of the text before the next pattern, as the scan does with verified detections.
// With `set`, a pattern is searched only when the set's pass over the current text allows it.
std::vector<Searched> runTest(std::string text, const QStringList& expressions, const PatternSet* set)
{
    std::vector<Searched> outcome;
    std::vector<bool> mayMatch;
    bool textChanged = false;
    for (qsizetype i = 0; i < expressions.size(); ++i) {
        // A pattern found before a change of the text is searched; one found nowhere is checked
        // again on the changed text before it is skipped.
        if (set != nullptr && (mayMatch.empty() || (textChanged && !mayMatch[static_cast<size_t>(i)]))) {
            mayMatch = set->candidates(text);
            textChanged = false;
        }
        Searched searched;
        if (set == nullptr || mayMatch[static_cast<size_t>(i)]) {
            const auto found = PatternSearch::searchUtf8(text, expressions[i], kOutput);
            searched.refused = !found.has_value();
            if (found) {
                searched.count = found->count;
                searched.lines = found->lines;
            }
        }
        outcome.push_back(searched);
        if (i % 2 == 0 && searched.count > 0) {
            for (const QByteArray& line : searched.lines.split('\n')) {
                const std::string match = vlt::ansi::toUtf8(line).toStdString();
                for (size_t at = match.empty() ? std::string::npos : text.find(match); at != std::string::npos;
                     at = text.find(match, at)) {
                    text.erase(at, match.size());
                }
            }
            textChanged = true;
        }
    }
    return outcome;
}

void expectSameAsOneByOne(const std::string& text, const QStringList& expressions, const std::string& what)
{
    const PatternSet set(expressions);
    const std::vector<Searched> plain = runTest(text, expressions, nullptr);
    const std::vector<Searched> withSet = runTest(text, expressions, &set);
    ASSERT_EQ(plain.size(), withSet.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i], withSet[i]) << what << ": pattern " << expressions[static_cast<qsizetype>(i)].toStdString()
                                        << " count " << plain[i].count << " against " << withSet[i].count;
    }
}

// Random text from pieces the patterns react to: digit runs of every length, each separator,
// "+82", "@" and domains, type letters, region names, Hangul, line ends.
std::string randomText(std::mt19937& random, int pieces)
{
    static const char* const kPieces[] = {
        "-",  " ",  ".",   "\n",   "\r\n",   "+82",    "@",    "example.co.kr", "kim.lee", "M", "S",
        "R",  "O",  "D",   "G",    "서울",   "경기",   "번호", "주민",          "카드",    "x", "abc",
        "Z",  ":",  "010", "4111", "19",     "900101", "1234", "5678",          "_",       "%", "가",
        "힣", "\t", "0",   "11",   "123-45", "9",      "3",    "12345",         "99"};
    return vlt::link::testing::randomText(random, pieces, kPieces);
}

TEST(PatternSetTest, RandomTextsGiveWhatOneSearchPerPatternGives)
{
    const QStringList expressions = allExpressions();
    ASSERT_GE(expressions.size(), 27);
    std::mt19937 random(20261217);
    vlt::link::testing::forRandomTexts(
        300,
        [&] { return randomText(random, 20 + static_cast<int>(random() % 400)); },
        [&](const std::string& text, const std::string& what) { expectSameAsOneByOne(text, expressions, what); });
}

TEST(PatternSetTest, BenchmarkCorpusTextGivesWhatOneSearchPerPatternGives)
{
    // Text of a small corpus made by bench/gen_text_corpus.py (every written form planted, and the
    // look-alikes to reject), decoded to UTF-8; searched whole and in pieces of a few lines.
    const QByteArray corpus = vlt::link::testing::corpusSample();
    ASSERT_GT(corpus.size(), 100000);
    const QStringList expressions = allExpressions();
    expectSameAsOneByOne(corpus.toStdString(), expressions, "whole corpus sample");
    const QList<QByteArray> lines = corpus.split('\n');
    for (qsizetype i = 0; i < lines.size(); i += 7) {
        std::string piece;
        for (qsizetype j = i; j < std::min(i + 7, lines.size()); ++j) {
            piece += lines[j].toStdString() + '\n';
        }
        expectSameAsOneByOne(piece, expressions, "corpus lines from " + std::to_string(i));
    }
}

TEST(PatternSetTest, PathologicalTextsGiveWhatOneSearchPerPatternGives)
{
    const QStringList expressions = allExpressions();
    constexpr size_t kSize = 256 << 10;

    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"digits", std::string(kSize, '7')},
        {"hyphens", std::string(kSize, '-')},
        {"at signs", std::string(kSize, '@')},
        {"digit and hyphen",
         [] {
             std::string text;
             while (text.size() < kSize) {
                 text += "1-";
             }
             return text;
         }()},
        {"one line of e-mail parts",
         [] {
             std::string text;
             while (text.size() < kSize) {
                 text += "a.b@c";
             }
             return text + ".kr";
         }()},
    };

    for (const auto& c : cases) {
        expectSameAsOneByOne(c.text, expressions, c.name);
    }
}

TEST(PatternSetTest, TextJoinedByARemovedMatchIsPassedAgain)
{
    // The first pattern's matches are taken out; what is left joins into a match of a later
    // pattern that found nothing in the text as it was.
    const struct
    {
        QStringList expressions;
        std::string text;
        qint64 laterCount;
    } cases[] = {
        {{QStringLiteral("<[a-z]+>"), QStringLiteral("(?i)\\b\\d{13}\\b")}, "no 900101<tag>1234567 here", 1},
        {{QStringLiteral("#"), QStringLiteral("x"), QStringLiteral("(?i)kim@example\\.com")}, "kim@exa#mple.com", 1},
        {{QStringLiteral("-"), QStringLiteral("(?i)\\b\\d{13}\\b")}, "900101-1234567", 1},
    };

    for (const auto& c : cases) {
        const PatternSet set(c.expressions);
        EXPECT_FALSE(set.candidates(c.text).back()) << c.text;
        const std::vector<Searched> withSet = runTest(c.text, c.expressions, &set);
        EXPECT_EQ(withSet.back().count, c.laterCount) << c.text;
        expectSameAsOneByOne(c.text, c.expressions, c.text);
    }
}

TEST(PatternSetTest, LeavesOutOnlyPatternsThatMatchNowhere)
{
    // The set holds the patterns whose search cannot be kept to windows of the text (here the
    // default ones, made case-insensitive); the others are always searched, by their windows.
    const QStringList defaults = defaultExpressions();
    ASSERT_EQ(defaults.size(), 10);
    QStringList expressions;
    for (const QString& expression : defaults) {
        expressions.append(QStringLiteral("(?i)") + expression);
    }
    const PatternSet set(expressions);

    // Hangul and words with short numbers: nothing of the default set can match.
    const std::vector<bool> none = set.candidates("회의록 3시 54분, 참석 12명, 보고서 v2 완료.");
    EXPECT_EQ(none, std::vector<bool>(10, false));

    // An e-mail address alone: only the e-mail pattern (the tenth) is searched.
    std::vector<bool> mailOnly(10, false);
    mailOnly[9] = true;
    EXPECT_EQ(set.candidates("연락처: kim.lee@example.co.kr 로 보내 주세요"), mailOnly);

    // The default patterns as they are: each is searched, by its windows.
    EXPECT_EQ(PatternSet(defaults).candidates("회의록 3시 54분"), std::vector<bool>(10, true));

    // A refused pattern is always searched, so that its search reports the refusal.
    const PatternSet withRefused({QStringLiteral("(unclosed"), QStringLiteral("(?i)\\d{13}")});
    EXPECT_EQ(withRefused.candidates("가나다"), (std::vector<bool>{true, false}));
    EXPECT_FALSE(PatternSearch::searchUtf8("가나다", QStringLiteral("(unclosed"), kOutput).has_value());
}

TEST(PatternSetTest, TheSameListSharesOneSet)
{
    const QStringList expressions = defaultExpressions();
    const auto first = PatternSet::shared(expressions);
    EXPECT_EQ(first, PatternSet::shared(QStringList(expressions)));
    QStringList other = expressions;
    other.removeLast();
    EXPECT_NE(first, PatternSet::shared(other));
}

}  // namespace
