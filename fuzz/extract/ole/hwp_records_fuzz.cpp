// HWP section records: the first byte picks plain records, a raw-deflate stream (with a small
// inflate budget) or an encrypted distribution stream; the rest is the stream.

#include <cstdint>

#include "FuzzSink.h"
#include "ole/HwpText.h"

using namespace vlt::extract::ole;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    FuzzSink sink;
    switch (data[0] % 3) {
    case 0:
        (void)hwp::writeSectionText(stream, sink.text());
        break;
    case 1: {
        hwp::SectionReader reader(sink.text());
        qint64 budget = 1 << 20;
        (void)hwp::inflateSection(stream, reader, &budget);
        if (budget < 0) {
            std::abort();
        }
        break;
    }
    default:
        if (const auto plain = hwp::decryptViewText(stream)) {
            (void)hwp::writeSectionText(*plain, sink.text());
        }
        break;
    }
    (void)hwp::parseFileHeader(stream);
    sink.check();
    return 0;
}
