#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The CP949 (Unified Hangul Code) tables, read off the C library's converter at build time, and
// the per-character look-ups on them. No Qt: the extraction helper's plain-text path uses them
// before any library of ours that needs Qt is loaded.
namespace vlt::cp949 {

// Unicode of the double-byte pair (lead - 0x81) * 256 + trail; 0 when the pair is no character.
extern const char16_t kPairToUnicode[126 * 256];
// CP949 of each BMP character: 0 unmappable, 0x100 | b a single byte b, else lead << 8 | trail.
extern const std::uint16_t kUnicodeToCp949[65536];

inline constexpr char16_t kReplacement = 0xFFFD;

[[nodiscard]] inline bool isLead(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// The character of the pair `lead`, `trail` (lead must be a lead byte); 0 when it is none.
[[nodiscard]] inline char16_t pairToUnicode(unsigned char lead, unsigned char trail)
{
    return kPairToUnicode[(lead - 0x81) * 256 + trail];
}

// The CP949 code of a BMP character as in kUnicodeToCp949.
[[nodiscard]] inline std::uint16_t fromUnicode(char16_t unit)
{
    return kUnicodeToCp949[unit];
}

// One decoded character: its UTF-16 unit and the bytes it took.
struct Decoded
{
    char16_t unit;
    std::size_t length;
};

// The character at data[i] (i < size): ASCII passes through, a valid pair gives its character,
// and any other byte (an invalid lead, a lead whose pair is no character, a lone lead at the end)
// gives U+FFFD and takes that byte alone.
[[nodiscard]] inline Decoded decodeAt(const unsigned char* data, std::size_t i, std::size_t size)
{
    const unsigned char byte = data[i];
    if (byte < 0x80) {
        return {static_cast<char16_t>(byte), 1};
    }
    if (isLead(byte) && i + 1 < size) {
        if (const char16_t unit = pairToUnicode(byte, data[i + 1]); unit != 0) {
            return {unit, 2};
        }
    }
    return {kReplacement, 1};
}

// Decodes CP949 and hands each UTF-16 unit to `sink`, decoding goes on after a bad byte with the
// next one (see decodeAt).
template <typename Sink> void decodeToUtf16(const unsigned char* data, std::size_t size, Sink&& sink)
{
    std::size_t i = 0;
    while (i < size) {
        const Decoded decoded = decodeAt(data, i, size);
        sink(decoded.unit);
        i += decoded.length;
    }
}

// Writes the CP949 of the character starting at units[i] (i < size) at `out`, moves `out` past
// it and returns the index after it: a surrogate pair is one character.
[[gnu::always_inline]] inline std::size_t
writeCharFromUtf16(const char16_t* units, std::size_t i, std::size_t size, char*& out, bool dropNul)
{
    const char16_t unit = units[i];
    if (unit < 0x80) {
        if (unit != 0 || !dropNul) {
            *out++ = static_cast<char>(unit);
        }
        return i + 1;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        *out++ = '?';
        return i + 2;
    }
    const std::uint16_t code = fromUnicode(unit);
    if (code == 0) {
        *out++ = '?';
    } else if (code < 0x200) {
        *out++ = static_cast<char>(code & 0xFF);
    } else {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    return i + 1;
}

// Writes the CP949 of the UTF-16 `units` at `out`, which has room for twice as many bytes as there
// are units (no unit takes more than two), and returns the end of what was written. A character
// CP949 cannot represent becomes '?', one per character (a surrogate pair counts as one), as the
// platform's own conversion does, so a round trip of such text is lossy in the same, visible way.
// NULs are kept unless `dropNul`. Why: with the room made once, no byte needs a capacity check of
// its own; and most text is ASCII, which is narrowed eight units at a time.
inline char* writeFromUtf16(const char16_t* units, std::size_t size, char* out, bool dropNul = false)
{
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i aboveAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (i + 8 <= size) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(block, aboveAscii), zero);
            if (dropNul) {
                plain = _mm_andnot_si128(_mm_cmpeq_epi16(block, zero), plain);
            }
            if (_mm_movemask_epi8(plain) != 0xFFFF) {
                break;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(block, block));
            out += 8;
            i += 8;
        }
#endif
        // The block with something else in it, character by character.
        const std::size_t blockEnd = i + 8 < size ? i + 8 : size;
        while (i < blockEnd) {
            i = writeCharFromUtf16(units, i, size, out, dropNul);
        }
    }
    return out;
}

}  // namespace vlt::cp949
