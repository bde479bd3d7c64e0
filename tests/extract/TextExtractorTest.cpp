#include <algorithm>

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/extract/TextExtractor.h>

namespace vlt::extract {
namespace {

using namespace Qt::StringLiterals;

// Sample text: Hangul, a CP949-only syllable (똠), ASCII digits and line breaks. Numbers are made up.
const QString kKorean = u"이름,번호\r\n똠방각하,123456-0000000\r\n"_s;

QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);  // no byte-order mark by default
    return encoder.encode(text);
}

struct Extracted
{
    TextReport report;
    QByteArray output;
};

Extracted extract(const QByteArray& input, const TextLimits& limits = {})
{
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const auto report = extractPlainText(in, out, limits);
    EXPECT_TRUE(report.has_value());
    return {report.value_or(TextReport{}), out.data()};
}

TEST(TextExtractorTest, ConvertsEachEncodingToCp949)
{
    const QByteArray cp949 = ansi::fromUnicode(kKorean);
    ASSERT_TRUE(cp949.startsWith("\xC0\xCC\xB8\xA7"));  // 이름
    ASSERT_TRUE(cp949.contains("\x8C\x63"));            // 똠, outside EUC-KR

    struct Case
    {
        const char* name;
        QByteArray input;
        TextEncoding encoding;
    };

    const Case cases[] = {
        {"UTF-8", kKorean.toUtf8(), TextEncoding::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + kKorean.toUtf8(), TextEncoding::Utf8},
        {"UTF-16LE with mark", "\xFF\xFE" + utf16(kKorean, QStringConverter::Utf16LE), TextEncoding::Utf16LE},
        {"UTF-16BE with mark", "\xFE\xFF" + utf16(kKorean, QStringConverter::Utf16BE), TextEncoding::Utf16BE},
        {"UTF-16LE without mark", utf16(kKorean, QStringConverter::Utf16LE), TextEncoding::Utf16LE},
        {"UTF-16BE without mark", utf16(kKorean, QStringConverter::Utf16BE), TextEncoding::Utf16BE},
        {"CP949", cp949, TextEncoding::Cp949},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted got = extract(c.input);
        EXPECT_EQ(got.report.outcome, TextOutcome::Written);
        EXPECT_EQ(got.report.encoding, c.encoding);
        EXPECT_EQ(got.output, cp949);
        EXPECT_EQ(got.report.bytesWritten, cp949.size());
    }
}

TEST(TextExtractorTest, ReplacesWhatCannotBeConvertedAndGoesOn)
{
    struct Case
    {
        const char* name;
        QByteArray input;
        QByteArray output;
    };

    const Case cases[] = {
        {"ASCII", "plain, text\n", "plain, text\n"},
        {"empty", "", ""},
        {"invalid UTF-8 after a mark",
         "\xEF\xBB\xBF"
         "a\xFF"
         "b",
         "a?b"},
        {"character outside CP949", QStringLiteral("a😀b").toUtf8(), "a?b"},
        {"invalid CP949 byte", "\xB0\xA1\xFF\xB0\xA1", "\xB0\xA1?\xB0\xA1"},
        {"CP949 lead byte at the end", "\xB0\xA1\xB0", "\xB0\xA1?"},
        {"lone UTF-16 surrogate",
         QByteArray("\xFF\xFE"
                    "a\0\x00\xD8"
                    "b\0",
                    8),
         "a?b"},
        {"odd byte at the end of UTF-16",
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         "a"},
        {"a stray NUL in text", QByteArray("ab\0cd\n", 6) + QByteArray(300, 'x'), "abcd\n" + QByteArray(300, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted got = extract(c.input);
        EXPECT_EQ(got.report.outcome, TextOutcome::Written);
        EXPECT_EQ(got.output, c.output);
    }
}

TEST(TextExtractorTest, BinaryContentIsNotText)
{
    QByteArray random(4096, '\0');
    quint32 seed = 12345;
    for (auto& byte : random) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    QByteArray shorts;  // little 16-bit numbers: NULs on odd offsets, yet not UTF-16 text
    for (int i = 0; i < 512; ++i) {
        shorts.append(static_cast<char>(i % 31)).append('\0');
    }
    const QByteArray inputs[] = {
        QByteArray("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0",
                   24),
        random,
        shorts,
    };
    for (const QByteArray& input : inputs) {
        const Extracted got = extract(input);
        EXPECT_EQ(got.report.outcome, TextOutcome::NotText);
        EXPECT_TRUE(got.output.isEmpty());
    }
}

TEST(TextExtractorTest, LateNonAsciiDecidesBetweenUtf8AndCp949)
{
    const QByteArray asciiHead(300, 'x');
    TextLimits small;
    small.chunkBytes = 64;
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "CP949");
        const QByteArray tail = utf8 ? kKorean.toUtf8() : ansi::fromUnicode(kKorean);
        const Extracted got = extract(asciiHead + tail, small);
        EXPECT_EQ(got.report.encoding, utf8 ? TextEncoding::Utf8 : TextEncoding::Cp949);
        EXPECT_EQ(got.output, asciiHead + ansi::fromUnicode(kKorean));
    }
}

