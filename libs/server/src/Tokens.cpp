/*
 * Makes session tokens, hashes them and checks the form of tokens and log keys. A token is 32
 * random bytes written in a 64-character alphabet; newSessionToken and wellFormedToken share its
 * length and alphabet, so a change to either affects both making and checking.
 */
#include "vlt/server/Tokens.h"

#include <array>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace vlt::server {
namespace {

constexpr std::size_t kTokenBytes = 32;
// 32 bytes are 256 bits; at 6 bits a character, 42 characters hold 252, so a 43rd is needed.
constexpr std::size_t kTokenChars = 43;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

std::string newSessionToken()
{
    std::array<unsigned char, kTokenBytes + 1> bytes{};  // one spare zero byte closes the last group
    if (RAND_bytes(bytes.data(), static_cast<int>(kTokenBytes)) != 1) {
        // Why: without randomness no token is safe to hand out; the request fails with 503.
        throw std::runtime_error("no randomness for a session token");
    }
    std::string token;
    token.reserve(kTokenChars);
    for (std::size_t i = 0; i < kTokenBytes; i += 3) {
        const unsigned group = (unsigned{bytes[i]} << 16U) | (unsigned{bytes[i + 1]} << 8U)
                               | (i + 2 < kTokenBytes ? unsigned{bytes[i + 2]} : 0U);
        token += kAlphabet[(group >> 18U) & 63U];
        token += kAlphabet[(group >> 12U) & 63U];
        token += kAlphabet[(group >> 6U) & 63U];
        // The last group starts at i = 30 with two bytes left and gives three characters: ten full
        // groups make 40, plus 3 is 43.
        if (i + 2 < kTokenBytes) {
            token += kAlphabet[group & 63U];
        }
    }
    // Unlike a plain memset, this wipe is not optimised away.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return token;
}

std::string tokenHash(std::string_view token)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest.data());
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // High half first, so byte 10 becomes "0a" and a digest 64 characters.
        hex += kHex[byte >> 4U];
        hex += kHex[byte & 15U];
    }
    return hex;
}

bool wellFormedToken(std::string_view token)
{
    return token.size() == kTokenChars && token.find_first_not_of(kAlphabet) == std::string_view::npos;
}

// Accepts both letter cases and leaves the key as it came.
bool wellFormedLogKey(std::string_view key)
{
    return key.size() == 32 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

}  // namespace vlt::server
