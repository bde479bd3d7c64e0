#pragma once

#include <algorithm>

#include <QByteArray>

namespace vlt::link {

// Bytes of the longest prefix of the CP949 `text` that fits in `limit` bytes without splitting a
// double-byte character.
inline qsizetype cp949PrefixLength(const QByteArray& text, qsizetype limit)
{
    qsizetype length = 0;
    while (length < text.size()) {
        const auto lead = static_cast<unsigned char>(text[length]);
        const qsizetype width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        if (length + width > limit) {
            break;
        }
        length += width;
    }
    return std::min(length, text.size());
}

}  // namespace vlt::link
