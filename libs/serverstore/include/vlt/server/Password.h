#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vlt::server {

// An Argon2id verifier of `password` in libsodium's crypto_pwhash_str form (salted, with its
// parameters). Fails only when the library cannot run (e.g. out of memory).
[[nodiscard]] tl::expected<std::string, std::string> hashPassword(std::string_view password);

// Whether `password` matches `verifier`, compared in constant time. An empty password or an empty
// or malformed verifier never matches.
[[nodiscard]] bool verifyPassword(std::string_view verifier, std::string_view password);

}  // namespace vlt::server
