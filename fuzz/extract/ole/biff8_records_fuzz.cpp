// BIFF8 workbook records, shared strings with CONTINUE records and cells.

#include <cstdint>

#include "FuzzSink.h"
#include "ole/Biff8Text.h"

using namespace vlt::extract::ole;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSink sink;
    (void)biff8::writeWorkbookText(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                                   sink.text());
    sink.check();
    return 0;
}
