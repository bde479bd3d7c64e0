// HWP 5 documents built here with libgsf's writer: plain and compressed sections, controls
// inside paragraph text, the section order, password and distribution documents, damage and the
// inflate cap.

#include <array>

#include <QtEndian>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "OleBuilder.h"

namespace vlt::extract::ole::test {
namespace {

using namespace Qt::StringLiterals;

// Record tags are written as an offset from 0x10. For example 0x10 + 50 is 0x42 and 0x10 + 51 is
// 0x43.
constexpr quint32 kParaHeader = 0x10 + 50;
constexpr quint32 kParaText = 0x10 + 51;
constexpr quint32 kCtrlHeader = 0x10 + 55;
constexpr quint32 kListHeader = 0x10 + 56;
constexpr quint32 kShapeComponent = 0x10 + 60;
constexpr quint32 kTextArt = 0x10 + 74;
constexpr quint32 kDistributeData = 0x10 + 12;
// These three are bits of the flags in FileHeader, not record tags, and are combined with |.
constexpr quint32 kCompressed = 1;
constexpr quint32 kPassword = 2;
constexpr quint32 kDistribution = 4;

const QString kSentence = u"주민등록번호는 900101-1234568 입니다"_s;

// A paragraph as writers store it: its header, then its text.
QByteArray paragraph(const QString& text)
{
    return hwpRecord(kParaHeader, QByteArray(22, '\0')) + hwpRecord(kParaText, paraText(text));
}

// A control inside paragraph text: the code, six units of parameters and the code again.
QString control(char16_t code)
{
    // Eight units in all. The filler is a printable x, so a reader that skips too few units would
    // show it in the extracted text.
    return QString(QChar(code)) + QString(6, QChar(u'x')) + QChar(code);
}

// A paragraph one level down, as the paragraphs of a control's list are stored.
QByteArray nestedParagraph(const QString& text, quint32 level)
{
    return hwpRecord(kParaHeader, QByteArray(22, '\0'), level) + hwpRecord(kParaText, paraText(text), level);
}

// A control id as the stream stores it: four characters, last one first.
QByteArray controlId(const char (&id)[5])
{
    // The parameter type takes exactly four characters and the closing zero, so shorter ids are
    // padded with spaces, as in "fn  ". The id "tcmt" is stored as "tmct".
    const char reversed[] = {id[3], id[2], id[1], id[0]};
    return QByteArray(reversed, 4);
}

// A string as controls store it: a 16-bit count, then UTF-16LE units.
QByteArray hwpString(const QString& text)
{
    QByteArray bytes(2, '\0');
    // The count is in UTF-16 units, not bytes: "12" becomes 02 00 31 00 32 00. It has 16 bits, so
    // the text must stay below 65536 units.
    qToLittleEndian<quint16>(static_cast<quint16>(text.size()), bytes.data());
    for (const QChar c : text) {
        QByteArray unit(2, '\0');
        qToLittleEndian<quint16>(c.unicode(), unit.data());
        bytes += unit;
    }
    return bytes;
}

// A control whose text is a list of paragraphs: its header, its list header, then the paragraphs
// one level further down.
QByteArray listControl(const char (&id)[5], const QString& text)
{
    // The control header is at level 1, and the list header and its paragraph are both at level 2.
    return hwpRecord(kCtrlHeader, controlId(id) + QByteArray(16, '\0'), 1)
           + hwpRecord(kListHeader, QByteArray(8, '\0'), 2) + nestedParagraph(text, 2);
}

QByteArray hwpFile(quint32 flags, const std::vector<Stream>& sections)
{
    std::vector<Stream> streams{{QStringLiteral("FileHeader"), hwpFileHeader(flags)},
                                {QStringLiteral("DocInfo"), QByteArray(32, '\0')}};
    for (const auto& [name, bytes] : sections) {
        // Only the sections are deflated, and only for kCompressed. The other flags change nothing
        // but the header, so setting kPassword here does not encrypt anything.
        streams.emplace_back(name, (flags & kCompressed) != 0 ? rawDeflate(bytes) : bytes);
    }
    return buildOle(streams);
}

// The MS C runtime rand(), written out again here so the test does not lean on the reader's.
struct CRand
{
    quint32 state;

