#include "vlt/core/AnsiCodec.h"

#include <cerrno>
#include <random>

#include <gtest/gtest.h>
#include <iconv.h>

#include "vlt/core/Cp949.h"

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

// The C library's converter, used the slow way: what the table codec must match byte for byte.
class Reference
{
public:
    Reference()
        : m_toUtf8(iconv_open("UTF-8", "CP949"))
        , m_toCp949(iconv_open("CP949", "UTF-8"))
    {}

    ~Reference()
    {
        iconv_close(m_toUtf8);
        iconv_close(m_toCp949);
    }

    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // Invalid or incomplete input: U+FFFD for one byte, then on.
    QString decode(const QByteArray& bytes)
    {
        QByteArray utf8;
        const char* in = bytes.constData();
        size_t left = static_cast<size_t>(bytes.size());
        while (!convert(m_toUtf8, in, left, utf8) && left > 0) {
            utf8.append("\xEF\xBF\xBD");
            ++in;
            --left;
        }
        return QString::fromUtf8(utf8);
    }

    // An unmappable character: '?' for the whole character, then on.
    QByteArray encode(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        QByteArray out;
        const char* in = utf8.constData();
        size_t left = static_cast<size_t>(utf8.size());
        while (!convert(m_toCp949, in, left, out) && left > 0) {
            const auto lead = static_cast<unsigned char>(*in);
            const size_t skip = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
            out.append('?');
            in += std::min(skip, left);
            left -= std::min(skip, left);
        }
        return out;
    }

private:
    static bool convert(iconv_t handle, const char*& in, size_t& left, QByteArray& out)
    {
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        while (left > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            char* inPtr = const_cast<char*>(in);
            const size_t rc = iconv(handle, &inPtr, &left, &outPtr, &outLeft);
            in = inPtr;
            out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

    iconv_t m_toUtf8;
    iconv_t m_toCp949;
};

TEST(AnsiCodec, DecodesExactlyAsTheCLibraryConverter)
{
    Reference reference;
    // Every pair, alone and between ASCII (a failed lead must not swallow its neighbour).
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const QByteArray pair{static_cast<char>(lead), static_cast<char>(trail)};
            const QByteArray framed = "a" + pair + "b";
            ASSERT_EQ(vlt::ansi::toUnicode(framed), reference.decode(framed)) << lead << ' ' << trail;
            ASSERT_EQ(vlt::ansi::toUtf8(framed), reference.decode(framed).toUtf8()) << lead << ' ' << trail;
        }
    }
    // Random byte soup, heavy in high bytes, and ASCII runs long enough to be copied in blocks
    // with pairs and broken leads between them.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        QByteArray soup;
        const bool runs = round % 2 == 1;
        const int length = byte(random) % (runs ? 120 : 40);
        for (int i = 0; i < length; ++i) {
            const bool high = runs ? byte(random) % 12 == 0 : i % 3 != 0;
            soup.append(static_cast<char>(high ? byte(random) | 0x80 : byte(random) & 0x7F));
        }
        ASSERT_EQ(vlt::ansi::toUnicode(soup), reference.decode(soup)) << soup.toHex().toStdString();
        ASSERT_EQ(vlt::ansi::toUtf8(soup), reference.decode(soup).toUtf8()) << soup.toHex().toStdString();
    }
}

TEST(AnsiCodec, EncodesExactlyAsTheCLibraryConverter)
{
    Reference reference;
    for (char32_t cp = 1; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        const QString text = u'x' + QString(QChar(static_cast<char16_t>(cp))) + u'y';
        ASSERT_EQ(vlt::ansi::fromUnicode(text), reference.encode(text)) << static_cast<unsigned>(cp);
    }
}

TEST(AnsiCodec, EncodesMixedTextsExactlyAsTheCLibraryConverter)
{
    // ASCII runs long enough to be narrowed in blocks, broken by Hangul, characters outside the
    // code page, surrogate pairs (falling anywhere in a block) and NULs, which the helper's own
    // conversion drops and the codec keeps.
    Reference reference;
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> pick(0, 1 << 16);
    for (int round = 0; round < 400; ++round) {
        QString text;
        while (text.size() < 300) {
            switch (pick(random) % 6) {
            case 0:
            case 1:
                for (int n = pick(random) % 40; n > 0; --n) {
                    text += QChar(static_cast<char16_t>(pick(random) % 20 == 0 ? 0 : 0x20 + pick(random) % 0x5F));
                }
                break;
            case 2:
                text += QChar(static_cast<char16_t>(0xAC00 + pick(random) % 11172));
                break;
            case 3:
                text += QChar(static_cast<char16_t>(0x0E01 + pick(random) % 40));  // Thai: not in CP949
                break;
            case 4:
                text += QString::fromUcs4(U"\U0001F600\U00020000");
                break;
            default:
                text += QChar(static_cast<char16_t>(0x80 + pick(random) % 0x7F80));
                break;
            }
        }
        const QString kept = QString(text).remove(QChar(u'\0'));
        ASSERT_EQ(vlt::ansi::fromUnicode(text), reference.encode(text)) << round;

        QByteArray dropped(text.size() * 2, '\0');
        const char* end = vlt::cp949::writeFromUtf16(reinterpret_cast<const char16_t*>(text.utf16()),
                                                     static_cast<std::size_t>(text.size()),
                                                     dropped.data(),
                                                     true);
        dropped.truncate(end - dropped.constData());
        ASSERT_EQ(dropped, reference.encode(kept)) << round;
    }
}

}  // namespace
