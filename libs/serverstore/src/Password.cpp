#include "vlt/server/Password.h"

#include <sodium.h>

namespace vlt::server {

namespace {

// Why: OWASP's minimum for Argon2id (19 MiB, two passes, one lane); see the decision page on
// password hashing for the measured cost.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = std::size_t{19} * 1024 * 1024;
constexpr std::string_view kArgon2idPrefix = "$argon2id$";

bool ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

tl::expected<std::string, std::string> hashPassword(std::string_view password)
{
    if (!ensureSodium()) {
        return tl::make_unexpected(std::string("libsodium could not start"));
    }
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        return tl::make_unexpected(std::string("password hashing ran out of memory"));
    }
    return std::string(out);
}

bool verifyPassword(std::string_view verifier, std::string_view password)
{
    if (password.empty() || verifier.empty() || verifier.size() >= crypto_pwhash_STRBYTES
        || verifier.substr(0, kArgon2idPrefix.size()) != kArgon2idPrefix || !ensureSodium()) {
        return false;
    }
    // Why: libsodium wants a NUL-terminated verifier; a string_view need not be one.
    char stored[crypto_pwhash_STRBYTES] = {};
    verifier.copy(stored, verifier.size());
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

}  // namespace vlt::server
