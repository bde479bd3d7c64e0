#pragma once

#include <string>

namespace vlt::extract {

// The folder of the running program with a trailing '/', where the helper's modules live; empty
// when it cannot be read.
[[nodiscard]] std::string programFolder();

// Opens the module `fileName` beside the program and returns its exported `entryName`; the module
// stays loaded for the life of the process. Null when either fails; `error` (when given) then
// says why.
[[nodiscard]] void* moduleEntry(const char* fileName, const char* entryName, std::string* error = nullptr);

}  // namespace vlt::extract
