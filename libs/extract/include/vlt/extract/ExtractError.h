#pragma once

#include <vlt/core/Result.h>

namespace vlt::extract {

// Why an extraction failed. Outcomes such as binary input, a cut text or a locked document are not
// failures: they are told by the value of a successful result.
enum class ExtractErrc
{
    ReadFailed = 1,  // the input could not be read
    WriteFailed,     // the text could not be written
};

template <class T> using Result = Expected<T, ExtractErrc>;

}  // namespace vlt::extract
