// The OLE reader on real files: Word, Excel and PowerPoint documents written by LibreOffice and
// HWP samples, the format refinement, locked files and damaged ones.

#include "ole/OleDocuments.h"

#include <functional>

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include "OleBuilder.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/FormatProbe.h"

namespace vlt::extract::ole::test {
namespace {

using namespace Qt::StringLiterals;

// A generated resident number: its check digit is right, the person is not real.
const QString kPlanted = u"900101-1234568"_s;

// One sample file with the format code it must be given and the text it must and must not yield.
// The strings are matched anywhere in the output, so they can carry tabs and line ends to pin down
// the layout around them.
struct FixtureCase
{
    const char* file;
    int code;
    std::vector<QString> expected;  // each must appear in the text
    std::vector<QString> absent;    // none may appear
};

class FixtureText : public ::testing::TestWithParam<FixtureCase>
{};

// Checks detection and extraction on the same bytes. The outcome is asserted before the text, so a
// file that was not written reports that instead of a list of missing strings.
TEST_P(FixtureText, ComesOutWithKoreanIntact)
{
    const FixtureCase& c = GetParam();
    const QByteArray bytes = fixture(QString::fromLatin1(c.file));
    // A missing fixture comes back empty after its failure is recorded, and stopping here avoids
    // further failures that would only follow from it.
    ASSERT_FALSE(bytes.isEmpty()) << c.file;

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    // The name "x" has no extension, so the code has to come from the content.
    EXPECT_EQ(probeFile(in, u"x"), c.code);
    // The probe must leave the device where it found it, so that a caller can read the file from
    // the start afterwards.
    EXPECT_EQ(in.pos(), 0);

    const Extracted got = extract(bytes);
    ASSERT_EQ(got.outcome, DocumentOutcome::Written) << c.file;
    for (const QString& text : c.expected) {
        EXPECT_TRUE(got.text.contains(text)) << c.file << ": " << text.toStdString() << "\n" << got.text.toStdString();
    }
    for (const QString& text : c.absent) {
        EXPECT_FALSE(got.text.contains(text)) << c.file << ": " << text.toStdString();
    }
}

// The expected strings hold more than plain text. "caf?." shows a letter that CP949 lacks turning
// into a question mark, and the absent HYPERLINK shows that a field's instruction is dropped while
// its visible result stays. The absent "E+" and "e+" mean that the 13-digit number is written out
// in full. Rows 0000 and 0599 are the first and last of the long sheet.
INSTANTIATE_TEST_SUITE_P(
    Samples,
    FixtureText,
    ::testing::Values(FixtureCase{"sample.doc",
                                  code::kDoc,
                                  {QStringLiteral("주민등록번호 900101-1234568 확인 문서\r\n"),
                                   QStringLiteral("성명\t똠방각하\t"),
                                   QStringLiteral("연결: 예시 누리집"),
                                   QStringLiteral("English line, caf?.")},
                                  {QStringLiteral("HYPERLINK")}},
                      FixtureCase{"sample.xls",
                                  code::kXls,
                                  {QStringLiteral("한글 셀\t9001011234568\t3.25\r\n"),
                                   QStringLiteral("둘째 줄\t-42\t합친 글자\r\n"),
                                   QStringLiteral("가나다라마바사아자차카타파하 0000 번째 행의 긴 한글 문자열\r\n"),
                                   QStringLiteral("가나다라마바사아자차카타파하 0599 번째 행의 긴 한글 문자열\r\n")},
                                  {QStringLiteral("E+"), QStringLiteral("e+")}},
                      FixtureCase{"notes.xls",
                                  code::kXls,
                                  {QStringLiteral("셀 글자 750830-1987652\r\n"),
                                   QStringLiteral("메모 번호 880512-1123459\r\n카드 9403123456789019\r\n"),
                                   QStringLiteral("글상자 번호 930221-2543217\r\n")},
                                  {}},
                      FixtureCase{"notes95.xls",
                                  code::kXls,
                                  {QStringLiteral("똠방각하 주민번호\t930221-2543217\r\n7508301987652\r\n"),
                                   QStringLiteral("메모 번호 880512-1123459\r\n")},
                                  {}},
                      FixtureCase{"sample.ppt",
                                  code::kPpt,
                                  {QStringLiteral("발표 제목 슬라이드"),
                                   QStringLiteral("담당 번호 900101-1234568"),
                                   QStringLiteral("Second paragraph"),
                                   QStringLiteral("발표자 메모")},
                                  {}},
                      FixtureCase{"hello_world.hwp", code::kHwp, {QStringLiteral("Hello World!\r\n")}, {}},
                      FixtureCase{"draw_text.hwp", code::kHwp, {QStringLiteral("글상자1\r\n글상자2\r\n")}, {}},
                      FixtureCase{
                          "group_with_draw_text.hwp", code::kHwp, {QStringLiteral("테스트1\r\n테스트2\r\n")}, {}}));

// Every string of the long sheet, in order: a string split between the shared-string table and
// its CONTINUE records must come out whole.
TEST(OleDocuments, SharedStringsAcrossContinueRecordsStayWhole)
{
    const Extracted got = extract(fixture(QStringLiteral("sample.xls")));
    ASSERT_EQ(got.outcome, DocumentOutcome::Written);
    qsizetype from = 0;
    for (int i = 0; i < 600; ++i) {
        // The row number is padded to four digits, so 7 becomes "0007" and one row's text can't
        // match inside another's.
        const QString line =
            QStringLiteral("가나다라마바사아자차카타파하 %1 번째 행의 긴 한글 문자열\r\n").arg(i, 4, 10, QChar(u'0'));
        // The search starts where the previous row ended, so a row that is out of order fails just
        // like a missing or broken one.
        const qsizetype at = got.text.indexOf(line, from);
        ASSERT_GE(at, 0) << i;
        from = at + line.size();
    }
}

// Each case is a compound file with one stream, and the name of that stream decides the code.
// FileHeader needs the HWP signature as well, as the case filled with 'x' shows, while 16 zero
// bytes are enough for the other recognized names. A WordDocument inside a folder does not count,
// because the name has to be at the root.
TEST(OleDocuments, RefinesByRootStreamNames)
{
    const struct
    {
        std::vector<Stream> streams;
        int code;
    } cases[] = {
        {{{QStringLiteral("FileHeader"), hwpFileHeader(1)}}, code::kHwp},
        {{{QStringLiteral("FileHeader"), QByteArray(256, 'x')}}, code::kOleDocument},
        {{{QStringLiteral("WordDocument"), QByteArray(16, '\0')}}, code::kDoc},
        {{{QStringLiteral("Workbook"), QByteArray(16, '\0')}}, code::kXls},
        {{{QStringLiteral("Book"), QByteArray(16, '\0')}}, code::kXls},
        {{{QStringLiteral("PowerPoint Document"), QByteArray(16, '\0')}}, code::kPpt},
        {{{QStringLiteral("EncryptedPackage"), QByteArray(16, '\0')}}, code::kOleDocument},
        {{{QStringLiteral("Other"), QByteArray(16, '\0')}}, code::kOleDocument},
        {{{QStringLiteral("Folder/WordDocument"), QByteArray(16, '\0')}}, code::kOleDocument},
    };

    for (const auto& c : cases) {
        QBuffer in;
        in.setData(buildOle(c.streams));
        in.open(QIODevice::ReadOnly);
        // A position other than 0 shows that the old position is restored, not merely reset to the
        // start.
        in.seek(100);
        EXPECT_EQ(refineCode(in, code::kOleDocument), c.code) << c.streams.front().first.toStdString();
        EXPECT_EQ(in.pos(), 100);
        // A code other than the general OLE one must come back unchanged, even though the content
        // could be refined.
        EXPECT_EQ(refineCode(in, code::kZip), code::kZip);
    }
    // The signature alone does not make a readable compound file, so the general code has to stay.
    QBuffer garbage;
    garbage.setData(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and nothing else", 24));
    garbage.open(QIODevice::ReadOnly);
    EXPECT_EQ(refineCode(garbage, code::kOleDocument), code::kOleDocument);
}

// `streams` of `bytes` with the one at `path` changed by `edit`.
QByteArray withStream(const QByteArray& bytes, const QString& path, const std::function<void(QByteArray&)>& edit)
{
    // The whole file is taken apart and built again, so the other streams keep their bytes but the
    // container layout may differ. A path that matches no stream gives a rebuilt file without the
    // edit, so a misspelled name shows up only when the test's expectation fails.
    std::vector<Stream> streams = readOle(bytes);
    for (auto& [name, data] : streams) {
        if (name == path) {
            edit(data);
        }
    }
    return buildOle(streams);
}

// Real documents are changed just enough to look locked, and their readable text is still inside.
// An empty result therefore shows that the reader held the text back, not that there was none to
// find.
TEST(OleDocuments, LockedFilesAreReportedWithoutText)
{
    const QByteArray doc = fixture(QStringLiteral("sample.doc"));
    const QByteArray xls = fixture(QStringLiteral("sample.xls"));
    const QByteArray ppt = fixture(QStringLiteral("sample.ppt"));
    // A complete record: type 0x002F, length 6, then six bytes of body, all little-endian.
    const QByteArray filePass("\x2F\x00\x06\x00\x00\x00\x11\x22\x33\x44", 10);

    // The two Word cases change byte 11, the high byte of the 16-bit flags at offset 10, so 0x01
    // there sets flag 0x0100 and 0x80 sets 0x8000. The PowerPoint cases cover three separate signs
    // of encryption: a value in the Current User stream, a record at the end of the document
    // stream, and an extra stream beside them.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"word encrypted flag",
         withStream(doc, QStringLiteral("WordDocument"), [](QByteArray& s) { s[11] = char(s[11] | 0x01); })},
        {"word obfuscated flag",
         withStream(doc, QStringLiteral("WordDocument"), [](QByteArray& s) { s[11] = char(s[11] | 0x80); })},
        {"excel FILEPASS",
         withStream(xls,
                    QStringLiteral("Workbook"),
                    [&](QByteArray& s) {
                        // The 16-bit length at offset 2 does not count the 4-byte record header,
                        // so a BOF with a 16-byte body ends at 20. The new record must go in
                        // exactly there, because any other offset would split a record and damage
                        // the stream instead of locking it.
                        const qsizetype bofEnd = 4 + qFromLittleEndian<quint16>(s.constData() + 2);
                        s.insert(bofEnd, filePass);
                    })},
        {"powerpoint encrypted current user",
         withStream(ppt,
                    QStringLiteral("Current User"),
                    [](QByteArray& s) { qToLittleEndian<quint32>(0xF3D1C4DF, s.data() + 12); })},
        {"powerpoint crypt session",
         withStream(ppt,
                    QStringLiteral("PowerPoint Document"),
                    [](QByteArray& s) { s.append(QByteArray("\x0F\x00\x14\x2F\x00\x00\x00\x00", 8)); })},
        {"powerpoint encrypted summary",
         [&] {
             // A stream is added here rather than edited, which withStream can't do.
             std::vector<Stream> streams = readOle(ppt);
             streams.emplace_back(QStringLiteral("EncryptedSummary"), QByteArray(64, '\0'));
             return buildOle(streams);
         }()},
        {"password OOXML",
         buildOle({{QStringLiteral("EncryptionInfo"), QByteArray(64, '\1')},
                   {QStringLiteral("EncryptedPackage"), QByteArray(64, '\2')}})},
    };

