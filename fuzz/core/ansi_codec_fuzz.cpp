// Decodes arbitrary bytes as CP949 and checks that text made of code-page characters survives a
// round trip.

#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "vlt/core/AnsiCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = vlt::ansi::toUnicode(bytes);
    if (!text.contains(QChar::ReplacementCharacter) && !bytes.contains('\0')) {
        const QByteArray again = vlt::ansi::fromUnicode(text);
        if (vlt::ansi::toUnicode(again) != text) {
            std::abort();
        }
    }
    return 0;
}
