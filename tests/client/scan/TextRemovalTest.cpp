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

// Whatever the bytes, the CP949 text loses exactly what replace() would take, and whenever the
// removal says both texts stayed in step, the UTF-8 form is the decoding of the text left.
TEST(TextRemoval, InStepOnlyWhenTheDecodedTextIsWhatIsLeftDecoded)
{
    std::mt19937 random(20261218);
    int inStep = 0;
    constexpr int kRounds = 20000;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray text = randomText(random, 24);
        // The hit is a piece of the text itself, so that it occurs at least once.
        std::uniform_int_distribution<qsizetype> from(0, text.size() - 1);
        const qsizetype start = from(random);
        const qsizetype length = std::uniform_int_distribution<qsizetype>(1, 8)(random);
        const QByteArray hit = text.mid(start, length);
        QByteArray expected = text;
        expected.replace(hit, QByteArray());
        QByteArray utf8 = ansi::toUtf8(text);
        const bool kept = removeInStep(text, utf8, hit);
        ASSERT_EQ(text, expected) << "hit " << hit.toHex().constData();
        if (kept) {
            ++inStep;
            ASSERT_EQ(utf8, ansi::toUtf8(text)) << "hit " << hit.toHex().constData();
        }
    }
    // Most hits are cut at random places; still a good share must take the quick way.
    EXPECT_GT(inStep, kRounds / 10);
}

// What the scan meets nearly always: numbers in well-formed Korean text, right after a blank or a
// double-byte character. They go from both texts without decoding again; a value that is also
// the second half of a character does not.
TEST(TextRemoval, WellFormedTextKeepsBothInStep)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        QByteArray hit;
        bool inStep;
    };

    const Case cases[] = {
        {"after a blank", ansi::fromUnicode(u"번호 900101-1234567 끝"_s), "900101-1234567", true},
        {"after a double-byte character", ansi::fromUnicode(u"번호：M12345678 끝"_s), "M12345678", true},
        {"twice, once at the start", ansi::fromUnicode(u"1234 가1234"_s), "1234", true},
        {"second half of a character", ansi::fromUnicode(u"갡12 M12"_s), "M12", false},
        {"not ASCII", ansi::fromUnicode(u"서울 12-345678-90"_s), ansi::fromUnicode(u"서울 12"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = c.text;
        QByteArray utf8 = ansi::toUtf8(text);
        EXPECT_EQ(removeInStep(text, utf8, c.hit), c.inStep);
        EXPECT_FALSE(text.contains(c.hit));
        if (c.inStep) {
            EXPECT_EQ(utf8, ansi::toUtf8(text));
        }
    }
}

}  // namespace
}  // namespace vlt::client::pipeline
