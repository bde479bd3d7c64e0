/*
 * Hashes `length` bytes with SHA-256 and writes 64 lowercase hex digits plus a terminating zero,
 * so a non-null output buffer must hold 65 bytes; the result is 64, or 0 for refused arguments.
 */
#include "vlt/link/ExpHash.h"

#include <array>

#include <openssl/sha.h>

int Exp_GetHashStr(const char* text, int length, char* output) noexcept
{
    if (output == nullptr) {
        return 0;
    }
    output[0] = '\0';
    if ((text == nullptr && length != 0) || length < 0) {
        return 0;
    }
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    static constexpr unsigned char kNothing = 0;
    const auto* bytes = text != nullptr ? reinterpret_cast<const unsigned char*>(text) : &kNothing;
    SHA256(bytes, static_cast<size_t>(length), digest.data());
    constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < digest.size(); ++i) {
        // High nibble first: digest byte 0xA7 becomes "a7".
        output[2 * i] = kHex[digest[i] >> 4];
        output[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    output[2 * digest.size()] = '\0';
    return static_cast<int>(2 * digest.size());
}
