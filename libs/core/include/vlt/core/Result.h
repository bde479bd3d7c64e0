#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace vlt {

// A failure as a value: a code the caller can branch on and a detail for the trace.
struct Error
{
    int code = 0;
    QString detail;
};

template <class T> using Result = tl::expected<T, Error>;

// Result<void> for operations that only succeed or fail.
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(int code, QString detail = {})
{
    return tl::unexpected<Error>(Error{code, std::move(detail)});
}

}  // namespace vlt
