#pragma once

#include <string>

namespace vlt::extract {

// The folder of the running program with a trailing '/', where the helper's modules live; empty
// when it cannot be read.
[[nodiscard]] std::string programFolder();

}  // namespace vlt::extract
