/*
 * Runs archives through the text extractor and checks the reported outcome and the text that comes
 * out. The input is either a sample file read by fixture() or an archive that makeZip() builds in
 * memory from small XML strings. extract() then feeds it to extractDocumentText() and decodes the
 * ANSI output back to Unicode, so expectations can be written as ordinary strings. A few tests
 * skip that path and call the type probe or the part name helpers directly. Tests share no state
 * except the XML memory budget, which one test lowers and must raise again before it ends.
 */
#include "zipxml/ZipDocuments.h"

#include <vector>

#include <QBuffer>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/extract/DocumentText.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/FormatProbe.h"
#include "zipxml/XmlText.h"

namespace vlt::extract {
namespace {

using namespace Qt::StringLiterals;

// Generated on purpose: the resident number's check digit and the card number's Luhn digit are
// right, and neither belongs to anyone.
const QString kResident = u"850315-2034175"_s;
// Passed as UTF-16 here and turned into UTF-8 with toUtf8() wherever it is placed in generated
// XML.
const QString kCard = u"4532015112830366"_s;
// Planted in the fixtures only where the body does not show them: comments, charts, text boxes.
const QString kCommentResident = u"920107-1058231"_s;
// Must occur exactly once in the text of comments-chart.xlsx, although both a cell and the chart's
// cache hold it. A second hit would mean that chart caches of workbooks are being read.
const QString kChartResident = u"010203-3045611"_s;
const QString kBoxResident = u"770922-2061144"_s;
const QString kVmlCard = u"5400123456789010"_s;
const QString kSlideCommentCard = u"3566002020360505"_s;
const QString kSmartArtResident = u"031130-4041270"_s;
// "똠" is in CP949 but not in EUC-KR: it shows the conversion is the right one.
const QString kSentence = u"한글 문장이 그대로 나와야 합니다 똠방각하"_s;

// The folder comes from the VLT_ZIPXML_DATA macro, which must be a string literal because it is
// joined to "/" by literal concatenation. A file that cannot be opened is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value; the caller then gets an empty
// array and its own checks go on.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(VLT_ZIPXML_DATA "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// What one run of the extractor gave. The size is kept apart from the text because limits count
// encoded bytes, while the text is already decoded: a Hangul syllable is one QChar in the text but
// two bytes in CP949.
struct Extracted
{
    DocumentOutcome outcome = DocumentOutcome::Unsupported;
    QString text;
    qsizetype bytes = 0;
};

// Runs the whole extraction on bytes held in memory. An error result fails the test through EXPECT
// and is then turned into Unsupported, so the function can still return a value. The default cap
// of 64 MiB is far above what the fixtures give; a test of the output limit passes a smaller one.
Extracted extract(const QByteArray& content, qint64 cap = 64LL * 1024 * 1024)
{
    QBuffer in;
    in.setData(content);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TextLimits limits;
    limits.maxOutputBytes = cap;
    const auto result = extractDocumentText(in, out, limits);
    EXPECT_TRUE(result.has_value());
    // The output buffer holds ANSI bytes. A character lost on the way to that encoding is also
    // missing after decoding, which is how kSentence proves the conversion.
    return {result.value_or(DocumentOutcome::Unsupported), ansi::toUnicode(out.data()), out.data().size()};
}

// One file to be put in a generated archive. It is an aggregate, so the tables can write {name,
// data} and leave the padding at zero.
struct Member
{
    QByteArray name;
    QByteArray data;
    qint64 padSpaces = 0;  // spaces after `data`, written in blocks: a bomb costs no memory here
};

// Write callback for libarchive; the client pointer given to archive_write_open() arrives here as
// the buffer. The return value tells libarchive how many bytes were taken, so it must be the full
// size after the append.
la_ssize_t appendTo(struct archive* /*a*/, void* buffer, const void* data, size_t size)
{
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return static_cast<la_ssize_t>(size);
}

// Builds a deflated zip in memory, with the members in the order given. That order matters to
// callers: some tests shuffle the parts on purpose, and others cut the result at a position found
// by a member's name. With encryption on, members are locked with a password that the extractor is
// never given.
QByteArray makeZip(const std::vector<Member>& members, bool encrypted = false)
{
    QByteArray zip;
    struct archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_zip_set_compression_deflate(writer);
    if (encrypted) {
        archive_write_set_options(writer, "zip:encryption=zipcrypt");
        archive_write_set_passphrase(writer, "secret");
    }
    // A value of 1 turns off the padding that libarchive otherwise adds to fill the last block, so
    // the array ends where the archive ends.
    archive_write_set_bytes_in_last_block(writer, 1);
    // The open and close callbacks may be null. The array must outlive the writer, because closing
    // still appends the central directory.
    archive_write_open(writer, &zip, nullptr, &appendTo, nullptr);
    const QByteArray block(qsizetype{1} << 20, ' ');
    for (const Member& member : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size is declared before any data is written, so it has to count the padding as well.
        // The writes that follow must add up to exactly this number.
        archive_entry_set_size(entry, member.data.size() + member.padSpaces);
        archive_write_header(writer, entry);
        archive_write_data(writer, member.data.constData(), static_cast<size_t>(member.data.size()));
        // The same 1 MiB block is written again and again, and the last write is cut to what is
        // left. For 48 MiB that makes 48 full blocks; for 1.5 MiB it would be one full block and
        // one half, after which the counter is negative and the loop ends.
        for (qint64 left = member.padSpaces; left > 0; left -= block.size()) {
            archive_write_data(writer, block.constData(), static_cast<size_t>(std::min<qint64>(left, block.size())));
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return zip;
}

// Leaves the body and document elements open. Tests of damage and of padding rely on that, while a
// test that expects a clean Written outcome has to append "</w:body></w:document>" itself.
QByteArray wordBody(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
           + inner;
}

// The text goes in unescaped, so it must not hold a bare "<" or "&".
QByteArray wordParagraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The smallest set of members taken for a word processing document. The content types part is
// needed: with word/document.xml alone the archive stays a plain zip, as the refine test shows.
// The padding follows the document XML inside the same member.
std::vector<Member> docxMembers(const QByteArray& document, qint64 pad = 0)
{
    return {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document, pad}};
}

// Puts the mimetype member first, which is where OpenDocument wants it. An empty manifest adds no
// manifest member at all, so the archive then has nothing that could mark it as encrypted.
QByteArray odfZip(const QByteArray& type, const QByteArray& content, const QByteArray& manifest = {})
{
    std::vector<Member> members{{"mimetype", type}, {"content.xml", content}};
    if (!manifest.isEmpty()) {
        members.push_back({"META-INF/manifest.xml", manifest});
    }
    return makeZip(members);
}

// An encryption-data element under the entry for content.xml is what marks a package as locked.
// The hwpx case uses the same manifest, although its sections have other names.
const QByteArray kEncryptedManifest =
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
    "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data "
    "manifest:checksum=\"AAAA\"/></manifest:file-entry></manifest:manifest>"_ba;

// Each fragment must appear, in this order, in the text.
TEST(ZipExtract, SamplesComeOutWholeAndInReadingOrder)
{
    // The tab is the cell separator in the extracted text, so this fragment also proves that both
    // cells ended up on one line.
    const QString cell = u"카드\t" + kCard;

    const struct
    {
        const char* file;
        std::vector<QString> fragments;
    } cases[] = {
        {"sample.docx", {kSentence, u"주민등록번호 " + kResident, cell, QStringLiteral("머리글 문구")}},
        {"sample.odt", {kSentence, u"주민등록번호 " + kResident, cell, QStringLiteral("머리글 문구")}},
        {"sample.xlsx", {kSentence + u"\t9001011234567", kResident, QStringLiteral("둘째 시트")}},
        {"sample.ods", {kSentence + u"\t9001011234567", kResident, QStringLiteral("둘째 시트")}},
        {"shared-strings.xlsx", {kSentence + u"\t9001011234567", kResident, QStringLiteral("둘째 시트")}},
        {"sample.pptx",
         {kSentence,
          QStringLiteral("슬라이드 2"),
          QStringLiteral("슬라이드 9"),
          QStringLiteral("슬라이드 10"),
          QStringLiteral("슬라이드 11"),
          u"마지막 슬라이드 " + kResident,
          QStringLiteral("발표자 메모")}},
        {"sample.odp",
         {kSentence,
          QStringLiteral("슬라이드 2"),
          QStringLiteral("발표자 메모"),
          QStringLiteral("슬라이드 9"),
          QStringLiteral("슬라이드 10"),
          QStringLiteral("슬라이드 11"),
          u"마지막 슬라이드 " + kResident}},
        {"sample.hwpx",
         {QStringLiteral("구역 0"),
          kSentence,
          QStringLiteral("앞\t뒤\r\n다음 줄"),
          QStringLiteral("구역 9"),
          QStringLiteral("구역 10"),
          u"번호\t" + kResident}},
        {"hwpx/PageFunctions.hwpx", {QStringLiteral("테스트 ..."), QStringLiteral("한글 테스트 ...")}},
        // Sheets, then their comments, then the chart's title; its caches copy cells and are left out.
        {"comments-chart.xlsx",
         {QStringLiteral("이름"),
          QStringLiteral("둘째 항목\t42"),
          kSentence + u" " + kCommentResident,
          u"둘째 시트 메모 " + kCard,
          u"차트 제목 " + kSentence + u"\r\n"}},
        // Slides, comments (legacy, then modern with its reply), the chart, then the diagram once.
        {"parts.pptx",
         {QStringLiteral("슬라이드 본문\r\n"),
          u"카드 " + kSlideCommentCard + u"\r\n",
          kSentence + u"\r\n답글 확인\r\n",
          QStringLiteral("계열\r\n9001011234567\r\n"),
          u"조직도 " + kSmartArtResident + u"\r\n"}},
        {"textbox.docx",
         {QStringLiteral("본문 첫 줄\r\n앞 1234\r\n"),
          kSentence + u" " + kBoxResident + u"\r\n5678 뒤\r\n",
          u"옛 상자:\r\n카드 " + kVmlCard + u"\r\n"}},
    };

    // Only the order and presence of the fragments are checked, not the whole text, so a sample
    // may hold other text between them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Extracted got = extract(fixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(got.outcome, DocumentOutcome::Written);
        // The search for each fragment starts where the one before it ended, so a fragment that
        // comes too early counts as missing. When one is not found, the position stays put and the
        // remaining fragments are still tested from there.
        qsizetype from = 0;
        for (const QString& fragment : c.fragments) {
            const qsizetype at = got.text.indexOf(fragment, from);
            EXPECT_GE(at, 0) << fragment.toStdString() << " in\n" << got.text.toStdString();
            from = at < 0 ? from : at + fragment.size();
        }
        // A spreadsheet of a million repeated empty rows stays a few lines.
        EXPECT_LT(got.bytes, 4096);
    }
    // The chart's cache copies a cell holding a number: it is found once, in its cell.
    EXPECT_EQ(extract(fixture(QStringLiteral("comments-chart.xlsx"))).text.count(kChartResident), 1);
}

TEST(ZipExtract, PartsAreReadAsTheirVocabularySays)
{
    // Holds one example of each rule for running text. The tab stop in w:tabs gives no tab but
    // w:tab in a run does, w:br gives a line end, and deleted text is kept. Two paragraphs in one
    // cell are joined by a space, giving "가 나", and a tab leads to the next cell. The Choice and
    // its Fallback hold the same words, which come out once. The PAGE field code leaves no line,
    // and the entity declared in the DOCTYPE is not expanded: "&x;" stays as written.
    const QByteArray word =
        "<!DOCTYPE w:document [<!ENTITY x \"expanded\">]><w:document xmlns:w=\"w\" xmlns:mc=\"mc\"><w:body>"
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>이름</w:t><w:tab/>"
        "<w:t xml:space=\"preserve\">값 </w:t><w:br/><w:t>둘째</w:t></w:r><w:del><w:r><w:delText>지운</w:delText>"
        "</w:r></w:del></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>가</w:t></w:r></w:p><w:p><w:r><w:t>나</w:t></w:r>"
        "</w:p></w:tc><w:tc><w:p><w:r><w:t>다</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><mc:AlternateContent>"
        "<mc:Choice><w:r><w:t>상자</w:t></w:r></mc:Choice><mc:Fallback><w:r><w:t>상자</w:t></w:r></mc:Fallback>"
        "</mc:AlternateContent></w:p><w:p><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>"
        "<w:p><w:r><w:t>&lt;&#xAC00;&gt;&x;</w:t></w:r></w:p></w:body></w:document>";
    // Sheet B is listed first and points through rId2 to sheet2.xml, so its row must come before
    // that of sheet1.xml. Sorting by part number would give the opposite order.
    const QByteArray book =
        "<workbook><sheets><sheet name=\"B\" r:id=\"rId2\"/><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>";
    // One target is relative to the folder of the workbook and the other starts at the root of the
    // package. Both forms must lead to a member under xl/worksheets.
    const QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                            "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    // Entry 1 is split into two runs, which must join to "ab". Its phonetic text in rPh is a
    // reading aid and must not appear.
    const QByteArray shared =
        "<sst><si><t>공유</t></si><si><r><t>a</t></r><r><t>b</t></r><rPh><t>x</t></rPh></si></sst>";
    // Covers the kinds of cell in one row. Index 1 looks up "ab", the inline string is taken as it
    // is, and the formula cell shows its stored value 3 and not "1+2". Index 99 lies outside a
    // table of two entries and gives nothing, like the empty cell after it, and neither leaves a
    // tab at the end of the line.
    const QByteArray second =
        "<worksheet><sheetData><row><c t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t>인라인</t></is></c>"
        "<c><f>1+2</f><v>3</v></c><c t=\"s\"><v>99</v></c><c/></row></sheetData></worksheet>";
    const QByteArray first = "<worksheet><sheetData><row><c><v>9001011234567</v></c></row></sheetData></worksheet>";

    const struct
    {
        QByteArray content;
        QString expected;
        const char* what;
    } cases[] = {
        {makeZip(docxMembers(word)),
         QStringLiteral("이름\t값 \r\n둘째지운\r\n가 나\t다\r\n상자\r\n<가>&x;\r\n"),
         "word processing"},
        {makeZip({{"[Content_Types].xml", "<Types/>"},
                  {"xl/workbook.xml", book},
                  {"xl/_rels/workbook.xml.rels", rels},
                  {"xl/sharedStrings.xml", shared},
                  {"xl/worksheets/sheet1.xml", first},
                  {"xl/worksheets/sheet2.xml", second}}),
         QStringLiteral("ab\t인라인\t3\r\n9001011234567\r\n"),
         "workbook order, cell kinds"},
    };

    // Here the whole text is compared. Both sides are converted to UTF-8 strings so that a
    // mismatch is printed readably.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted got = extract(c.content);
        EXPECT_EQ(got.outcome, DocumentOutcome::Written);
        EXPECT_EQ(got.text.toStdString(), c.expected.toStdString());
    }
}

// Refining may only turn the plain zip code into a document code. An archive that is not
// recognized, or cannot be read, keeps the code it came with, and so does content that arrives
// with any other code, even if it is a real docx.
TEST(ZipExtract, RefineCodeTellsDocumentsFromArchives)
{
    // Each row gives the content, the code found so far and the code expected back. A locked odt
    // still counts as a document, since its type is known from the mimetype member without reading
    // the body.
    const struct
    {
        QByteArray content;
        int input;
        int expected;
        const char* what;
    } cases[] = {
        {fixture(QStringLiteral("sample.docx")), code::kZip, code::kDocx, "docx"},
        {fixture(QStringLiteral("sample.odt")), code::kZip, code::kDocx, "odt"},
        {fixture(QStringLiteral("sample.hwpx")), code::kZip, code::kDocx, "hwpx by mimetype"},
        {makeZip({{"Contents/content.hpf", "<x/>"}, {"Contents/section0.xml", "<x/>"}}),
         code::kZip,
         code::kDocx,
         "hwpx by its members"},
        {fixture(QStringLiteral("sample.xlsx")), code::kZip, code::kXlsx, "xlsx"},
        {fixture(QStringLiteral("sample.ods")), code::kZip, code::kXlsx, "ods"},
        {fixture(QStringLiteral("shared-strings.xlsx")), code::kZip, code::kXlsx, "xlsx with shared strings"},
        {fixture(QStringLiteral("sample.pptx")), code::kZip, code::kPptx, "pptx"},
        {fixture(QStringLiteral("sample.odp")), code::kZip, code::kPptx, "odp"},
        {odfZip("application/vnd.oasis.opendocument.text", "", kEncryptedManifest),
         code::kZip,
         code::kDocx,
         "locked odt"},
        {makeZip({{"readme.txt", "hello"}}), code::kZip, code::kZip, "plain zip"},
        {makeZip({{"word/document.xml", "<x/>"}}), code::kZip, code::kZip, "word part without content types"},
        {makeZip({{"mimetype", "application/epub+zip"}}), code::kZip, code::kZip, "other mimetype"},
        {QByteArray("PK\x03\x04 broken"), code::kZip, code::kZip, "broken zip"},
        {fixture(QStringLiteral("sample.docx")), code::kOleDocument, code::kOleDocument, "not a zip code"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer in;
        in.setData(c.content);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(zipxml::refineCode(in, c.input), c.expected);
        // Looking into the archive must leave the device at its start, so that whoever reads it
        // next sees the file from the first byte.
        EXPECT_EQ(in.pos(), 0);
    }
    // The file name has no document extension, so the code can only come from the content. The
    // call goes through probeFile(), which shows that the refinement is part of the normal probe.
    QBuffer in;
    in.setData(fixture(QStringLiteral("sample.pptx")));
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(probeFile(in, u"slides.bin"), code::kPptx);
}

// Separates the ways in which extraction can fall short. Malformed means that nothing could be
// read, LimitReached that some text came out before the damage, Locked that the content is
// encrypted, and Unsupported that the archive is no document at all.
TEST(ZipExtract, DamagedLockedAndForeignContentIsReported)
{
    // Cut in two ways below. Ending 60 bytes after the first "word/document.xml", the name in the
    // member's local header, leaves too little of the body for any text. Dropping the last 22
    // bytes removes the end of central directory record, which has that size when it carries no
    // comment, and leaves the members whole.
    const QByteArray docx = fixture(QStringLiteral("sample.docx"));
    // 200000 elements are opened and never closed. At this depth code that calls itself once per
    // element would risk running out of stack, yet the paragraph at the bottom must still be
    // found.
    QByteArray deep = wordBody("");
    for (int i = 0; i < 200000; ++i) {
        deep += "<w:sdt>";
    }
    deep += wordParagraph("깊은 곳");
    // The paragraphs hold different numbers (0, 7919, 15838 and so on) so that deflate cannot
    // shrink the part to almost nothing. The cut 200 bytes after the name must land inside the
    // compressed data for the case to mean anything.
    QByteArray footer = wordBody("");
    for (int i = 0; i < 2000; ++i) {
        footer += wordParagraph(QByteArray::number(i * 7919));
    }
    // The footer goes in after the body. Cutting in the footer therefore leaves the body's member
    // complete, and its text must survive.
    std::vector<Member> footerMembers = docxMembers(wordBody(wordParagraph("본문")));
    footerMembers.push_back({"word/footer1.xml", footer});
    const QByteArray footerCut = makeZip(footerMembers);

    const struct
    {
        QByteArray content;
        DocumentOutcome expected;
        const char* text;  // must come out, when set
        const char* what;
    } cases[] = {
        {makeZip({{"readme.txt", "hello"}}), DocumentOutcome::Unsupported, nullptr, "plain zip is an archive"},
        {odfZip("application/vnd.oasis.opendocument.text", "\x13\x37", kEncryptedManifest),
         DocumentOutcome::Locked,
         nullptr,
         "encrypted odt"},
        {makeZip({{"mimetype", "application/hwp+zip"},
                  {"META-INF/manifest.xml", kEncryptedManifest},
                  {"Contents/section0.xml", "\x01\x02"}}),
         DocumentOutcome::Locked,
         nullptr,
         "encrypted hwpx"},
        {makeZip(docxMembers(wordBody(wordParagraph(kResident.toUtf8()))), true),
         DocumentOutcome::Locked,
         nullptr,
         "password-protected zip"},
        {makeZip(docxMembers(wordBody("<w:p><w:r"))), DocumentOutcome::Malformed, nullptr, "broken xml, no text"},
        {makeZip(docxMembers(wordBody(wordParagraph("앞부분") + "<w:p><oops"))),
         DocumentOutcome::LimitReached,
         "앞부분",
         "broken xml after some text"},
        {makeZip({{"mimetype", "application/vnd.oasis.opendocument.text"}}),
         DocumentOutcome::Malformed,
         nullptr,
         "odt without content"},
        {makeZip({{"mimetype", "application/hwp+zip"}}), DocumentOutcome::Malformed, nullptr, "hwpx without sections"},
        {docx.left(docx.indexOf("word/document.xml") + 60), DocumentOutcome::Malformed, nullptr, "cut inside the body"},
        {docx.left(docx.size() - 22), DocumentOutcome::Written, "똠방각하", "end record cut off, members whole"},
        {footerCut.left(footerCut.indexOf("word/footer1.xml") + 200),
         DocumentOutcome::LimitReached,
         "본문",
         "cut inside a later part"},
        {QByteArray("PK\x03\x04") + QByteArray(300, '\x7f'), DocumentOutcome::Malformed, nullptr, "garbage"},
        {makeZip(docxMembers(deep)), DocumentOutcome::LimitReached, "깊은 곳", "deep nesting, unclosed"},
        {makeZip({{"[Content_Types].xml", "<Types/>"},
                  {"word/document.xml", wordBody(wordParagraph("본문"))},
                  {"word/charts/chart1.xml", "<c:chartSpace><c:title><a:p><a:r><a:t>차트 제목</a:t><a:"}}),
         DocumentOutcome::LimitReached,
         "본문\r\n차트 제목",
         "broken chart after the body"},
        {makeZip({{"[Content_Types].xml", "<Types/>"},
                  {"ppt/presentation.xml", "<p/>"},
                  {"ppt/slides/slide1.xml", "<p:sld><a:p><a:r><a:t>슬라이드</a:t></a:r></a:p></p:sld>"},
                  {"ppt/comments/comment1.xml", "<p:cmLst><p:cm><p:text>메모</p:text></p:cm><p:cm><p:te"}}),
         DocumentOutcome::LimitReached,
         "슬라이드\r\n메모",
         "broken slide comments"},
    };

    // The text is searched and not compared in full, because how much is saved from a damaged part
    // beyond the named fragment is left open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted got = extract(c.content);
        EXPECT_EQ(got.outcome, c.expected);
        if (c.text != nullptr) {
            EXPECT_TRUE(got.text.contains(QString::fromUtf8(c.text))) << got.text.toStdString();
        }
    }
}

// Text that was read before the extractor gives up must be kept. Both halves place a known number
// ahead of the padding and then look for it in the output.
TEST(ZipExtract, DecompressionBombStopsEarlyWithTheTextBeforeIt)
{
    // 48 MiB of blanks inside a paragraph, deflated to about fifty KiB: a ratio no real part has.
    const QByteArray bomb =
        makeZip(docxMembers(wordBody("<w:p><w:r><w:t>시작 " + kResident.toUtf8() + "</w:t></w:r>"), 48LL << 20));
    // Guards the setup: the archive must stay under 1 MiB while holding 48 MiB of blanks. ASSERT
    // ends the test here, since without that ratio the checks below would prove nothing.
    ASSERT_LT(bomb.size(), 1 << 20);
    const Extracted got = extract(bomb);
    EXPECT_EQ(got.outcome, DocumentOutcome::LimitReached);
    EXPECT_TRUE(got.text.contains(u"시작 " + kResident));

    // The same cap holds in the optional parts read after the body.
    std::vector<Member> members = docxMembers(wordBody(wordParagraph(kResident.toUtf8())));
    // The blanks follow a finished paragraph inside the chart title, so the chart's own text is
    // complete before the 20 MiB begin.
    members.push_back(
        {"word/charts/chart1.xml", "<c:chartSpace><c:title><a:p><a:r><a:t>차트</a:t></a:r></a:p>", 20LL << 20});
    const Extracted chart = extract(makeZip(members));
    EXPECT_EQ(chart.outcome, DocumentOutcome::LimitReached);
    EXPECT_TRUE(chart.text.startsWith(kResident + u"\r\n차트")) << chart.text.toStdString();
    // The padding must not reach the output: 20 MiB of blanks went in, and less than 1 MiB may
    // come out.
    EXPECT_LT(chart.bytes, 1 << 20);
}

// Tests two separate limits on the same document: first the size of the output, then the memory
// for the parsed XML. Both must end in LimitReached with the beginning of the text kept.
TEST(ZipExtract, CapsStopTheTextAndTheTree)
{
    QByteArray body = wordBody("");
    for (int i = 0; i < 5000; ++i) {
        body += wordParagraph("줄 " + QByteArray::number(i));
    }
    // The document is closed properly, so a LimitReached outcome can only come from the limits and
    // not from broken XML.
    body += "</w:body></w:document>";
    const QByteArray docx = makeZip(docxMembers(body));

    // In CP949 the lines "줄 0" to "줄 9" take 6 bytes each with their line end, and the following
    // ones 7. Ten lines make 60 bytes and five more make 95, so the cap of 100 falls within the
    // sixteenth line. The output may stop short of the cap but must not pass it.
    const Extracted capped = extract(docx, 100);
    EXPECT_EQ(capped.outcome, DocumentOutcome::LimitReached);
    EXPECT_LE(capped.bytes, 100);
    EXPECT_TRUE(capped.text.startsWith(u"줄 0\r\n줄 1\r\n"));

    // The budget is a global setting that stays in force after this call. The 5000 paragraphs come
    // to roughly 200 KB of markup, well above the 64 KiB allowed here, so reading has to stop
    // partway.
    zipxml::setXmlMemoryBudget(qint64{64} * 1024);
    const Extracted cut = extract(docx);
    // Raised again right after the extraction and before any check, so the tests that run later
    // are not held to 64 KiB.
    zipxml::setXmlMemoryBudget(384LL * 1024 * 1024);
    EXPECT_EQ(cut.outcome, DocumentOutcome::LimitReached);
    EXPECT_TRUE(cut.text.startsWith(u"줄 0\r\n"));
    // The last paragraph must be missing. Without this check, a budget that had no effect on the
    // text would go unnoticed.
    EXPECT_FALSE(cut.text.contains(u"줄 4999"));
}

// OpenDocument stores runs of equal cells and rows as one element with a repeat count, and the
// counts can be huge for empty space. Small counts on filled cells must be written out, while
// large ones must not be followed literally.
TEST(ZipExtract, SpreadsheetCellsRepeatWithinBoundsAndShowTheirValues)
{
    // The first row is repeated twice and holds three equal cells, 100000000 empty ones and a
    // number that exists only as an attribute, with no text:p to show it. Next comes an empty row
    // repeated a billion times, then one filled cell with a count of a billion. The text:s element
    // with a count of 2 stands for two spaces.
    const QByteArray content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"3\"><text:p>가<text:s text:c=\"2\"/>나</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"100000000\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"9001011234567\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1000000000\"><table:table-cell "
        "table:number-columns-repeated=\"1000000000\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"1000000000\"><text:p>x</text:p>"
        "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>";
    const Extracted got = extract(odfZip("application/vnd.oasis.opendocument.spreadsheet", content));
    EXPECT_EQ(got.outcome, DocumentOutcome::Written);
    // The 100000000 empty cells shrink to a single empty column, seen as two tabs in a row before
    // the number.
    const QString row = QStringLiteral("가  나\t가  나\t가  나\t\t9001011234567\r\n");
    // Two copies of the row take 74 bytes in CP949, so the limit of 400 below leaves only a few
    // hundred bytes for the cell repeated a billion times.
    EXPECT_EQ(got.text.left(2 * row.size()), row + row);
    // A repeat count of a billion is cut, never multiplied out.
    EXPECT_LT(got.bytes, 400);
}

// Twelve slides are enough to tell numeric order from text order, in which slide10 to slide12
// would come before slide2.
TEST(ZipExtract, SlidesComeInNumericOrderWhateverTheArchiveOrder)
{
    std::vector<Member> members{{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", "<p/>"}};
    QString expected;
    for (int i = 1; i <= 12; ++i) {
        expected += u"슬라이드 " + QString::number(i) + u"\r\n";
    }
    // Written backwards, so every slide is met before the one that comes first.
    for (int i = 12; i >= 1; --i) {
        members.push_back({"ppt/slides/slide" + QByteArray::number(i) + ".xml",
                           "<p:sld><a:p><a:r><a:t>슬라이드 " + QByteArray::number(i) + "</a:t></a:r></a:p></p:sld>"});
    }
    const Extracted got = extract(makeZip(members));
    EXPECT_EQ(got.outcome, DocumentOutcome::Written);
    EXPECT_EQ(got.text.toStdString(), expected.toStdString());
}

// A workbook with one sheet whose relationships name its comment parts.
std::vector<Member> workbookMembers(const QByteArray& sheetRelations)
{
    // The sheet has one cell with the value 1, so expected texts begin with "1\r\n". The comment
    // parts are not included; the caller adds them, and may leave the relations empty to test how
    // parts are found that no sheet points to.
    return {{"[Content_Types].xml", "<Types/>"},
            {"xl/workbook.xml", "<workbook><sheets><sheet r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"},
            {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships>" + sheetRelations + "</Relationships>"}};
}

// The type serves twice: as part of the Id, which keeps two relations of different types distinct,
// and as the last segment of the Type address.
QByteArray relation(const char* type, const char* target)
{
    return QByteArray("<Relationship Id=\"r") + type + "\" Type=\"http://x/relationships/" + type + "\" Target=\""
           + target + "\"/>";
}

// A null uid leaves out the xr:uid attribute altogether. Such a comment can be matched with a
// threaded one only by its cell reference.
QByteArray legacyComment(const char* ref, const char* uid, const QByteArray& text)
{
    const QByteArray id = uid != nullptr ? QByteArray(" xr:uid=\"") + uid + "\"" : QByteArray();
    return QByteArray("<comment ref=\"") + ref + "\"" + id + "><text><r><t>" + text + "</t></r></text></comment>";
}

// The author list comes along because the format has it, but the author's name must not show up in
// the extracted text.
QByteArray legacyComments(const QByteArray& inner)
{
    return "<comments><authors><author>a</author></authors><commentList>" + inner + "</commentList></comments>";
}

QByteArray threadedComments(const QByteArray& inner)
{
    return "<ThreadedComments>" + inner + "</ThreadedComments>";
}

// The id uses the same form as the xr:uid of a legacy comment. Equal values mark the legacy
// comment as a copy of this one.
QByteArray threaded(const char* ref, const char* id, const QByteArray& text)
{
    return QByteArray("<threadedComment ref=\"") + ref + "\" id=\"" + id + "\"><text>" + text
           + "</text></threadedComment>";
}

// What Excel writes as the legacy copy of a threaded comment.
const QByteArray kPlaceholder = "[Threaded comment] older versions: 사본"_ba;

// A threaded comment is stored twice, once in its own part and once as a legacy note for older
// programs. The threaded text must win, its copy must be dropped, and ordinary notes must remain.
TEST(ZipExtract, CellCommentsComeOnceEach)
{
    // Targets are relative to xl/worksheets, the folder of the sheet, so "../comments1.xml" means
    // xl/comments1.xml.
    const QByteArray both = relation("threadedComment", "../threadedComments/threadedComment1.xml")
                            + relation("comments", "../comments1.xml");
    // Cell A1 has a comment and a reply, which must both appear, so a shared cell alone is no
    // reason to drop a threaded entry.
    const QByteArray thread =
        threadedComments(threaded("A1", "{T1}", "스레드 " + kResident.toUtf8()) + threaded("A1", "{T2}", "답글 123")
                         + threaded("C3", "{T3}", "둘째 스레드"));
    // Three notes with different fates: A1 carries the id {T1} of a threaded comment, C3 has no id
    // and can be known only by its cell, and B2 is a real note whose id {N1} matches no thread.
    const QByteArray notes =
        legacyComments(legacyComment("A1", "{T1}", kPlaceholder) + legacyComment("C3", nullptr, kPlaceholder)
                       + legacyComment("B2", "{N1}", "메모 " + kCard.toUtf8()));

    // Takes the members by value, so each case extends its own copy of the base workbook.
    auto withParts = [](std::vector<Member> members, std::vector<Member> parts) {
        members.insert(members.end(), parts.begin(), parts.end());
        return makeZip(members);
    };

    const struct
    {
        QByteArray content;
        DocumentOutcome outcome;
        QString expected;
        const char* what;
    } cases[] = {
        {withParts(workbookMembers(relation("comments", "/xl/comments1.xml")),
                   {{"xl/comments1.xml",
                     legacyComments(legacyComment("A1", nullptr, "첫 메모") + legacyComment("B1", nullptr, "")
                                    + "<comment ref=\"C1\"><text><t>둘째</t><rPh><t>x</t></rPh></text></comment>")}}),
         DocumentOutcome::Written,
         QStringLiteral("1\r\n첫 메모\r\n둘째\r\n"),
         "legacy notes, plain and in runs"},
        // The copies are known by their id (A1) or, without one, by their cell (C3).
        {withParts(workbookMembers(both),
                   {{"xl/comments1.xml", notes}, {"xl/threadedComments/threadedComment1.xml", thread}}),
         DocumentOutcome::Written,
         u"1\r\n스레드 " + kResident + u"\r\n답글 123\r\n둘째 스레드\r\n메모 " + kCard + u"\r\n",
         "threaded comments with their legacy copies"},
        // No sheet names these parts: only the ids can tell the copies.
        {withParts(workbookMembers(""),
                   {{"xl/comments/comment1.xml", notes}, {"xl/threadedComments/threadedComment1.xml", thread}}),
         DocumentOutcome::Written,
         u"1\r\n스레드 " + kResident + u"\r\n답글 123\r\n둘째 스레드\r\n" + QString::fromUtf8(kPlaceholder)
             + u"\r\n메모 " + kCard + u"\r\n",
         "comment parts found by name"},
        // A damaged threaded part loses its tail; the legacy copy of what was lost still shows.
        {withParts(
             workbookMembers(both),
             {{"xl/comments1.xml", notes},
              {"xl/threadedComments/threadedComment1.xml",
               "<ThreadedComments>" + threaded("C3", "{T3}", "남은 것") + "<threadedComment ref=\"A1\" id=\"{T1}"}}),
         DocumentOutcome::LimitReached,
         u"1\r\n남은 것\r\n" + QString::fromUtf8(kPlaceholder) + u"\r\n메모 " + kCard + u"\r\n",
         "damaged threaded part"},
    };

    // Comparing the full text makes both errors visible, a comment that is missing and one that
    // appears twice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted got = extract(c.content);
        EXPECT_EQ(got.outcome, c.outcome);
        EXPECT_EQ(got.text.toStdString(), c.expected.toStdString());
    }
}

QByteArray chartPart(const QByteArray& inner)
{
    return "<c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\"><c:chart>" + inner + "</c:chart></c:chartSpace>";
}

// Covers the parts that are read after the main content. The archive order is mixed on purpose, so
// the order in the expected text has to come from the extractor: body, comments, charts by number,
// then diagrams.
TEST(ZipExtract, ChartsDiagramsAndSlideCommentsAreRead)
{
    const QByteArray chart = chartPart(
        "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>제목 </a:t></a:r><a:r><a:t>" + kSentence.toUtf8()
        + "</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:lineChart><c:ser><c:tx><c:v>literal</c:v>"
          "</c:tx><c:cat><c:multiLvlStrRef><c:f>Sheet1!$A$2:$B$3</c:f><c:multiLvlStrCache><c:ptCount val=\"2\"/>"
          "<c:lvl><c:pt idx=\"0\"><c:v>가</c:v></c:pt><c:pt idx=\"1\"><c:v>나</c:v></c:pt></c:lvl><c:lvl>"
          "<c:pt idx=\"0\"><c:v>묶음</c:v></c:pt></c:lvl></c:multiLvlStrCache></c:multiLvlStrRef></c:cat><c:val>"
          "<c:numRef><c:f>Sheet1!$C$2:$C$3</c:f><c:numCache><c:formatCode>0.00</c:formatCode><c:ptCount val=\"2\"/>"
          "<c:pt idx=\"0\"><c:v>9001011234567</c:v></c:pt><c:pt idx=\"1\"><c:v>1.5</c:v></c:pt></c:numCache>"
          "</c:numRef></c:val><c:dLbls><c:dLbl><c:tx><c:rich><a:p><a:r><a:t>레이블</a:t></a:r></a:p></c:rich>"
          "</c:tx></c:dLbl></c:dLbls></c:ser></c:lineChart></c:plotArea>");
    // The newer chart kinds keep a point's value straight in the point.
    const QByteArray chartEx = "<cx:chartSpace xmlns:cx=\"cx\"><cx:chartData><cx:data><cx:strDim type=\"cat\">"
                               "<cx:f>A1:A2</cx:f><cx:lvl ptCount=\"2\"><cx:pt idx=\"0\">동쪽</cx:pt><cx:pt idx=\"1\">"
                               "서쪽</cx:pt></cx:lvl></cx:strDim><cx:numDim type=\"val\"><cx:lvl ptCount=\"1\">"
                               "<cx:pt idx=\"0\">77</cx:pt></cx:lvl></cx:numDim></cx:data></cx:chartData>"
                               "<cx:chart><cx:title><cx:tx><cx:txData><cx:v>폭포</cx:v></cx:txData></cx:tx></cx:title>"
                               "</cx:chart></cx:chartSpace>";
    // The two title runs join into one line. Each category level and each number cache gives one
    // line with tabs between its points, as in "가\t나". Formulas, format codes and point counts
    // leave no trace.
    const QString chartText =
        u"제목 " + kSentence + u"\r\nliteral\r\n가\t나\r\n묶음\r\n9001011234567\t1.5\r\n레이블\r\n";
    // In a workbook the caches only repeat cells and are left out. The series name "literal" stays
    // because it sits directly in the chart and not in a cache, so no cell would show it.
    const QString sheetChartText = u"제목 " + kSentence + u"\r\nliteral\r\n레이블\r\n";
    // The second point joins two shapes and has an empty paragraph, which must not produce an
    // empty line.
    const QByteArray smartArt = "<dgm:dataModel xmlns:dgm=\"d\" xmlns:a=\"a\"><dgm:ptLst><dgm:pt modelId=\"1\"><dgm:t>"
                                "<a:bodyPr/><a:p><a:r><a:t>도형 "
                                + kResident.toUtf8()
                                + "</a:t></a:r></a:p></dgm:t></dgm:pt><dgm:pt modelId=\"2\" type=\"parTrans\">"
                                  "<dgm:t><a:p/></dgm:t></dgm:pt></dgm:ptLst></dgm:dataModel>";
    // The drawing part repeats the data part's text as laid out shapes.
    const QByteArray smartArtDrawing =
        "<dsp:drawing xmlns:dsp=\"s\" xmlns:a=\"a\"><a:p><a:r><a:t>도형 사본</a:t></a:r></a:p></dsp:drawing>";
    // Two comments in one part give two lines; the position and the author index are not text and
    // stay out.
    const QByteArray legacyComment = "<p:cmLst xmlns:p=\"p\"><p:cm authorId=\"0\" idx=\"1\"><p:pos x=\"1\" y=\"1\"/>"
                                     "<p:text>슬라이드 메모 "
                                     + kCard.toUtf8() + "</p:text></p:cm><p:cm><p:text>둘째</p:text></p:cm></p:cmLst>";
    // The reply is nested inside the comment it answers and must follow it on a line of its own.
    const QByteArray modernComment = "<p188:cmLst xmlns:p188=\"m\" xmlns:a=\"a\"><p188:cm id=\"{1}\"><p188:txBody>"
                                     "<a:p><a:r><a:t>새 메모</a:t></a:r></a:p></p188:txBody><p188:replyLst><p188:reply>"
                                     "<p188:txBody><a:p><a:r><a:t>답글</a:t></a:r></a:p></p188:txBody></p188:reply>"
                                     "</p188:replyLst></p188:cm></p188:cmLst>";
    const QByteArray slide = "<p:sld><a:p><a:r><a:t>슬라이드</a:t></a:r></a:p></p:sld>";

    // In the presentation chart2 comes before chart10, and chartEx1 after both. The chart style
    // part and the laid out copy of the diagram also hold text, and neither may appear. The
    // workbook case has no sheets, so its text comes from the chart and the text box alone.
    const struct
    {
        QByteArray content;
        QString expected;
        const char* what;
    } cases[] = {
        {makeZip({{"[Content_Types].xml", "<Types/>"},
                  {"ppt/presentation.xml", "<p/>"},
                  {"ppt/diagrams/drawing1.xml", smartArtDrawing},
                  {"ppt/charts/chartEx1.xml", chartEx},
                  {"ppt/comments/modernComment_100_A1B2.xml", modernComment},
                  {"ppt/diagrams/data1.xml", smartArt},
                  {"ppt/charts/chart10.xml",
                   "<c:chartSpace><c:title><a:p><a:r><a:t>열</a:t></a:r></a:p>"
                   "</c:title></c:chartSpace>"},
                  {"ppt/charts/chart2.xml", chart},
                  {"ppt/charts/style2.xml", "<cs:chartStyle><a:t>스타일</a:t></cs:chartStyle>"},
                  {"ppt/comments/comment1.xml", legacyComment},
                  {"ppt/slides/slide1.xml", slide}}),
         u"슬라이드\r\n슬라이드 메모 " + kCard + u"\r\n둘째\r\n새 메모\r\n답글\r\n" + chartText
             + u"열\r\n동쪽\t서쪽\r\n77\r\n폭포\r\n도형 " + kResident + u"\r\n",
         "presentation"},
        {makeZip({{"[Content_Types].xml", "<Types/>"},
                  {"word/document.xml", wordBody(wordParagraph("본문")) + "</w:body></w:document>"},
                  {"word/diagrams/data1.xml", smartArt},
                  {"word/diagrams/drawing1.xml", smartArtDrawing},
                  {"word/charts/chart1.xml", chart}}),
         u"본문\r\n" + chartText + u"도형 " + kResident + u"\r\n",
         "word processing"},
        {makeZip({{"[Content_Types].xml", "<Types/>"},
                  {"xl/workbook.xml", "<workbook/>"},
                  {"xl/drawings/drawing1.xml",
                   "<xdr:wsDr><xdr:twoCellAnchor><xdr:sp><xdr:txBody><a:p><a:r><a:t>글상자 " + kResident.toUtf8()
                       + "</a:t></a:r></a:p></xdr:txBody></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>"},
                  {"xl/charts/chart1.xml", chart}}),
         sheetChartText + u"글상자 " + kResident + u"\r\n",
         "workbook: charts without the caches that copy its cells, then text boxes over the sheets"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted got = extract(c.content);
        EXPECT_EQ(got.outcome, DocumentOutcome::Written);
        EXPECT_EQ(got.text.toStdString(), c.expected.toStdString());
    }
}

// The same box may be stored several times for programs of different ages, so counting matters as
// much as finding. A box must also not run into the words around its anchor.
TEST(ZipExtract, TextBoxesComeOutOnceAndApartFromTheirAnchor)
{
    const Extracted sample = extract(fixture(QStringLiteral("textbox.docx")));
    EXPECT_EQ(sample.outcome, DocumentOutcome::Written);
    // The number must come out once: zero would mean the box was skipped, two that a fallback copy
    // was read as well.
    EXPECT_EQ(sample.text.count(kBoxResident), 1) << sample.text.toStdString();
    EXPECT_EQ(sample.text.count(kVmlCard), 1) << sample.text.toStdString();
    EXPECT_EQ(extract(fixture(QStringLiteral("parts.pptx"))).text.count(kSmartArtResident), 1);

    // The same box content is used by every case below, so the expected differences come only from
    // what surrounds it.
    const QByteArray box =
        "<w:txbxContent><w:p><w:r><w:t>상자 " + kResident.toUtf8() + "</w:t></w:r></w:p></w:txbxContent>";

    // In the first case the box sits between "앞 12" and "34 뒤" and gets a line of its own. This
    // keeps the digits next to the anchor from joining the number in the box. In a table cell a
    // line break would split the row, so there a space separates the box from the cell's text.
    const struct
    {
        QByteArray body;
        QString expected;
        const char* what;
    } cases[] = {
        // Words that cannot read the first choice take the next; all of them hold the same box.
        {"<w:p><w:r><w:t>앞 12</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>" + box
             + "</w:drawing></mc:Choice><mc:Choice Requires=\"v\"><w:pict>" + box + "</w:pict></mc:Choice><mc:Fallback>"
             + "<w:pict>" + box
             + "</w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>34 뒤</w:t></w:r></w:p>",
         u"앞 12\r\n상자 " + kResident + u"\r\n34 뒤\r\n",
         "several choices and a fallback"},
        {"<w:p><w:r><w:pict><v:shape><v:textbox>" + box + "</v:textbox></v:shape></w:pict></w:r></w:p>",
         u"상자 " + kResident + u"\r\n",
         "VML only"},
        // Inside a table cell the box joins its cell's line.
        {"<w:tbl><w:tr><w:tc><w:p><w:r><w:t>칸</w:t></w:r><w:r><w:pict>" + box
             + "</w:pict></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>옆</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
         u"칸 상자 " + kResident + u"\t옆\r\n",
         "in a table cell"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The closing tags are added here because wordBody() leaves them out, and the expected
        // outcome is a clean Written.
        const Extracted got = extract(makeZip(docxMembers(wordBody(c.body) + "</w:body></w:document>")));
        EXPECT_EQ(got.outcome, DocumentOutcome::Written);
        EXPECT_EQ(got.text.toStdString(), c.expected.toStdString());
    }
}

TEST(ZipExtract, PartNamesSortAndResolve)
{
    // The part under _rels and the colors part do not start with the wanted prefix. The long run
    // of nines has 20 digits and is above the largest unsigned 64-bit value, about 1.8 times 10 to
    // the 19th. The name chartEx1 is kept, although what follows the prefix is not purely a
    // number, and sorts after the numbered charts.
    const QStringList names{QStringLiteral("ppt/charts/chart10.xml"),
                            QStringLiteral("ppt/charts/chartEx1.xml"),
                            QStringLiteral("ppt/charts/chart2.xml"),
                            QStringLiteral("ppt/charts/_rels/chart2.xml.rels"),
                            QStringLiteral("ppt/charts/colors2.xml"),
                            QStringLiteral("ppt/charts/chart.xml"),
                            QStringLiteral("ppt/charts/chart99999999999999999999.xml")};
    // A number too long to compare sorts as 0; a name with nothing between the ends is no part.
    const QStringList expected{QStringLiteral("ppt/charts/chart99999999999999999999.xml"),
                               QStringLiteral("ppt/charts/chart2.xml"),
                               QStringLiteral("ppt/charts/chart10.xml"),
                               QStringLiteral("ppt/charts/chartEx1.xml")};
    EXPECT_EQ(zipxml::membersLike(names, u"ppt/charts/chart", u".xml"), expected);

    // A target is resolved against the folder of the part that names it, unless it starts with a
    // slash. In the last row four steps up are asked for where only two folders exist; the surplus
    // steps are ignored and the result stays at the root.
    const struct
    {
        const char* source;
        const char* target;
        const char* expected;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "../comments1.xml", "xl/comments1.xml"},
        {"xl/worksheets/sheet1.xml", "/xl/comments/comment1.xml", "xl/comments/comment1.xml"},
        {"xl/workbook.xml", "./worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"xl/worksheets/sheet1.xml", "../../../../x.xml", "x.xml"},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(zipxml::resolvePart(QString::fromLatin1(c.source), QString::fromLatin1(c.target)),
                  QString::fromLatin1(c.expected));
    }
}

// Stricter than membersLike(): only plain digits may stand between prefix and suffix.
TEST(ZipExtract, NumberedMembersSortByNumber)
{
    // Each of the last four names fails in its own way: a letter, nothing at all, a wrong ending,
    // and a sign. The "+4" is there because common number parsers accept a leading plus, which
    // would let the name through.
    const QStringList names{QStringLiteral("ppt/slides/slide10.xml"),
                            QStringLiteral("ppt/slides/slide2.xml"),
                            QStringLiteral("ppt/slides/slide1.xml"),
                            QStringLiteral("ppt/slides/slideX.xml"),
                            QStringLiteral("ppt/slides/slide.xml"),
                            QStringLiteral("ppt/slides/slide3.xml.rels"),
                            QStringLiteral("ppt/slides/slide+4.xml")};
    const QStringList expected{QStringLiteral("ppt/slides/slide1.xml"),
                               QStringLiteral("ppt/slides/slide2.xml"),
                               QStringLiteral("ppt/slides/slide10.xml")};
    EXPECT_EQ(zipxml::numberedMembers(names, u"ppt/slides/slide", u".xml"), expected);
}

}  // namespace
}  // namespace vlt::extract
