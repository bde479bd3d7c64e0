#pragma once

#include <QIODevice>
#include <QString>
#include <QStringView>

namespace vlt::extract {

// Where an extractor writes the text it finds: converts to CP949 (characters outside it become
// '?', NULs are dropped) and stops at a byte cap without splitting a double-byte character.
class TextSink
{
public:
    TextSink(QIODevice& out, qint64 cap)
        : m_out(out)
        , m_cap(cap)
    {}

    // Appends `text`; false on a write error. Text past the cap is dropped and capped() turns true.
    [[nodiscard]] bool write(QStringView text);
    // Appends UTF-8 text.
    [[nodiscard]] bool writeUtf8(QByteArrayView utf8);
    // Appends a line break ("\r\n").
    [[nodiscard]] bool newline();

    [[nodiscard]] qint64 written() const { return m_written; }

    [[nodiscard]] bool capped() const { return m_capped; }

    [[nodiscard]] QString errorString() const { return m_out.errorString(); }

private:
    QIODevice& m_out;
    qint64 m_cap;
    qint64 m_written = 0;
    bool m_capped = false;
};

// Length of the longest prefix of CP949 `bytes` that does not end inside a double-byte character.
[[nodiscard]] qsizetype cp949Boundary(QByteArrayView bytes);

}  // namespace vlt::extract
