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

// Generated on purpose: the resident number's check digit and the card number's Luhn digit are
// right, and neither belongs to anyone.
const QString kResident = QStringLiteral("850315-2034175");
const QString kCard = QStringLiteral("4532015112830366");
// "똠" is in CP949 but not in EUC-KR: it shows the conversion is the right one.
const QString kSentence = QStringLiteral("한글 문장이 그대로 나와야 합니다 똠방각하");

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(VLT_ZIPXML_DATA "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

struct Extracted
{
    DocumentOutcome outcome = DocumentOutcome::Unsupported;
    QString text;
    qsizetype bytes = 0;
};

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
    return {result.value_or(DocumentOutcome::Unsupported), ansi::toUnicode(out.data()), out.data().size()};
}

struct Member
{
    QByteArray name;
    QByteArray data;
    qint64 padSpaces = 0;  // spaces after `data`, written in blocks: a bomb costs no memory here
};

la_ssize_t appendTo(struct archive* /*a*/, void* buffer, const void* data, size_t size)
{
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return static_cast<la_ssize_t>(size);
}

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
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &zip, nullptr, &appendTo, nullptr);
    const QByteArray block(1024 * 1024, ' ');
    for (const Member& member : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, member.data.size() + member.padSpaces);
        archive_write_header(writer, entry);
        archive_write_data(writer, member.data.constData(), static_cast<size_t>(member.data.size()));
        for (qint64 left = member.padSpaces; left > 0; left -= block.size()) {
            archive_write_data(writer, block.constData(), static_cast<size_t>(std::min<qint64>(left, block.size())));
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return zip;
}

QByteArray wordBody(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
           + inner;
}

QByteArray wordParagraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::vector<Member> docxMembers(const QByteArray& document, qint64 pad = 0)
{
    return {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document, pad}};
}

QByteArray odfZip(const QByteArray& type, const QByteArray& content, const QByteArray& manifest = {})
{
    std::vector<Member> members{{"mimetype", type}, {"content.xml", content}};
    if (!manifest.isEmpty()) {
        members.push_back({"META-INF/manifest.xml", manifest});
    }
    return makeZip(members);
}

const QByteArray kEncryptedManifest =
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
    "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data "
    "manifest:checksum=\"AAAA\"/></manifest:file-entry></manifest:manifest>";

// Each fragment must appear, in this order, in the text.
TEST(ZipExtract, SamplesComeOutWholeAndInReadingOrder)
{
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
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Extracted got = extract(fixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(got.outcome, DocumentOutcome::Written);
        qsizetype from = 0;
        for (const QString& fragment : c.fragments) {
            const qsizetype at = got.text.indexOf(fragment, from);
            EXPECT_GE(at, 0) << fragment.toStdString() << " in\n" << got.text.toStdString();
            from = at < 0 ? from : at + fragment.size();
        }
        // A spreadsheet of a million repeated empty rows stays a few lines.
        EXPECT_LT(got.bytes, 4096);
    }
}

TEST(ZipExtract, PartsAreReadAsTheirVocabularySays)
{
    const QByteArray word =
        "<!DOCTYPE w:document [<!ENTITY x \"expanded\">]><w:document xmlns:w=\"w\" xmlns:mc=\"mc\"><w:body>"
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>이름</w:t><w:tab/>"
        "<w:t xml:space=\"preserve\">값 </w:t><w:br/><w:t>둘째</w:t></w:r><w:del><w:r><w:delText>지운</w:delText>"
        "</w:r></w:del></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>가</w:t></w:r></w:p><w:p><w:r><w:t>나</w:t></w:r>"
        "</w:p></w:tc><w:tc><w:p><w:r><w:t>다</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><mc:AlternateContent>"
        "<mc:Choice><w:r><w:t>상자</w:t></w:r></mc:Choice><mc:Fallback><w:r><w:t>상자</w:t></w:r></mc:Fallback>"
        "</mc:AlternateContent></w:p><w:p><w:r><w:instrText>PAGE</w:instrText></w:r></w:p>"
        "<w:p><w:r><w:t>&lt;&#xAC00;&gt;&x;</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray book =
        "<workbook><sheets><sheet name=\"B\" r:id=\"rId2\"/><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
                            "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    const QByteArray shared =
        "<sst><si><t>공유</t></si><si><r><t>a</t></r><r><t>b</t></r><rPh><t>x</t></rPh></si></sst>";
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

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted got = extract(c.content);
        EXPECT_EQ(got.outcome, DocumentOutcome::Written);
        EXPECT_EQ(got.text.toStdString(), c.expected.toStdString());
    }
}

