#pragma once

#include <optional>

#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::engine {

// The worker kind of a file by its name's extension: the 17 document extensions, the 7 image
// extensions and the archive extensions the archive worker can open; nothing for any other file or
// for a kind whose switch in `request` is off.
std::optional<WorkerKind> kindOfFileName(const QString& fileName, const LaunchRequest& request);

// The word the progress rows show for a kind: "문서", "이미지" or "압축".
QString kindWord(WorkerKind kind);

}  // namespace vlt::engine
