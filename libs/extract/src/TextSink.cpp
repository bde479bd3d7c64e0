#include "vlt/extract/TextSink.h"

#include <algorithm>

#include "vlt/core/AnsiCodec.h"

namespace vlt::extract {

qsizetype cp949Boundary(QByteArrayView bytes)
{
    qsizetype i = 0;
    const qsizetype size = bytes.size();
    while (i < size) {
        const auto byte = static_cast<quint8>(bytes[i]);
        if (byte >= 0x81 && byte <= 0xFE) {
            if (i + 1 >= size) {
                return i;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return size;
}

bool TextSink::write(QStringView text)
{
    if (m_capped || text.isEmpty()) {
        return true;
    }
    QString copy = text.toString();
    copy.remove(QChar(u'\0'));
    QByteArray bytes = ansi::fromUnicode(copy);
    const qint64 room = std::max<qint64>(0, m_cap - m_written);
    if (bytes.size() > room) {
        bytes.truncate(cp949Boundary(QByteArrayView(bytes).first(room)));
        m_capped = true;
    }
    if (bytes.isEmpty()) {
        return true;
    }
    if (m_out.write(bytes) != bytes.size()) {
        return false;
    }
    m_written += bytes.size();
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