// A long input made on the fly from a repeated unit, never held whole.
class RepeatingDevice final : public QIODevice
{
public:
    RepeatingDevice(QByteArray head, QByteArray unit, qint64 total)
        : m_head(std::move(head))
        , m_unit(std::move(unit))
        , m_total(total)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 n = 0;
        while (n < maxSize && m_pos < m_total) {
            const qint64 unitPos = m_pos - m_head.size();
            data[n++] = unitPos < 0 ? m_head[m_pos] : m_unit[unitPos % m_unit.size()];
            ++m_pos;
        }
        return n;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_head;
    QByteArray m_unit;
    qint64 m_total;
    qint64 m_pos = 0;
};

TEST(TextExtractorTest, StreamsAcrossChunksAndStopsAtTheCap)
{
    // Why 7 units of odd length: characters then straddle chunk boundaries in every phase.
    const QString unit = QStringLiteral("가나다 12, 똠");
    const QByteArray cpUnit = ansi::fromUnicode(unit);

    struct Case
    {
        const char* name;
        QByteArray head;
        QByteArray unit;
        QByteArray cp949;
    };

    // Pairs whose second byte is a letter, and letters that stand alone.
    const QByteArray unbroken = ansi::fromUnicode(QStringLiteral("가나다똠abcZ똠"));
    const Case cases[] = {
        {"UTF-8", {}, unit.toUtf8(), cpUnit},
        {"UTF-16LE", "\xFF\xFE", utf16(unit, QStringConverter::Utf16LE), cpUnit},
        {"CP949", {}, cpUnit, cpUnit},
        {"CP949 without blanks", {}, unbroken, unbroken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextLimits limits;
        limits.chunkBytes = 4099;
        const qint64 units = 3001;
        RepeatingDevice in(c.head, c.unit, c.head.size() + units * c.unit.size());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const auto report = extractPlainText(in, out, limits);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(report->outcome, TextOutcome::Written);
        EXPECT_EQ(out.data(), c.cp949.repeated(units));
    }

    // 400 MB of input with a 1 MiB cap: reading stops soon after the cap.
    TextLimits capped;
    capped.maxOutputBytes = 1 << 20;
    const qint64 total = 400LL * 1000 * 1000;
    RepeatingDevice in({}, unit.toUtf8(), total);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const auto report = extractPlainText(in, out, capped);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->outcome, TextOutcome::LimitReached);
    EXPECT_LE(report->bytesWritten, capped.maxOutputBytes);
    EXPECT_GT(report->bytesWritten, capped.maxOutputBytes - 2);
    EXPECT_EQ(report->bytesWritten, out.data().size());
    EXPECT_LT(report->bytesRead, 4 * capped.maxOutputBytes);
    // The cut never splits a double-byte character.
    EXPECT_FALSE(ansi::toUnicode(out.data()).contains(QChar::ReplacementCharacter));
}

// What Qt's own decoder and the code page make of `input` after a byte-order mark of
// `markBytes`, decoded in one piece: the reference for the converter, which reads in chunks.
// (Qt's decoder fed in pieces drops the byte after a sequence left unfinished at a piece's end.)
QByteArray viaQt(const QByteArray& input, TextEncoding encoding, qsizetype markBytes)
{
    QStringDecoder decoder(encoding == TextEncoding::Utf8      ? QStringConverter::Utf8
                           : encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                               : QStringConverter::Utf16BE);
    QString text = decoder.decode(QByteArrayView(input).sliced(markBytes));
    return ansi::fromUnicode(text.remove(QChar(u'\0')));
}