TEST(ZipExtract, RefineCodeTellsDocumentsFromArchives)
{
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
        EXPECT_EQ(in.pos(), 0);
    }
    QBuffer in;
    in.setData(fixture(QStringLiteral("sample.pptx")));
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(probeFile(in, u"slides.bin"), code::kPptx);
}

TEST(ZipExtract, DamagedLockedAndForeignContentIsReported)
{
    const QByteArray docx = fixture(QStringLiteral("sample.docx"));
    QByteArray deep = wordBody("");
    for (int i = 0; i < 200000; ++i) {
        deep += "<w:sdt>";
    }
    deep += wordParagraph("깊은 곳");
    QByteArray footer = wordBody("");
    for (int i = 0; i < 2000; ++i) {
        footer += wordParagraph(QByteArray::number(i * 7919));
    }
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
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Extracted got = extract(c.content);
        EXPECT_EQ(got.outcome, c.expected);
        if (c.text != nullptr) {
            EXPECT_TRUE(got.text.contains(QString::fromUtf8(c.text))) << got.text.toStdString();
        }
    }
}

TEST(ZipExtract, DecompressionBombStopsEarlyWithTheTextBeforeIt)
{
    // 48 MiB of blanks inside a paragraph, deflated to about fifty KiB: a ratio no real part has.
    const QByteArray bomb =
        makeZip(docxMembers(wordBody("<w:p><w:r><w:t>시작 " + kResident.toUtf8() + "</w:t></w:r>"), 48LL << 20));
    ASSERT_LT(bomb.size(), 1 << 20);
    const Extracted got = extract(bomb);
    EXPECT_EQ(got.outcome, DocumentOutcome::LimitReached);
    EXPECT_TRUE(got.text.contains(u"시작 " + kResident));
}

TEST(ZipExtract, CapsStopTheTextAndTheTree)
{
    QByteArray body = wordBody("");
    for (int i = 0; i < 5000; ++i) {
        body += wordParagraph("줄 " + QByteArray::number(i));
    }
    body += "</w:body></w:document>";
    const QByteArray docx = makeZip(docxMembers(body));

    const Extracted capped = extract(docx, 100);
    EXPECT_EQ(capped.outcome, DocumentOutcome::LimitReached);
    EXPECT_LE(capped.bytes, 100);
    EXPECT_TRUE(capped.text.startsWith(u"줄 0\r\n줄 1\r\n"));

    zipxml::setXmlMemoryBudget(64 * 1024);
    const Extracted cut = extract(docx);
    zipxml::setXmlMemoryBudget(384LL * 1024 * 1024);
    EXPECT_EQ(cut.outcome, DocumentOutcome::LimitReached);
    EXPECT_TRUE(cut.text.startsWith(u"줄 0\r\n"));
    EXPECT_FALSE(cut.text.contains(u"줄 4999"));
}

TEST(ZipExtract, SpreadsheetCellsRepeatWithinBoundsAndShowTheirValues)
{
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
    const QString row = QStringLiteral("가  나\t가  나\t가  나\t\t9001011234567\r\n");
    EXPECT_EQ(got.text.left(2 * row.size()), row + row);
    // A repeat count of a billion is cut, never multiplied out.
    EXPECT_LT(got.bytes, 400);
}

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

TEST(ZipExtract, NumberedMembersSortByNumber)
{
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
