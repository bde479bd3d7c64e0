/*
 * Keeps settings as an ordered list of name and value pairs and converts it from and to a flat XML
 * text under one root element. Lookups are linear and setValue replaces in place, so a parsed
 * document keeps its key order when written again. Encryption and files are left to the callers.
 */
#include "vlt/client/startup/SettingsDocument.h"

#include <QXmlStreamReader>

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QString kRootName = u"Info"_s;

QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        // An XML parser turns a literal CR or CRLF into LF; the character reference lets values
        // with Windows line ends survive the round trip.
        case u'\r':
            out += QStringLiteral("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace

const QString SettingsDocument::kDeclaration = u"<?xml version=\"1.0\"?>"_s;
const QString SettingsDocument::kEmptyText = u"<?xml version=\"1.0\"?>\r\n<Info></Info>"_s;

SettingsDocument::SettingsDocument() = default;

// The match is exact: a declaration that also names an encoding is refused.
bool SettingsDocument::hasDeclaration(const QString& text)
{
    return text.contains(kDeclaration);
}

std::optional<SettingsDocument> SettingsDocument::parse(const QString& text)
{
    if (!hasDeclaration(text)) {
        return std::nullopt;
    }
    // Why: a flat reader keeps whitespace-only values (a blank value means something different
    // from an empty one), which a DOM parser would drop.
    QXmlStreamReader reader(text);
    SettingsDocument document;
    if (!reader.readNextStartElement() || reader.name() != kRootName) {
        return std::nullopt;
    }
    while (reader.readNextStartElement()) {
        // Braces evaluate left to right, so the name is taken before readElementText moves the
        // reader to the end tag.
        Key key{reader.name().toString(), reader.readElementText(QXmlStreamReader::IncludeChildElements)};
        document.m_keys.append(std::move(key));
    }
    // Reading on to the end brings out errors behind the root element, which would otherwise pass
    // unnoticed.
    while (!reader.atEnd()) {
        reader.readNext();
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return document;
}

const SettingsDocument::Key* SettingsDocument::find(const QString& name) const
{
    for (const Key& key : m_keys) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

bool SettingsDocument::has(const QString& key) const
{
    return find(key) != nullptr;
}

// A missing key and an empty value look alike here; callers that must tell them apart ask has()
// first.
QString SettingsDocument::value(const QString& key) const
{
    const Key* found = find(key);
    return found ? found->value : QString();
}

void SettingsDocument::setValue(const QString& key, const QString& value)
{
    for (Key& existing : m_keys) {
        if (existing.name == key) {
            existing.value = value;
            return;
        }
    }
    m_keys.append(Key{key, value});
}

// Only values are escaped, so key names must be valid element names.
QString SettingsDocument::toText() const
{
    QString text = kDeclaration + QStringLiteral("\r\n<Info>");
    for (const Key& key : m_keys) {
        text +=
            QStringLiteral("\r\n  <") + key.name + u'>' + escaped(key.value) + QStringLiteral("</") + key.name + u'>';
    }
    text += m_keys.isEmpty() ? QStringLiteral("</Info>") : QStringLiteral("\r\n</Info>");
    return text;
}

}  // namespace vlt::client
