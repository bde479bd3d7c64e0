// Whole compound files through libgsf: the format refinement and the text of each kind.

#include <cstdint>
#include <cstdlib>

#include <QBuffer>

#include "ole/OleDocuments.h"
#include "vlt/extract/FormatCodes.h"

// Passes one read-only buffer through refinement and then extraction, aborting when either breaks
// its promise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    (void)vlt::extract::ole::refineCode(in, vlt::extract::code::kOleDocument);
    // Extraction reuses this buffer, so refinement must leave the read position at 0.
    if (in.pos() != 0) {
        std::abort();
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    vlt::extract::TextLimits limits;
    limits.maxOutputBytes = 4096;
    const auto outcome = vlt::extract::ole::extractText(in, out, limits);
    // Damaged input must still give an outcome; 4096 bytes of output pass, 4097 abort.
    if (!outcome || out.data().size() > limits.maxOutputBytes) {
        std::abort();
    }
    return 0;
}
