#pragma once

#include <type_traits>
#include <utility>

#include <QString>

#include <tl/expected.hpp>

namespace vlt {

// An error code: a scoped enumeration, so that codes of different areas never mix and never pass
// for plain integers.
template <class Code>
concept ErrorCode = std::is_enum_v<Code> && !std::is_convertible_v<Code, std::underlying_type_t<Code>>;

// A failure as a value: a code of its area's error enumeration that the caller can branch on, and a
// message for the trace (or, where the area says so, for the user).
template <ErrorCode Code> struct Failure
{
    Code code{};
    QString message;
};

// A value or the failure that prevented it. Each area names its own:
//   namespace vlt::area { template <class T> using Result = Expected<T, AreaErrc>; }
template <class T, ErrorCode Code> using Expected = tl::expected<T, Failure<Code>>;

// The failure `code` with `message`, to return from a function giving an Expected of that code.
template <ErrorCode Code> [[nodiscard]] tl::unexpected<Failure<Code>> fail(Code code, QString message = {})
{
    return tl::unexpected<Failure<Code>>(Failure<Code>{code, std::move(message)});
}

}  // namespace vlt
