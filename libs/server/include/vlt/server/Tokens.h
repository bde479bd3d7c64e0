#pragma once

#include <string>
#include <string_view>

namespace vlt::server {

// A fresh session token: 32 random bytes, base64url without padding (43 characters).
[[nodiscard]] std::string newSessionToken();

// The lower-case hex SHA-256 of `token`: the only form in which a token is stored.
[[nodiscard]] std::string tokenHash(std::string_view token);

// Whether `token` has the form newSessionToken gives.
[[nodiscard]] bool wellFormedToken(std::string_view token);

// Whether `key` is a log record key: exactly 32 hex digits.
[[nodiscard]] bool wellFormedLogKey(std::string_view key);

}  // namespace vlt::server
