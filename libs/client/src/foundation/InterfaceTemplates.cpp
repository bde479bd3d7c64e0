#include "vlt/client/foundation/InterfaceTemplates.h"

#include <QFile>
#include <QStringDecoder>

#include "foundation/TextLines.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TextFields.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Element text with the five XML specials escaped; line breaks become character references so
// that the request stays on one line.
QString escapeText(const QString& value)
{
    QString out;
    out.reserve(value.size() + value.size() / 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&apos;";
            break;
        case u'\r':
            out += u"&#13;";
            break;
        case u'\n':
            out += u"&#10;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// `value` as one or more adjacent CDATA sections that read back as `value`.
// Why: a "]]>" in the value would close the section early, so it is split across two sections;
// every '<' ends its section too, so that no text in the value can look like a placeholder that is
// filled later; line breaks go between sections as character references.
QString wrapCData(const QString& value)
{
    QString out = u"<![CDATA["_s;
    out.reserve(value.size() + 12);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u']' && QStringView(value).mid(i).startsWith(u"]]>")) {
            out += u"]]]]><![CDATA[>";
            i += 2;
        } else if (c == u'<') {
            out += u"<]]><![CDATA[";
        } else if (c == u'\r') {
            out += u"]]>&#13;<![CDATA[";
        } else if (c == u'\n') {
            out += u"]]>&#10;<![CDATA[";
        } else {
            out += c;
        }
    }
    out += u"]]>";
    return out;
}

}  // namespace

Result<InterfaceTemplates> InterfaceTemplates::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, u"cannot read "_s + path + u": "_s + file.errorString());
    }
    const QByteArray bytes = file.readAll();
    QString text;
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decode(*encoding);  // drops the byte-order mark
        text = decode(bytes);
    } else {
        text = ansi::toUnicode(bytes);
    }
    return InterfaceTemplates(SplitTextLines(text).join(u"\r\n"_s));
}

QString InterfaceTemplates::section(QStringView header) const
{
    return ExtractSection(m_text, header);
}

QString ExtractSection(QStringView text, QStringView header)
{
    if (header.isEmpty()) {
        return {};
    }
    const qsizetype first = text.indexOf(header, 0, Qt::CaseInsensitive);
    if (first < 0) {
        return {};
    }
    const QStringView rest = text.mid(first + header.size());
    const qsizetype next = rest.indexOf(header, 0, Qt::CaseInsensitive);
    if (next < 0) {
        return {};
    }
    QString body = rest.left(next).toString();
    body.remove(u"\r\n"_s);
    return TrimBlanks(body);
}

QString FillPlaceholder(const QString& body, QStringView tag, const QString& value, PlaceholderForm form)
{
    if (tag.isEmpty()) {
        return body;
    }
    const QString open = u'<' + tag.toString() + u'>';
    const QString close = u"</"_s + tag.toString() + u'>';
    const QString placeholder = open + u"value" + close;
    const QString filled = open + (form == PlaceholderForm::CData ? wrapCData(value) : escapeText(value)) + close;
    return QString(body).replace(placeholder, filled, Qt::CaseSensitive);
}

QString FillPlaceholder(const QString& body, QStringView tag, const QString& value)
{
    return FillPlaceholder(body, tag, value, FormOf(tag));
}

QString FillPlaceholders(QString body, std::initializer_list<PlaceholderValue> values)
{
    for (const PlaceholderValue& item : values) {
        body = FillPlaceholder(body, item.tag, item.value);
    }
    return body;
}

PlaceholderForm FormOf(QStringView tag)
{
    return tag == request_field::kSearchPath || tag == request_field::kLogData ? PlaceholderForm::CData
                                                                               : PlaceholderForm::Plain;
}

QString ReadReply(const char* buffer, qsizetype size)
{
    if (buffer == nullptr || size <= 0) {
        return {};
    }
    return TrimBlanks(ansi::toUnicode(buffer, size));
}

}  // namespace vlt::client
