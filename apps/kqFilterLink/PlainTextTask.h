#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vlt/extract/FilterCommand.h>

// The document task on plain text (TXT, CSV and whatever the magic table does not know), done
// without loading any reader: most files of a scan are plain text.
namespace vlt::filterlink {

// Runs the document task when the input's first bytes announce no other format and returns its
// exit code; nothing when the input is for a reader (the module's task then).
[[nodiscard]] std::optional<int> plainTextTask(const extract::FilterCommand& command, std::uint64_t maxOutputBytes);

}  // namespace vlt::filterlink
