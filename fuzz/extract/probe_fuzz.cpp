// Probes arbitrary bytes for their format and streams them through the plain-text extractor in
// small chunks, checking that the output cap holds and that the extractor never fails on input.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QBuffer>
#include <QByteArray>

#include "vlt/extract/FormatProbe.h"
#include "vlt/extract/TextExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)vlt::extract::probeFormat(bytes, u"input.txt");
    (void)vlt::extract::detectEncoding(std::string_view(bytes.constData(), size));

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    vlt::extract::TextLimits limits;
    limits.chunkBytes = 67;
    limits.maxOutputBytes = 1024;
    const auto report = vlt::extract::extractPlainText(in, out, limits);
    if (!report || report->bytesWritten > limits.maxOutputBytes || report->bytesWritten != out.data().size()) {
        std::abort();
    }
    return 0;
}