    for (const auto& c : cases) {
        const Extracted got = extract(c.bytes);
        EXPECT_EQ(got.outcome, DocumentOutcome::Locked) << c.name;
        EXPECT_TRUE(got.text.isEmpty()) << c.name;
    }
}

// Damage has to end in an outcome, not in an error from the reader, so `failed` is checked apart
// from the outcome.
TEST(OleDocuments, DamagedFilesNeverFailOrCrash)
{
    const QByteArray doc = fixture(QStringLiteral("sample.doc"));
    const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

    // The first three cases break the container itself. The others are sound containers built
    // here, so the verdict comes from the stream inside: an unknown name is Unsupported, while a
    // known name with unusable content is Malformed. The PowerPoint case is a bare 8-byte header
    // that announces 255 bytes of body with none behind it.
    const struct
    {
        const char* name;
        QByteArray bytes;
        DocumentOutcome outcome;
    } cases[] = {
        {"header only", magic, DocumentOutcome::Malformed},
        {"garbage after the magic", magic + QByteArray(4096, '\x5A'), DocumentOutcome::Malformed},
        {"first sector only", doc.first(1024), DocumentOutcome::Malformed},
        {"no known stream", buildOle({{QStringLiteral("Other"), QByteArray(16, '\0')}}), DocumentOutcome::Unsupported},
        {"word stream too short",
         buildOle({{QStringLiteral("WordDocument"), QByteArray(16, '\0')}}),
         DocumentOutcome::Malformed},
        {"excel without BOF",
         buildOle({{QStringLiteral("Workbook"), QByteArray(16, '\0')}}),
         DocumentOutcome::Malformed},
        {"powerpoint record past the end",
         buildOle({{QStringLiteral("PowerPoint Document"), QByteArray("\x0F\x00\xE8\x03\xFF\x00\x00\x00", 8)}}),
         DocumentOutcome::Malformed},
    };

    for (const auto& c : cases) {
        const Extracted got = extract(c.bytes);
        EXPECT_FALSE(got.failed) << c.name;
        EXPECT_EQ(got.outcome, c.outcome) << c.name;
    }
    // Every cut of a real file ends in an outcome, never a crash or a failure.
    for (const char* name : {"sample.doc", "sample.xls", "hello_world.hwp"}) {
        const QByteArray bytes = fixture(QString::fromLatin1(name));
        // The sizes run 512, 2048, 3584 and so on, in steps of three 512-byte blocks. The outcome
        // is left open, since it depends on which parts of the file are still there.
        for (qsizetype size = 512; size < bytes.size(); size += 1536) {
            EXPECT_FALSE(extract(bytes.first(size)).failed) << name << " cut at " << size;
        }
    }
}

// The output is cut in the middle of the sheet, and the text before the cut must still be the true
// start of the document.
TEST(OleDocuments, StopsAtTheOutputCap)
{
    const Extracted got = extract(fixture(QStringLiteral("sample.xls")), 101);
    EXPECT_EQ(got.outcome, DocumentOutcome::LimitReached);
    // The cap counts CP949 bytes, not characters, so the text is encoded again to measure it.
    // Hangul takes two bytes: "한글 셀" and its tab are 8 bytes but 5 characters. The check allows
    // less than 101 because a two-byte character may not fit in the last byte.
    EXPECT_LE(ansi::fromUnicode(got.text).size(), 101);
    EXPECT_TRUE(got.text.startsWith(QStringLiteral("한글 셀\t")));
}

}  // namespace
}  // namespace vlt::extract::ole::test
