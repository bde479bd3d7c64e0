#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The files of a helper task, opened the same way by the program and by its readers module.
namespace vlt::extract {

// The cap on the text of one task: past it the text is cut (exit 6).
inline constexpr std::int64_t kTaskTextCapBytes = 64LL * 1024 * 1024;

// The output is written beside its final name and renamed at the end, so that a reader never
// sees half a file; a helper killed at its deadline leaves only this name behind.
[[nodiscard]] std::string partialName(const std::string& output);

// Opens a regular file for reading; -1 for anything else (a FIFO never blocks us).
[[nodiscard]] int openRegularInput(const std::string& path);

// Creates the partial output file of `output` (owner only: it holds a document's text) for
// writing; -1 when it cannot.
[[nodiscard]] int createPartialOutput(const std::string& output);

// Writes all of `bytes` to `fd`, going on after interruptions; false on an error.
[[nodiscard]] bool writeAllTo(int fd, std::string_view bytes);

}  // namespace vlt::extract
