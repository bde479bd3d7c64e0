/*
 * Checks how a file's format is decided from its first bytes and, failing that, from its name.
 * Hand-made heads go through probeContent, which looks at content alone, then through probeFormat,
 * which adds the extension as a fallback. classify turns a code and a name into a file kind, and a
 * final test passes broken documents to the text extractor. The tables fix the precedence:
 * recognised content wins over the extension.
 */
#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>
#include <vlt/extract/DocumentText.h>
#include <vlt/extract/FormatCodes.h>
#include <vlt/extract/FormatProbe.h>

namespace vlt::extract {
namespace {

// The explicit size keeps embedded NULs. A QByteArray made from a bare literal ends at the first
// NUL, so heads that contain one are built here.
QByteArray bytes(const char* data, qsizetype size)
{
    return QByteArray(data, size);
}

QByteArray bmpHeader()
{
    // Beyond the letters BM this carries a plausible file size, a pixel offset of 0x36 (54) and an
    // info header size of 0x28 (40). The table's "BMW,320i,2019" row shows that the two letters
    // alone must not count as a match.
    QByteArray head = bytes("BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 18);
    return head + QByteArray(40, '\0');
}

QByteArray tarHeader()
{
    QByteArray head(512, '\0');
    head.replace(0, 5, "a.txt");
    // The tar mark sits at offset 257, so a head shorter than 263 bytes could not show it. Both
    // replacements put in as many bytes as they take out, which keeps the block at 512.
    head.replace(257, 6, QByteArray("ustar\0", 6));
    return head;
}

TEST(FormatProbeTest, MagicTableRecognisesEachFormat)
{
    struct Case
    {
        const char* name;
        QByteArray head;
        // 0 means that the content was not recognised.
        int code;
    };

    // The codes are numbers that other programs read, so they are spelled out here.
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBFtext", 50000},
        {"UTF-16LE mark", bytes("\xFF\xFEt\0", 4), 50000},
        {"UTF-16BE mark", bytes("\xFE\xFF\0t", 4), 50000},
        {"ZIP", bytes("PK\x03\x04\x14\x00", 6), 13100},
        {"empty ZIP", bytes("PK\x05\x06\0\0", 6), 13100},
        {"OLE", bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0", 9), 60000},
        {"PDF", "%PDF-1.7\n", 35200},
        {"PNG", "\x89PNG\r\n\x1A\n", 26601},
        {"JPEG", "\xFF\xD8\xFF\xE0", 23202},
        {"GIF", "GIF89a", 23100},
        {"BMP", bmpHeader(), 22900},
        {"TIFF LE", bytes("II*\0\x08\0\0\0", 8), 24600},
        {"TIFF BE", bytes("MM\0*\0\0\0\x08", 8), 24600},
        {"RAR 4", bytes("Rar!\x1A\x07\x00", 7), 13000},
        {"RAR 5", bytes("Rar!\x1A\x07\x01\x00", 8), 13000},
        {"7z", "7z\xBC\xAF\x27\x1C", 150101},
        {"GZIP", bytes("\x1F\x8B\x08\0", 4), 18000},
        {"BZIP2", "BZh91AY&SY", 19320},
        {"CAB", bytes("MSCF\0\0\0\0", 8), 31700},
        {"LZH", bytes("\x22\x00-lh5-", 7), 12800},
        {"TAR", tarHeader(), 17901},
        {"text starting like a BMP", "BMW,320i,2019\n", 0},
        {"text starting like BZIP2", "BZh is a prefix\n", 0},
        {"ELF",
         "\x7F"
         "ELF\x02\x01",
         0},
        {"short head", "P", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probeContent(c.head), c.code);
    }
}

TEST(FormatProbeTest, EveryMagicCodeIsInTheCodeTable)
{
    // Ties the two tables together: a new magic entry whose code has no known kind fails here.
    for (const MagicEntry& entry : magicTable()) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_NE(kindOfCode(entry.formatCode), FileKind::Other);
    }
}

TEST(FormatProbeTest, UnknownContentFallsBackToTheExtension)
{
    struct Case
    {
        const char* fileName;
        QByteArray head;
        int code;
    };

    const QByteArray text = "이름,번호\n";
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF would be read as part of it.
    const QByteArray binary = bytes("\x7F"
                                    "ELF\0\0\0\0\x01\x02\x03\0\0\0",
                                    14);
    // The text extensions count only if the head also looks like text, so list.txt with binary
    // content stays unknown. Document and image extensions are accepted whatever the head holds,
    // each group sharing one code. Case does not matter, and a dot in a folder name, as in
    // /a.txt/noext, is not an extension.
    const Case cases[] = {
        {"/a/list.txt", text, code::kText},
        {"/a/LIST.CSV", text, code::kText},
        {"/a/list.txt", binary, code::kUnknown},
        {"/a/report.hwp", binary, code::kOleDocument},
        {"/a/report.Docx", text, code::kOleDocument},
        {"/a/scan.jpeg", binary, code::kTiff},
        {"/a/scan.TIF", text, code::kTiff},
        {"/a/data.xyz", text, code::kUnknown},
        {"/a/no-extension", text, code::kUnknown},
        {"/a.txt/noext", text, code::kUnknown},
        {"/a/fake.txt", "%PDF-1.4", code::kPdf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(probeFormat(c.head, QString::fromUtf8(c.fileName)), c.code);
    }
}

TEST(FormatProbeTest, ClassifiesByCodeThenByExtension)
{
    struct Case
    {
        int code;
        const char* fileName;
        FileKind kind;
        int resultCode;
    };

    // A known code settles the kind, so a ZIP named x.docx is an archive. An unlisted code such as
    // 77 is kept, but the kind then comes from the extension. With code 0 the extension may also
    // supply the code, as for report.hwp, while data.CSV becomes a document and stays at 0.
    const Case cases[] = {
        {code::kZip, "x.docx", FileKind::Archive, code::kZip},
        {code::kSevenZip, "x.bin", FileKind::Archive, code::kSevenZip},
        {code::kPng, "x.txt", FileKind::Image, code::kPng},
        {code::kPdf, "x", FileKind::Document, code::kPdf},
        {77, "list.txt", FileKind::Document, 77},
        {0, "data.CSV", FileKind::Document, 0},
        {0, "report.hwp", FileKind::Document, code::kOleDocument},
        {0, "photo.JPG", FileKind::Image, code::kTiff},
        {0, "data.xyz", FileKind::Other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const Classification got = classify(c.code, QString::fromUtf8(c.fileName));
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.code, c.resultCode);
    }
}

TEST(FormatProbeTest, FormatsWithoutExtractorAreUnsupportedNotEmpty)
{
    for (const QByteArray& head : {QByteArray("%PDF-1.7\n1 0 obj"),
                                   bytes("PK\x03\x04\x14\x00\x00\x00", 8),
                                   bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)}) {
        QBuffer in;
        // setData has no effect on an open QBuffer, so it has to come before open.
        in.setData(head);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const auto outcome = extractDocumentText(in, out);
        // A broken document is reported as an outcome, not as an error.
        ASSERT_TRUE(outcome.has_value());
        // Each of these now has a reader, which finds only a broken head: never clean text.
        EXPECT_NE(*outcome, DocumentOutcome::Written);
        EXPECT_TRUE(out.data().isEmpty());
    }
}

}  // namespace
}  // namespace vlt::extract
