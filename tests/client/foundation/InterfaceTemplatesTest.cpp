/*
 * Checks the way from a template file to a filled request, and the reading of replies. A section
 * is the text between two equal bracketed headers; in it, elements whose text is the word "value"
 * are placeholders that receive escaped or CDATA text. Several tests read the filled request with
 * an XML parser, so they compare the text a receiver would see and not just the raw string. The
 * message tests pin the exact wording shown when a template is empty.
 */
#include "vlt/client/foundation/InterfaceTemplates.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/core/AnsiCodec.h"

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;
namespace header = vlt::client::request_header;

// Element name -> text of every element of a filled request; fails the test when it is not XML.
QMultiMap<QString, QString> parse(const QString& xml)
{
    // A multimap, because an element name may occur more than once and a repeated one must not
    // hide the first.
    QMultiMap<QString, QString> out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // The root R is skipped so that the loop reaches its children. Reading its text here would
        // consume the whole document at once.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != u"R") {
            const QString name = reader.name().toString();
            // readElementText() stops at the matching end tag, so the loop goes on with the next
            // sibling.
            out.insert(name, reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " in " << xml.toStdString();
    return out;
}

TEST(InterfaceTemplates, ExtractSection)
{
    // The sections differ on purpose in letter case, number of headers and content, and one header
    // begins with the whole name of another.
    const QString file = u"[UserLogin]\r\n<REQ>\r\n  <USERID>value</USERID>\r\n</REQ>\r\n[UserLogin]\r\n"
                         u"[sendUserLog]\r\n\t<LOG><LOGDATA>value</LOGDATA></LOG>\x01\r\n[SENDUSERLOG]\r\n"
                         u"[SendSearchLogUpdate]<U/>[SendSearchLogUpdate]\r\n"
                         u"[SendSearchLog]<S>a</S>[SendSearchLog]<S>b</S>[SendSearchLog]\r\n"
                         u"[CheckMessage]\r\n<M/>\r\n"
                         u"[ForceSearch]\r\n\r\n[ForceSearch]"_s;

    struct Case
    {
        QStringView header;
        QString expected;
    };

    // In the first section the line breaks are dropped but the two spaces of indent stay. In the
    // second the leading tab and the trailing control character go as well. A section that cannot
    // be delimited gives an empty string, the same as one with nothing in it.
    const Case cases[] = {
        {header::kUserLogin, u"<REQ>  <USERID>value</USERID></REQ>"_s},
        {header::kSendUserLog, u"<LOG><LOGDATA>value</LOGDATA></LOG>"_s},  // found in any letter case
        {header::kSendSearchLogUpdate, u"<U/>"_s},
        {header::kSendSearchLog, u"<S>a</S>"_s},  // not fooled by the longer header, third one ignored
        {header::kCheckMessage, QString()},       // only one occurrence
        {header::kForceSearch, QString()},        // nothing between
        {header::kLoginStatus, QString()},        // absent
        {QStringView(), QString()},
    };
    const InterfaceTemplates templates(file);
    for (const Case& c : cases) {
        EXPECT_EQ(templates.section(c.header), c.expected) << c.header.toString().toStdString();
    }
}

TEST(InterfaceTemplates, LoadsCp949OrUnicodeWithByteOrderMark)
{
    QTemporaryDir dir;
    const QString body = u"[UserLogin]\n<REQ><NAME>홍길동 똠</NAME></REQ>\n[UserLogin]\n"_s;

    struct Case
    {
        const char* name;
        QByteArray bytes;
    };

    // The size counts 16-bit units, so the byte count is twice that. The bytes come in the order
    // of the machine, and the little-endian mark below fits them on a little-endian one.
    QByteArray utf16(reinterpret_cast<const char*>(body.utf16()), body.size() * 2);
    // CP949 carries no mark, so it is what a file without one is read as. The syllable 똠 exists in
    // CP949 but not in the smaller KS X 1001 set, which shows that the full code page is used.
    const Case cases[] = {
        {"cp949", vlt::ansi::fromUnicode(body)},
        {"utf-8 bom", "\xEF\xBB\xBF" + body.toUtf8()},
        {"utf-16le bom", "\xFF\xFE" + utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + u"/Interface.txt"_s;
        QFile file(path);
        // The path is the same in each case, so the bytes of the previous encoding must be cut
        // off.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closing writes out the buffered bytes before load() opens the file by its path.
        file.close();
        const auto templates = InterfaceTemplates::load(path);
        ASSERT_TRUE(templates.has_value());
        // Loading turns each LF into CR LF and drops the line break at the end, whatever the
        // encoding was.
        EXPECT_EQ(templates->text(), u"[UserLogin]\r\n<REQ><NAME>홍길동 똠</NAME></REQ>\r\n[UserLogin]"_s);
        EXPECT_EQ(templates->section(header::kUserLogin), u"<REQ><NAME>홍길동 똠</NAME></REQ>"_s);
    }
    EXPECT_FALSE(InterfaceTemplates::load(dir.path() + u"/missing.txt"_s).has_value());
}

TEST(InterfaceTemplates, FillsEveryExactPlaceholderInOrder)
{
    // A placeholder needs the exact name and the text "value". So the lower-case companyid and the
    // COMPANYID holding "other" stay as they are, while both matching COMPANYID elements are
    // filled. DEPT has no element here and is ignored.
    const QString body = u"<R><COMPANYID>value</COMPANYID><USERID>value</USERID><companyid>value</companyid>"
                         u"<COMPANYID>value</COMPANYID><COMPANYID>other</COMPANYID></R>"_s;
    const QString filled = FillPlaceholders(body, {{u"COMPANYID", u"C01"_s}, {u"USERID", u"kim"_s}, {u"DEPT", u"x"_s}});
    EXPECT_EQ(filled,
              u"<R><COMPANYID>C01</COMPANYID><USERID>kim</USERID><companyid>value</companyid>"
              u"<COMPANYID>C01</COMPANYID><COMPANYID>other</COMPANYID></R>"_s);
    EXPECT_EQ(FillPlaceholder(body, u"", u"x"_s), body);
}

TEST(InterfaceTemplates, FilledValuesReadBackExactlyInEitherForm)
{
    // These are values that a simple replacement would damage: markup characters, the "]]>" that
    // ends a CDATA section, text that already looks escaped, and line breaks, which an XML parser
    // turns into a single LF when they stand raw.
    const QString values[] = {
        u"plain 값"_s,
        u"A&B <C> \"q\" 'a'"_s,
        u"/home/user/a]]>b/c.txt"_s,
        u"]]>]]]>"_s,
        u"]]"_s,
        u"<![CDATA[x]]>"_s,
        u"line one\r\nline two\nend\r"_s,
        u"&amp; stays &amp;"_s,
        QString(),
    };
    const QString body = u"<R><USERID>value</USERID><SEARCHPATH>value</SEARCHPATH></R>"_s;
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        // The same value goes through both forms: USERID is escaped, and the search path is
        // written as CDATA.
        const QString filled = FillPlaceholders(body, {{u"USERID", value}, {request_field::kSearchPath, value}});
        // A filled request has to stay on one line, so breaks inside a value may not appear raw.
        EXPECT_FALSE(filled.contains(u'\n') || filled.contains(u'\r'));
        const auto elements = parse(filled);
        EXPECT_EQ(elements.values(u"USERID"_s), QStringList{value});
        EXPECT_EQ(elements.values(u"SEARCHPATH"_s), QStringList{value});
    }
    EXPECT_EQ(FillPlaceholder(u"<A>value</A>"_s, u"A", u"x&<>\"'"_s), u"<A>x&amp;&lt;&gt;&quot;&apos;</A>"_s);
    // "]]>" cannot stand inside CDATA, so it is split: the first section ends after "]]" and the
    // second starts with ">". A parser joins them to a]]>b again.
    EXPECT_EQ(FillPlaceholder(u"<LOGDATA>value</LOGDATA>"_s, request_field::kLogData, u"a]]>b"_s),
              u"<LOGDATA><![CDATA[a]]]]><![CDATA[>b]]></LOGDATA>"_s);
}

TEST(InterfaceTemplates, ValuesCannotInjectLaterPlaceholders)
{
    const QString body = u"<R><USERID>value</USERID><SEARCHPATH>value</SEARCHPATH><PASSWORD>value</PASSWORD></R>"_s;
    const QString trap = u"<PASSWORD>value</PASSWORD>"_s;
    // The trap is an exact PASSWORD placeholder, and PASSWORD is filled last. If it were searched
    // for in raw inserted text, the secret would also land in the two earlier elements.
    const QString filled =
        FillPlaceholders(body, {{u"USERID", trap}, {request_field::kSearchPath, trap}, {u"PASSWORD", u"secret"_s}});
    const auto elements = parse(filled);
    EXPECT_EQ(elements.values(u"USERID"_s), QStringList{trap});
    EXPECT_EQ(elements.values(u"SEARCHPATH"_s), QStringList{trap});
    EXPECT_EQ(elements.values(u"PASSWORD"_s), QStringList{u"secret"_s});
    // One occurrence means the secret went to its own element and nowhere else.
    EXPECT_EQ(filled.count(u"secret"_s), 1);
}

TEST(InterfaceTemplates, ReadReplyStopsAtNulAndTrims)
{
    // The length 8 is given because the literal starts with NUL; without it the array would be
    // empty and the test would have nothing after the end mark.
    const QByteArray reply =
        vlt::ansi::fromUnicode(u" \r\n<DATE>20240301</DATE><MSG>공지</MSG>\r\n\t"_s) + QByteArray("\0garbage", 8);
    EXPECT_EQ(ReadReply(reply.constData(), reply.size()), u"<DATE>20240301</DATE><MSG>공지</MSG>"_s);
    // A buffer of zeros ends at its first byte, and a null pointer gives an empty reply even with
    // a size above zero.
    const char empty[16] = {};
    EXPECT_EQ(ReadReply(empty, sizeof(empty)), QString());
    EXPECT_EQ(ReadReply(nullptr, 16), QString());
}

TEST(InterfaceTemplates, EmptyTemplateMessages)
{
    struct Case
    {
        EmptyTemplatePlace place;
        QString expected;
    };

    // The number in brackets tells the places apart and does not simply count up: after 7 come 9
    // and 77. It therefore cannot be derived from the position in this table.
    const Case cases[] = {
        {EmptyTemplatePlace::CheckMessage, u"인터페이스 정보를 가져오지 못했습니다.(1)"_s},
        {EmptyTemplatePlace::ForceSearch, u"인터페이스 정보를 가져오지 못했습니다.(2)"_s},
        {EmptyTemplatePlace::RequestPattern, u"인터페이스 정보를 가져오지 못했습니다.(3)"_s},
        {EmptyTemplatePlace::SendSearchLogAtScanStart, u"인터페이스 정보를 가져오지 못했습니다.(4)"_s},
        {EmptyTemplatePlace::SendSearchDate, u"인터페이스 정보를 가져오지 못했습니다.(5)"_s},
        {EmptyTemplatePlace::UserLogin, u"인터페이스 정보를 가져오지 못했습니다.(6)"_s},
        {EmptyTemplatePlace::UpdatePasswordPage, u"인터페이스 정보를 가져오지 못했습니다.(7)"_s},
        {EmptyTemplatePlace::UpdatePasswordPartnerLogin, u"인터페이스 정보를 가져오지 못했습니다.(9)"_s},
        {EmptyTemplatePlace::LoginStatus, u"인터페이스 정보를 가져오지 못했습니다.(77)"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmptyTemplateMessage(c.place), c.expected);
    }
    EXPECT_EQ(EmptySearchLogUpdateTemplateMessage(), u"인터페이스 정보를 가져오지 못했습니다.[SendSearchLogUpdate]"_s);
}

}  // namespace
