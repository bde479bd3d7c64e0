// The Word piece table: the first four bytes give the length of the WordDocument stream, the
// table stream is what follows it.

#include <cstdint>

#include <QtEndian>

#include "FuzzSink.h"
#include "ole/WordText.h"

using namespace vlt::extract::ole;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 4, static_cast<qsizetype>(size - 4));
    const qsizetype split = std::min<qsizetype>(qFromLittleEndian<quint32>(data), rest.size());
    FuzzSink sink;
    (void)word::tableStreamName(rest.first(split));
    (void)word::writeWordText(rest.first(split), rest.sliced(split), sink.text());
    sink.check();
    return 0;
}
