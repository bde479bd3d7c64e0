#pragma once

#include <cstdint>

namespace vlt::server {

// New passwords: never shorter than this, whatever the policy says, and never longer than the
// ceiling (bounds the hashing work a request can ask for).
inline constexpr int kPasswordFloor = 8;
inline constexpr int kPasswordCeiling = 128;

// The server's time limits and failed-login limits.
struct Limits
{
    // Failed logins counted per account and per source address within the window.
    std::int64_t failureWindowSeconds = 300;
    std::int64_t failuresPerAccount = 5;
    std::int64_t failuresPerSource = 30;
    // A session ends after this long without a request, and after the lifetime in any case.
    std::int64_t sessionIdleSeconds = std::int64_t{24} * 3600;
    std::int64_t sessionLifetimeSeconds = std::int64_t{30} * 24 * 3600;
    // A password change without the current password needs a password check this recent.
    std::int64_t passwordCheckValiditySeconds = 300;
};

}  // namespace vlt::server
