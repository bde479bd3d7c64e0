#pragma once

#include <cstdint>

#include <vlt/extract/FilterCommand.h>

// Every task but plain text runs in the readers module (libvlt_filter.so beside the program): it
// carries Qt and the document, archive and image libraries, which a plain-text task never loads.
namespace vlt::filterlink {

// The module's entry: runs one task and returns its exit code (vlt::extract::FilterExit).
// `task` is the FilterTask's value; paths are NUL-terminated bytes.
using ReaderTaskEntry = int (*)(int task, const char* input, const char* output, std::int64_t maxOutputBytes);

inline constexpr const char* kReaderModuleFile = "libvlt_filter.so";
inline constexpr const char* kReaderModuleEntry = "vlt_filter_run_task";

// Runs `command` in the readers module, loading it on first use; kExitUnsupported (with a line on
// stderr) when the module cannot be loaded.
[[nodiscard]] int runInReaderModule(const extract::FilterCommand& command, std::int64_t maxOutputBytes);

}  // namespace vlt::filterlink
