/*
 * Converts each piece of text to CP949 and passes it to the device while counting bytes against
 * the cap. The first piece that does not fit is cut at a character boundary and closes the sink
 * for good.
 */
#include "vlt/extract/TextSink.h"

#include <algorithm>
#include <string>

#include "vlt/extract/PlainText.h"

namespace vlt::extract {

qsizetype cp949Boundary(QByteArrayView bytes)
{
    return static_cast<qsizetype>(
        cp949Boundary(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))));
}

bool TextSink::write(QStringView text)
{
    // Text after the cap is dropped but reported as success, so callers that want to stop early
    // must ask capped().
    if (m_capped || text.isEmpty()) {
        return true;
    }
    std::string bytes;
    appendCp949(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        bytes);
    const auto room = static_cast<std::size_t>(std::max<qint64>(0, m_cap - m_written));
    if (bytes.size() > room) {
        // With 3 bytes of room and two double-byte characters, the boundary is 2: one character
        // goes out and one byte of the cap stays unused.
        bytes.resize(cp949Boundary(std::string_view(bytes).substr(0, room)));
        m_capped = true;
    }
    if (bytes.empty()) {
        return true;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (m_out.write(bytes.data(), size) != size) {
        return false;
    }
    m_written += size;
    return true;
}

bool TextSink::writeUtf8(QByteArrayView utf8)
{
    return write(QString::fromUtf8(utf8));
}

bool TextSink::newline()
{
    return write(u"\r\n");
}

}  // namespace vlt::extract
