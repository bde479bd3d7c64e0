#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vlt/extract/FilterCommand.h>

// The document task on plain text (TXT, CSV and whatever the magic table does not know), done
// without loading any reader: most files of a scan are plain text.
namespace vlt::filterlink {

// The output is written beside its final name and renamed at the end, so that a reader never
// sees half a file; a helper killed at its deadline leaves only this name behind.
[[nodiscard]] std::string partialName(const std::string& output);

// Runs the document task when the input's first bytes announce no other format and returns its
// exit code; nothing when the input is for a reader (the module's task then).
[[nodiscard]] std::optional<int> plainTextTask(const extract::FilterCommand& command, std::uint64_t maxOutputBytes);

}  // namespace vlt::filterlink
