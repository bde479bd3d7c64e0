#include "TextRemoval.h"

#include <random>

#include <gtest/gtest.h>
#include <vlt/core/AnsiCodec.h>

namespace vlt::client::pipeline {
namespace {

using namespace Qt::StringLiterals;

// Pieces a working text is made of: ASCII of every kind (digits and letters, some of them CP949
// trail bytes), Korean and other double-byte characters, and broken bytes: a lone lead byte, a
// lead byte before a letter it pairs with, 0x80 and 0xFF.
QByteArray randomText(std::mt19937& random, int pieces)
{
    static const QByteArray kPieces[] = {"1234",
                                         "900101",
                                         "-",
                                         " ",
                                         "M",
                                         "Az",
                                         "@",
                                         ".",
                                         "\r\n",
                                         ansi::fromUnicode(u"가"_s),
                                         ansi::fromUnicode(u"번호："_s),
                                         ansi::fromUnicode(u"홍길동"_s),
                                         ansi::fromUnicode(u"·"_s),
                                         "\x81",
                                         "\x81M",
                                         "\xB0",
                                         "\x80",
                                         "\xFF",
                                         "\xA1\x4D"};
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    QByteArray text;
    for (int i = 0; i < pieces; ++i) {
        text += kPieces[pick(random)];
    }
    return text;
}

constexpr const char* kAsciiValues[] = {"1234", "900101", "M1234", "Az", "4-9", "1", "@", "M"};

// Whatever the bytes, the CP949 text loses exactly what replace() would take, one value after the
// other, and the decoded text handed out is always the decoding of the text left.
TEST(TextRemoval, DecodedTextIsAlwaysWhatIsLeftDecoded)
{
    std::mt19937 random(20261218);
    int decodes = 0;
    int removals = 0;
    constexpr int kRounds = 20000;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray text = randomText(random, 24);
        DecodedText decoded(text);
        // One to three steps of one to three values: pieces of the text itself (so that they occur
        // at least once), or values of ASCII bytes, as most detections are.
        const int steps = std::uniform_int_distribution<int>(1, 3)(random);
        for (int step = 0; step < steps && !text.isEmpty(); ++step) {
            QList<QByteArray> hits;
            const int count = std::uniform_int_distribution<int>(1, 3)(random);
            const bool asciiValues = random() % 2 == 0;
            for (int h = 0; h < count; ++h) {
                if (asciiValues) {
                    hits.append(QByteArray(kAsciiValues[random() % std::size(kAsciiValues)]));
                    continue;
                }
                const qsizetype start = std::uniform_int_distribution<qsizetype>(0, text.size() - 1)(random);
                hits.append(text.mid(start, std::uniform_int_distribution<qsizetype>(1, 8)(random)));
            }
            QByteArray expected = text;
            for (const QByteArray& hit : hits) {
                expected.replace(hit, QByteArray());
            }
            decoded.remove(text, hits);
            ++removals;
            ASSERT_EQ(text, expected);
            ASSERT_EQ(decoded.current(text), ansi::toUtf8(text)) << "round " << round;
        }
        decodes += decoded.decodes() - 1;
    }
    // Values cut at random places, or standing after broken bytes, need a decode; still many must
    // go without one, or the quick way would go untested.
    EXPECT_LT(decodes, removals * 3 / 4);
}

// What the scan meets nearly always: numbers in well-formed Korean text, right after a blank or a
// double-byte character. They go from both texts without decoding again; a value that is also
// the second half of a character, one with a broken byte, and very many at once are decoded again.
TEST(TextRemoval, WellFormedTextNeedsNoSecondDecode)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QList<QByteArray> hits;
        int decodes;
    };

    const Case cases[] = {
        {"after a blank", ansi::fromUnicode(u"번호 900101-1234567 끝"_s), {"900101-1234567"}, 1},
        {"after a double-byte character", ansi::fromUnicode(u"번호：M12345678 끝"_s), {"M12345678"}, 1},
        {"twice, once at the start", ansi::fromUnicode(u"1234 가1234"_s), {"1234"}, 1},
        {"second half of a character", ansi::fromUnicode(u"갡12 M12"_s), {"M12"}, 2},
        {"Korean and digits", ansi::fromUnicode(u"면허 서울 12-345678-90"_s), {ansi::fromUnicode(u"서울 12"_s)}, 1},
        {"a broken byte in the value", QByteArray("12\x81 34"), {"2\x81"}, 2},
        {"many at once",
         ansi::fromUnicode(u"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 가"_s),
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = c.text;
        DecodedText decoded(text);
        decoded.remove(text, c.hits);
        EXPECT_EQ(decoded.current(text), ansi::toUtf8(text));
        EXPECT_EQ(decoded.decodes(), c.decodes);
        for (const QByteArray& hit : c.hits) {
            EXPECT_FALSE(text.contains(hit));
        }
    }
}

}  // namespace
}  // namespace vlt::client::pipeline
