#pragma once

#include <initializer_list>
#include <utility>

#include <QString>
#include <QStringView>

#include "vlt/client/foundation/ClientError.h"

namespace vlt::client {

// The server request templates: the whole text of the template file, read once at start and kept.
class InterfaceTemplates
{
public:
    InterfaceTemplates() = default;

    explicit InterfaceTemplates(QString text)
        : m_text(std::move(text))
    {}

    // Reads the template file: CP949 text unless it starts with a Unicode byte-order mark (UTF-8 or
    // UTF-16); its lines are joined by CR LF. Fails only when the file cannot be read.
    [[nodiscard]] static Result<InterfaceTemplates> load(const QString& path);

    // The whole template text.
    [[nodiscard]] const QString& text() const { return m_text; }

    // The template body under `header`; empty when the request has no template.
    [[nodiscard]] QString section(QStringView header) const;

private:
    QString m_text;
};

// How a value is placed into its element.
enum class PlaceholderForm
{
    Plain,  // XML-escaped element text
    CData,  // a CDATA section (paths and log data)
};

// A placeholder and its value, for filling several in order. The tag is one of the request field
// constants or a literal.
struct PlaceholderValue
{
    QStringView tag;
    QString value;
};

// The text between the first occurrence of `header` and the next one, both found without regard to
// case, with every CR LF pair removed and blanks and control characters trimmed from both ends.
// Empty when the header occurs fewer than two times.
[[nodiscard]] QString ExtractSection(QStringView text, QStringView header);

// Replaces every "<TAG>value</TAG>" of `body` (exact, case-sensitive) by the element holding `value`.
// Plain values are XML-escaped; CDATA values are split so that nothing in them can close the section.
// Line breaks in a value become character references, so a filled request stays one line, and no
// value can inject a later placeholder.
[[nodiscard]] QString FillPlaceholder(const QString& body, QStringView tag, const QString& value, PlaceholderForm form);

// As above, in the form the tag calls for: CDATA for the search path and the log data, plain otherwise.
[[nodiscard]] QString FillPlaceholder(const QString& body, QStringView tag, const QString& value);

// Fills the placeholders one after the other, in the order given, each in its tag's form.
[[nodiscard]] QString FillPlaceholders(QString body, std::initializer_list<PlaceholderValue> values);

// The form a placeholder tag is filled in.
[[nodiscard]] PlaceholderForm FormOf(QStringView tag);

// A reply buffer read as NUL-terminated CP949 text of at most `size` bytes, trimmed. Empty means
// the server had nothing to say.
[[nodiscard]] QString ReadReply(const char* buffer, qsizetype size);

}  // namespace vlt::client
