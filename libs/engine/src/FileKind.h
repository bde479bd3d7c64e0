#pragma once

#include <optional>

#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::engine {

// The worker kind of a file by its name's extension: the 17 document extensions, the 7 image
// extensions and the archive extensions the archive worker can open; nothing for any other file or
// for a kind whose switch in `request` is off.
std::optional<WorkerKind> kindOfFileName(const QString& fileName, const LaunchRequest& request);

}  // namespace vlt::engine
