/*
 * Turns 8-bit and UTF-16LE bytes into `QString`s and passes collected text on to the sink. Text
 * gathers in a `TextBuffer` until `flush` hands it over in one piece; `finish` does the last flush
 * and turns a write error or the byte cap into a `StreamOutcome`.
 */
#include "OleText.h"

#include <array>

namespace vlt::extract::ole {
namespace {

// windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned bytes map to
// themselves as C1 controls do.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString fromCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<quint8>(bytes[i]);
        // Byte 0x80 takes entry 0, the euro sign 0x20AC; bytes below 0x80 or from 0xA0 up keep
        // their value.
        out[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(kCp1252High[byte - 0x80]) : QChar(char16_t(byte));
    }
    return text;
}

QString fromUtf16Le(QByteArrayView bytes)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        out[i] = QChar(le16(bytes, 2 * i));
    }
    return text;
}

bool TextBuffer::flush()
{
    if (m_text.isEmpty()) {
        return true;
    }
    // Read before the buffer is cleared, since `atLineStart` relies on it while the buffer is
    // empty.
    m_lineStart = m_text.endsWith(u'\n');
    m_wroteAny = true;
    const bool ok = m_sink.write(m_text);
    m_text.clear();
    return ok;
}

StreamOutcome TextBuffer::finish()
{
    if (!flush()) {
        return StreamOutcome::WriteFailed;
    }
    return m_sink.capped() ? StreamOutcome::Capped : StreamOutcome::Done;
}

}  // namespace vlt::extract::ole
