#pragma once

#include <functional>

#include <QString>

#include "vlt/client/scan/DocumentFilter.h"

namespace vlt::client {

// Turns an image into text at `output` in the helper's two passes: GPC (the page work, waited
// for), then SOF (the text), which runs even when GPC could not start. After GPC the TIFF page
// counter is set back to "0" through `resetTiffCounter` (false when it could not be written).
// The input is `tempCopy` when it is given and exists, else `file`.
[[nodiscard]] FilterStep runImageFilter(FilterLink& filter,
                                        FilterServer* server,
                                        TraceLog& trace,
                                        int channel,
                                        const std::function<bool()>& resetTiffCounter,
                                        const QString& file,
                                        const QString& output,
                                        const QString& tempCopy = {});

}  // namespace vlt::client
