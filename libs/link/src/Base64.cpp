#include "Base64.h"

#include <array>
#include <cstdint>

namespace vlt::link::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

}  // namespace

QByteArray encode(QByteArrayView bytes)
{
    // Why: written through a pointer into a buffer of the final size; appending byte by byte
    // made encoding a large text a hot spot.
    QByteArray text((bytes.size() * 4 + 2) / 3, Qt::Uninitialized);
    char* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
        *out++ = kAlphabet[group & 0x3F];
    }
    const qsizetype rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t group = std::uint32_t{in[i]} << 16;
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
    }
    return text;
}

std::optional<QByteArray> decode(QByteArrayView text)
{
    // Why: a trailing group of one character cannot carry a whole byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    QByteArray bytes(text.size() * 3 / 4, Qt::Uninitialized);
    char* out = bytes.data();
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        const std::uint8_t value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kInvalid) {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *out++ = static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    // Why: non-zero leftover bits would give a second text for the same bytes, so a changed
    // character could slip through unnoticed.
    if ((accumulator & ((1U << bits) - 1U)) != 0) {
        return std::nullopt;
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

}  // namespace vlt::link::base64