    quint32 next()
    {
        // The unsigned product wraps modulo 2^32, which the generator relies on. From state 1 the
        // new state is 2745024, and its upper half gives 41.
        state = state * 214013U + 2531011U;
        return (state >> 16) & 0x7FFF;
    }
};

// A ViewText stream: the distribution record hiding `key`, then `section` in AES-128-ECB.
QByteArray viewText(const QByteArray& section, const QByteArray& key, quint32 seed)
{
    QByteArray plain(256, '\0');
    qToLittleEndian(seed, plain.data());
    // The filler changes from byte to byte, so a key read from a wrong offset comes out wrong.
    for (int i = 4; i < 256; ++i) {
        plain[i] = static_cast<char>(i * 7);
    }
    // The low four bits of the seed move the key: a seed ending in 8 puts it at bytes 12 to 27,
    // one ending in 0 at bytes 4 to 19. The largest offset is 19, so it fits well within the 256
    // bytes.
    plain.replace(4 + (seed & 0x0F), 16, key);
    QByteArray stored = plain;
    CRand rand{seed};
    quint8 mask = 0;
    int run = 0;
    for (int i = 0; i < 256; ++i) {
        // A run takes two numbers from the generator, first the mask and then a length of 1 to 16.
        // Swapping the two draws would give a different mask stream.
        if (run == 0) {
            mask = static_cast<quint8>(rand.next() & 0xFF);
            run = static_cast<int>(rand.next() & 0x0F) + 1;
        }
        // The first four bytes hold the seed and stay readable, since the reader needs it to
        // rebuild the masks. They still use up positions of the first run, which is why the loop
        // starts at 0.
        if (i >= 4) {
            stored[i] = static_cast<char>(stored[i] ^ mask);
        }
        --run;
    }
    // Fills up to whole 16-byte blocks with zeros: 20 bytes get 12 more, and 32 get none because
    // of the outer remainder.
    QByteArray padded = section + QByteArray((16 - section.size() % 16) % 16, '\0');
    QByteArray cipher(padded.size() + 16, '\0');
    int written = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(
        ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    // The input is already a whole number of blocks. With padding off, EVP_EncryptUpdate writes
    // all of the ciphertext and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx,
                      reinterpret_cast<unsigned char*>(cipher.data()),
                      &written,
                      reinterpret_cast<const unsigned char*>(padded.constData()),
                      static_cast<int>(padded.size()));
    EVP_CIPHER_CTX_free(ctx);
    // Cuts off the spare block that was reserved for the output buffer.
    cipher.truncate(written);
    return hwpRecord(kDistributeData, stored) + cipher;
}

TEST(HwpDocument, SectionTextComesOutExact)
{
    // The id is written out in its stored order here, last character first, so it does not go
    // through controlId.
    const QByteArray table =
        hwpRecord(kCtrlHeader, QByteArray(" lbt", 4)) + hwpRecord(kListHeader, QByteArray(8, '\0'));

    // In the second case code 9 becomes a tab, 10 a line break and 30 a space, while controls 11
    // and 2 vanish with their parameters. The sections are listed out of order, and sorting by
    // name would put Section10 before Section2. The long paragraph has 3000 units, or 6000 bytes,
    // which is more than the 12-bit size field of a record header can hold.
    const struct
    {
        const char* name;
        std::vector<Stream> sections;
        QString text;
    } cases[] = {
        {"one paragraph", {{QStringLiteral("BodyText/Section0"), paragraph(kSentence)}}, kSentence + u"\r\n"},
        {"tab, line break and controls",
         {{QStringLiteral("BodyText/Section0"),
           paragraph(u"가" + control(9) + u"나" + QChar(10) + u"다" + control(11) + u"라" + control(2) + QChar(24)
                     + u"마" + QChar(30) + u"바")}},
         QStringLiteral("가\t나\r\n다라마 바\r\n")},
        {"table cells are nested paragraphs",
         {{QStringLiteral("BodyText/Section0"),
           paragraph(u"표" + control(11)) + table + paragraph(QStringLiteral("칸 하나"))
               + paragraph(QStringLiteral("칸 둘"))}},
         QStringLiteral("표\r\n칸 하나\r\n칸 둘\r\n")},
        {"sections in numeric order",
         {{QStringLiteral("BodyText/Section10"), paragraph(QStringLiteral("열"))},
          {QStringLiteral("BodyText/Section2"), paragraph(QStringLiteral("둘"))},
          {QStringLiteral("BodyText/Section0"), paragraph(QStringLiteral("영"))}},
         QStringLiteral("영\r\n둘\r\n열\r\n")},
        {"long paragraph with the extended size",
         {{QStringLiteral("BodyText/Section0"), paragraph(QString(3000, QChar(u'똠')))}},
         QString(3000, QChar(u'똠')) + u"\r\n"},
    };

    for (const auto& c : cases) {
        // The same text is expected whether the sections are stored plain or deflated.
        for (const quint32 flags : {0U, kCompressed}) {
            const Extracted got = extract(hwpFile(flags, c.sections));
            EXPECT_EQ(got.outcome, DocumentOutcome::Written) << c.name << " flags " << flags;
            EXPECT_EQ(got.text, c.text) << c.name << " flags " << flags;
        }
    }
}

TEST(HwpDocument, TextInsideControlsComesOut)
{
    const QString number = QStringLiteral("880512-1123459");
    // Two counted strings follow the id, the base text and then the ruby. The expected text has
    // each on its own line.
    const QByteArray ruby =
        hwpRecord(kCtrlHeader,
                  controlId("tdut") + hwpString(number) + hwpString(QStringLiteral("주민번호")) + QByteArray(20, '\0'),
                  1);
    // The text sits behind 32 bytes of the text art record. The two strings after it must not show
    // up in the output, so a reader may take only the first.
    const QByteArray textArt =
        hwpRecord(kCtrlHeader, controlId("gso ") + QByteArray(40, '\0'), 1)
        + hwpRecord(kShapeComponent, controlId("$tat") + controlId("$tat") + QByteArray(200, '\0'), 2)
        + hwpRecord(kTextArt,
                    QByteArray(32, '\0') + hwpString(QStringLiteral("글맵시 930221-2543217"))
                        + hwpString(QStringLiteral("굴림")) + hwpString(QStringLiteral("보통")) + QByteArray(44, '\0'),
                    2);

    // Text held by a control is expected after the paragraph that contains the control code, not
    // at the code's place. In the overlong ruby the count says 255 but two bytes follow, and the
    // next paragraph must still come out. Its literal is split so that "ab" is not read as part of
    // the hex escape. The last case has a well-formed string under another id, an id cut to two
    // bytes and a text art record shorter than its 32-byte lead.
    const struct
    {
        const char* name;
        QByteArray section;
        QString text;
    } cases[] = {
        {"hidden comment",
         paragraph(u"본문" + control(15)) + listControl("tcmt", u"숨은 설명 " + number),
         u"본문\r\n숨은 설명 " + number + u"\r\n"},
        {"footnote and endnote",
         paragraph(u"각주" + control(17) + u"미주" + control(17)) + listControl("fn  ", u"각주 " + number)
             + listControl("en  ", QStringLiteral("미주 글")),
         u"각주미주\r\n각주 " + number + u"\r\n미주 글\r\n"},
        {"header and footer",
         paragraph(control(16) + control(16) + u"쪽") + listControl("head", QStringLiteral("머리말 글"))
             + listControl("foot", u"꼬리말 " + number),
         u"쪽\r\n머리말 글\r\n꼬리말 " + number + u"\r\n"},
        {"ruby text: the base and the ruby on lines after the paragraph",
         paragraph(u"번호" + control(23) + u"끝") + ruby + paragraph(QStringLiteral("다음")),
         u"번호끝\r\n" + number + u"\r\n주민번호\r\n다음\r\n"},
        {"overlapping characters",
         paragraph(control(23))
             + hwpRecord(kCtrlHeader, controlId("tcps") + hwpString(QStringLiteral("12")) + QByteArray(4, '\0'), 1),
         QStringLiteral("\r\n12\r\n")},  // the empty paragraph still ends its line
        {"text art", paragraph(u"그림" + control(11)) + textArt, QStringLiteral("그림\r\n글맵시 930221-2543217\r\n")},
        {"ruby whose string runs past its record",
         paragraph(control(23))
             + hwpRecord(kCtrlHeader,
                         controlId("tdut")
                             + QByteArray("\xFF\x00"
                                          "ab",
                                          4),
                         1)
             + paragraph(QStringLiteral("뒤")),
         QStringLiteral("\r\n뒤\r\n")},
        {"other control headers and a text art too short are silent",
         paragraph(QStringLiteral("앞"))
             + hwpRecord(kCtrlHeader, controlId("secd") + hwpString(QStringLiteral("아님")), 1)
             + hwpRecord(kCtrlHeader, QByteArray("tu", 2), 1) + hwpRecord(kTextArt, QByteArray(20, '\1'), 2),
         QStringLiteral("앞\r\n")},
    };

    for (const auto& c : cases) {
        for (const quint32 flags : {0U, kCompressed}) {
            const Extracted got = extract(hwpFile(flags, {{QStringLiteral("BodyText/Section0"), c.section}}));
            EXPECT_EQ(got.outcome, DocumentOutcome::Written) << c.name << " flags " << flags;
            EXPECT_EQ(got.text, c.text) << c.name << " flags " << flags;
        }
    }
}

TEST(HwpDocument, DistributionDocumentIsDecrypted)
{
    // Exactly 16 bytes, the key size of AES-128 and the length viewText replaces in the record.
    const QByteArray key("0123456789ABCDEF", 16);
    // The low four bits of the seeds are 8, 15 and 0, which covers both ends of the key's range
    // and a place between.
    for (const quint32 seed : {0x12345678U, 0x0000000FU, 0xFEDCBA90U}) {
        for (const quint32 compression : {0U, kCompressed}) {
            QByteArray section = paragraph(kSentence);
            if (compression != 0) {
                // Compression comes before encryption, so the reader has to decrypt first and
                // inflate afterwards.
                section = rawDeflate(section);
            }
            // BodyText is present too but holds only zeros. The sentence can come only from the
            // ViewText stream.
            const QByteArray file =
                buildOle({{QStringLiteral("FileHeader"), hwpFileHeader(kDistribution | compression)},
                          {QStringLiteral("DocInfo"), QByteArray(32, '\0')},
                          {QStringLiteral("BodyText/Section0"), QByteArray(8, '\0')},
                          {QStringLiteral("ViewText/Section0"), viewText(section, key, seed)}});
            const Extracted got = extract(file);
            EXPECT_EQ(got.outcome, DocumentOutcome::Written) << seed;
            EXPECT_EQ(got.text, kSentence + u"\r\n") << seed << " " << compression;
        }
    }
}

TEST(HwpDocument, PasswordDocumentIsLocked)
{
    // The section is compressed but not encrypted, so its text could be read. The flag alone has
    // to lock the document and keep the output empty.
    const Extracted got =
        extract(hwpFile(kPassword | kCompressed, {{QStringLiteral("BodyText/Section0"), paragraph(kSentence)}}));
    EXPECT_EQ(got.outcome, DocumentOutcome::Locked);
    EXPECT_TRUE(got.text.isEmpty());
}

TEST(HwpDocument, DamageKeepsTheTextBeforeItAsIncomplete)
{
    const QByteArray good = paragraph(QStringLiteral("앞 문단"));
    // The record header still announces the full text, but only the first 12 bytes of the record
    // are left.
    const QByteArray overrun = hwpRecord(kParaText, paraText(QStringLiteral("잘린 문단"))).first(12);

    // The outcome depends on whether text came out before the damage: with the good paragraph in
    // front it is LimitReached, with nothing written it is Malformed. The half header is two bytes
    // of a four-byte one. Four bytes of deflate data yield no text, so that case counts as
    // Malformed as well.
    const struct
    {
        const char* name;
        quint32 flags;
        DocumentOutcome outcome;
        QByteArray section;
        QString text;
    } cases[] = {
        {"text record past the end", 0, DocumentOutcome::LimitReached, good + overrun, QStringLiteral("앞 문단\r\n")},
        {"only a record past the end", 0, DocumentOutcome::Malformed, overrun, QString()},
        {"other record past the end",
         0,
         DocumentOutcome::LimitReached,
         good + hwpRecord(kCtrlHeader, QByteArray(40, 'c')).first(20),
         QStringLiteral("앞 문단\r\n")},
        {"half a header",
         0,
         DocumentOutcome::LimitReached,
         good + QByteArray("\x43\x00", 2),
         QStringLiteral("앞 문단\r\n")},
        {"deflate cut short", kCompressed, DocumentOutcome::Malformed, rawDeflate(good).first(4), QString()},
    };

    for (const auto& c : cases) {
        const QByteArray file = buildOle(
            {{QStringLiteral("FileHeader"), hwpFileHeader(c.flags)}, {QStringLiteral("BodyText/Section0"), c.section}});
        const Extracted got = extract(file);
        // Damage in the document is reported through the outcome and must not count as a failure
        // of the extraction itself.
        EXPECT_FALSE(got.failed) << c.name;
        EXPECT_EQ(got.outcome, c.outcome) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
    }
    // A file header without any section stream is malformed, not an empty document.
    const Extracted noSections = extract(buildOle({{QStringLiteral("FileHeader"), hwpFileHeader(0)}}));
    EXPECT_EQ(noSections.outcome, DocumentOutcome::Malformed);
}

// A small compressed section that inflates past the 256 MiB budget: a record skipped over
// 300 MB of zeros, then a paragraph that must not be reached.
TEST(HwpDocument, InflateStopsAtItsBudget)
{
    constexpr quint32 kZeros = 300U * 1024 * 1024;
    const QByteArray head = paragraph(QStringLiteral("앞"));
    QByteArray skipped(8, '\0');
    // The size field in the top 12 bits is set to 0xFFF, which says that the real size follows in
    // the next four bytes. That is why this header takes eight bytes.
    qToLittleEndian<quint32>(kCtrlHeader | (0xFFFU << 20), skipped.data());
    qToLittleEndian<quint32>(kZeros, skipped.data() + 4);
    const QByteArray tail = paragraph(QStringLiteral("뒤"));

    z_stream zs{};
    // Negative window bits make a raw deflate stream without the zlib header. Level 1 keeps the
    // compression of 300 MiB quick.
    deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray compressed;
    std::array<char, 1 << 16> out{};
    const QByteArray zeros(1 << 20, '\0');
    // Feeds one piece of input and collects what zlib gives back. A full output buffer means that
    // more may be waiting, so the loop ends only when a call leaves room in it. The const_cast is
    // there because next_in takes a non-const pointer.
    auto pump = [&](const QByteArray& in, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = static_cast<uInt>(in.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, flush);
            compressed.append(out.data(), static_cast<qsizetype>(out.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    pump(head + skipped, Z_NO_FLUSH);
    // 300 rounds of one 1 MiB block, exactly the size announced in the record header. Otherwise
    // the tail would not start on a record boundary.
    for (quint32 i = 0; i < kZeros / zeros.size(); ++i) {
        pump(zeros, Z_NO_FLUSH);
    }
    // Z_FINISH also writes out what zlib still holds, so it belongs to the last piece only.
    pump(tail, Z_FINISH);
    deflateEnd(&zs);
    // Keeps the stored stream small, so that the limit is reached by the inflated size and not by
    // the size of the file.
    ASSERT_LT(compressed.size(), 2 * 1024 * 1024);

    // The section is already deflated. Going through hwpFile with kCompressed would deflate it a
    // second time.
    const QByteArray file = buildOle({{QStringLiteral("FileHeader"), hwpFileHeader(kCompressed)},
                                      {QStringLiteral("BodyText/Section0"), compressed}});
    const Extracted got = extract(file);
    EXPECT_EQ(got.outcome, DocumentOutcome::LimitReached);
    // The paragraph before the zeros is kept, and the one after them is missing, which shows that
    // reading stopped in between.
    EXPECT_EQ(got.text, QStringLiteral("앞\r\n"));
}

}  // namespace
}  // namespace vlt::extract::ole::test
