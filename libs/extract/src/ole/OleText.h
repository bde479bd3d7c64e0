#pragma once

#include <cstring>

#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <vlt/extract/TextSink.h>

// Pieces shared by the stream parsers of OLE documents.
namespace vlt::extract::ole {

// How the parse of one stream ended.
enum class StreamOutcome
{
    Done,         // all the text of the stream is out (possibly none)
    Locked,       // the stream says it is encrypted
    Malformed,    // the stream's structure is broken
    Unsupported,  // an older version of the format that this reader does not know
    Capped,       // the sink hit its byte cap
    WriteFailed,  // the sink could not write
};

// Little-endian reads; the caller checks the bounds.
inline quint16 le16(QByteArrayView bytes, qsizetype at)
{
    quint16 value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return qFromLittleEndian(value);
}

inline quint32 le32(QByteArrayView bytes, qsizetype at)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return qFromLittleEndian(value);
}

// True when [at, at + length) lies inside `bytes`, without overflow.
inline bool fits(QByteArrayView bytes, qint64 at, qint64 length)
{
    return at >= 0 && length >= 0 && at <= bytes.size() && length <= bytes.size() - at;
}

// Characters of a windows-1252 byte string (8-bit Word pieces, BIFF and PowerPoint byte text).
[[nodiscard]] QString fromCp1252(QByteArrayView bytes);

// Characters of UTF-16LE bytes (an odd last byte is dropped).
[[nodiscard]] QString fromUtf16Le(QByteArrayView bytes);

// Collects text and hands it to the sink in pieces large enough to convert cheaply.
class TextBuffer
{
public:
    explicit TextBuffer(TextSink& sink)
        : m_sink(sink)
    {}

    void append(QChar c) { m_text.append(c); }

    void append(QStringView text) { m_text.append(text); }

    // Ends the current line with "\r\n".
    void endLine() { m_text.append(u"\r\n"); }

    // True when nothing was appended since the last line end (or ever).
    [[nodiscard]] bool atLineStart() const { return m_text.isEmpty() ? m_lineStart : m_text.endsWith(u'\n'); }

    // Writes out what was collected once it is large; false on a write error.
    [[nodiscard]] bool flushIfLarge() { return m_text.size() < kLargeChars || flush(); }

    // Writes out what was collected; false on a write error.
    [[nodiscard]] bool flush();

    // Done, Capped or WriteFailed after a final flush.
    [[nodiscard]] StreamOutcome finish();

    [[nodiscard]] bool capped() const { return m_sink.capped(); }

    // True once any text reached the sink or waits in the buffer.
    [[nodiscard]] bool wroteAny() const { return m_wroteAny || !m_text.isEmpty(); }

private:
    static constexpr qsizetype kLargeChars = qsizetype{32} * 1024;

    TextSink& m_sink;
    QString m_text;
    bool m_lineStart = true;
    bool m_wroteAny = false;
};

}  // namespace vlt::extract::ole
