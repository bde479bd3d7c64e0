#pragma once

#include <cstdint>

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

}  // namespace vlt::cp949
