// Feeds arbitrary bytes to the ZIP-and-XML reader as a whole document: the format refinement must
// leave the input where it found it, and extraction must end with an outcome within the text cap.

#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>

#include "vlt/extract/FormatCodes.h"
#include "zipxml/ZipDocuments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    (void)vlt::extract::zipxml::refineCode(in, vlt::extract::code::kZip);
    if (in.pos() != 0) {
        std::abort();
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    vlt::extract::TextLimits limits;
    limits.maxOutputBytes = 4096;
    const auto outcome = vlt::extract::zipxml::extractText(in, out, limits);
    if (!outcome || out.data().size() > limits.maxOutputBytes) {
        std::abort();
    }
    return 0;
}