TEST(TextExtractorTest, DecodesLikeQtOnRandomBytes)
{
    // Byte soups that stay text (few controls) but hold every kind of broken sequence: truncated
    // and overlong UTF-8, surrogates, stray continuation bytes, lone and paired UTF-16
    // surrogates, NULs and byte-order marks in the middle; ASCII runs short and long.
    const QByteArray pieces[] = {
        QStringLiteral("가나 똠 123-45 😀 ").toUtf8(),
        "\xEF\xBB\xBF",
        "\xE0\x80\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xC0\xAF",
        "\xE2\x82",
        "\x80",
        "\xF0\x9F\x98",
        "\xFF",
        "abc ",
        "a run of ASCII longer than one block: 0123456789 ",
        QByteArray("\0", 1),
        "\xFE\xFF",
        "\xFF\xFE",
        QByteArray("\x00\xD8", 2),
        QByteArray("\x00\xDC", 2),
        QByteArray("a\0", 2),
    };
    quint32 seed = 2024;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        for (int round = 0; round < 60; ++round) {
            QByteArray body;
            while (body.size() < 700) {
                body += pieces[next(std::size(pieces))];
            }
            // A mark forces the encoding; the soup would not always pass as text without one.
            QByteArray mark = encoding == TextEncoding::Utf8      ? QByteArray("\xEF\xBB\xBF")
                              : encoding == TextEncoding::Utf16LE ? QByteArray("\xFF\xFE")
                                                                  : QByteArray("\xFE\xFF");
            TextLimits limits;
            limits.chunkBytes = 64 + static_cast<qsizetype>(next(64));
            SCOPED_TRACE(testing::Message() << static_cast<int>(encoding) << " round " << round);
            const Extracted got = extract(mark + body, limits);
            const QByteArray expected = viaQt(mark + body, encoding, mark.size());
            qsizetype at = 0;
            while (at < got.output.size() && at < expected.size() && got.output[at] == expected[at]) {
                ++at;
            }
            EXPECT_EQ(got.output, expected)
                << "first difference at " << at << ": " << got.output.mid(at - 8, 16).toHex(' ').toStdString() << " / "
                << expected.mid(at - 8, 16).toHex(' ').toStdString() << " in "
                << QByteArray(mark + body).toHex().toStdString();
        }
    }
}

TEST(TextExtractorTest, Cp949ReadInChunksReadsAsInOnePiece)
{
    // Hangul pairs, long and short ASCII runs, and broken pairs (a lead before a byte that cannot
    // trail, a lead before another lead, a lone lead) falling on every chunk boundary.
    const QByteArray pieces[] = {
        ansi::fromUnicode(u"가나 똠방각하 "_s),
        "a run of ASCII longer than one block: 0123456789 ",
        "x",
        "\x81\x20",
        "\xC8\xC8",
        "\xFE",
        "\xB0\xA1",
    };
    quint32 seed = 2026;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 60; ++round) {
        QByteArray body = ansi::fromUnicode(kKorean);  // decides for CP949
        while (body.size() < 700) {
            body += pieces[next(std::size(pieces))];
        }
        TextLimits limits;
        limits.chunkBytes = 64 + static_cast<qsizetype>(next(64));
        SCOPED_TRACE(testing::Message() << "round " << round << " chunk " << limits.chunkBytes);
        const Extracted got = extract(body, limits);
        EXPECT_EQ(got.report.encoding, TextEncoding::Cp949);
        const QByteArray expected = ansi::fromUnicode(ansi::toUnicode(body));
        qsizetype at = 0;
        while (at < got.output.size() && at < expected.size() && got.output[at] == expected[at]) {
            ++at;
        }
        EXPECT_EQ(got.output, expected) << "first difference at " << at << ": "
                                        << got.output.mid(at - 8, 16).toHex(' ').toStdString() << " / "
                                        << expected.mid(at - 8, 16).toHex(' ').toStdString();
    }
}

}  // namespace
}  // namespace vlt::extract
