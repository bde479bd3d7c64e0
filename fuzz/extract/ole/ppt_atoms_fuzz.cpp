// PowerPoint records: containers, text atoms and the encryption marks.

#include <cstdint>

#include "FuzzSink.h"
#include "ole/PowerPointText.h"

using namespace vlt::extract::ole;

// Gives both parsers the same bytes and ignores their results, so rejecting a stream is no
// failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView stream(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzSink sink;
    (void)ppt::currentUserEncrypted(stream);
    (void)ppt::writePresentationText(stream, sink.text());
    // Comes last because it finishes the text buffer before comparing sizes.
    sink.check();
    return 0;
}
