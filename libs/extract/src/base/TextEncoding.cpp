/*
 * Guesses from a block of bytes whether it is text and in which encoding. The evidence is taken in
 * order: a byte order mark, then NULs gathered on one side of the byte pairs, then the share of
 * NULs and control characters, and last the UTF-8 structure, with CP949 as the fallback for
 * whatever fails it. The order matters, because UTF-16 text without a mark is full of NULs and the
 * share test would reject it as binary.
 */
#include "vlt/extract/TextEncoding.h"

#include <cstddef>
#include <cstdint>

namespace vlt::extract {
namespace {

std::uint8_t byteAt(std::string_view bytes, std::size_t i)
{
    return static_cast<std::uint8_t>(bytes[i]);
}

// Checks UTF-8 structure. A sequence cut by the end of `bytes` counts as valid.
bool isValidUtf8(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = byteAt(bytes, i);
        int extra = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            ++i;
            // C0 and C1 fall through to the refusal below, since they could only start overlong
            // forms of ASCII.
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            // Lead F4 followed by more than 8F would pass U+10FFFF, the last code point.
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= size) {
                return true;
            }
            const std::uint8_t next = byteAt(bytes, i + k);
            // Only the first continuation byte has a narrowed range; the later ones take 80 to BF.
            const std::uint8_t lo = k == 1 ? low : 0x80;
            const std::uint8_t hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// True when the block decodes as UTF-16 with hardly any control characters, stray surrogates or
// non-characters: binary data with NULs on one side rarely does.
bool isCleanUtf16(std::string_view bytes, bool littleEndian)
{
    const std::size_t units = bytes.size() / 2;
    std::size_t bad = 0;
    bool expectLow = false;
    for (std::size_t u = 0; u < units; ++u) {
        const std::uint8_t first = byteAt(bytes, 2 * u);
        const std::uint8_t second = byteAt(bytes, 2 * u + 1);
        const auto unit = static_cast<std::uint16_t>(littleEndian ? (second << 8) | first : (first << 8) | second);
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        // One comparison catches both faults: a high surrogate without its low one, and a low one
        // that follows no high one. A high surrogate in the last unit is not counted, as the block
        // may cut a pair.
        if (expectLow != isLow) {
            ++bad;
        }
        expectLow = isHigh;
        if ((unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r' && unit != u'\f') || unit == 0xFFFE
            || unit == 0xFFFF) {
            ++bad;
        }
    }
    // At most one bad unit in a hundred: 2048 units may hold 20, while fewer than 100 may hold
    // none.
    return units > 0 && bad * 100 <= units;
}

bool isSuspiciousControl(std::uint8_t byte)
{
    // Tab, line feed, vertical tab, form feed, carriage return and escape occur in real text.
    return byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0B && byte != 0x0C && byte != 0x0D && byte != 0x1B;
}

}  // namespace

EncodingGuess detectEncoding(std::string_view firstBlock)
{
    if (firstBlock.starts_with("\xEF\xBB\xBF")) {
        return {true, TextEncoding::Utf8, 3};
    }
    if (firstBlock.starts_with("\xFF\xFE")) {
        return {true, TextEncoding::Utf16LE, 2};
    }
    if (firstBlock.starts_with("\xFE\xFF")) {
        return {true, TextEncoding::Utf16BE, 2};
    }

    const std::size_t size = firstBlock.size();
    std::size_t evenNuls = 0;
    std::size_t oddNuls = 0;
    std::size_t controls = 0;
    bool ascii = true;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = byteAt(firstBlock, i);
        if (byte == 0) {
            ++((i % 2 == 0) ? evenNuls : oddNuls);
        } else if (isSuspiciousControl(byte)) {
            ++controls;
        } else if (byte >= 0x80) {
            ascii = false;
        }
    }

    // Why: UTF-16 text without a mark has a NUL in every ASCII character, all on one side.
    const std::size_t pairs = size / 2;
    // With 4096 bytes there are 2048 pairs, so at least 205 odd NULs are needed, and even ones may
    // be at most a tenth of the odd. The test for more than zero keeps an empty block out, where
    // the other comparisons hold as 0 against 0.
    if (oddNuls * 10 >= pairs && evenNuls * 10 <= oddNuls && oddNuls > 0 && isCleanUtf16(firstBlock, true)) {
        return {true, TextEncoding::Utf16LE, 0};
    }
    if (evenNuls * 10 >= pairs && oddNuls * 10 <= evenNuls && evenNuls > 0 && isCleanUtf16(firstBlock, false)) {
        return {true, TextEncoding::Utf16BE, 0};
    }

    const std::size_t nuls = evenNuls + oddNuls;
    // In 4096 bytes, 40 NULs or 204 control characters still pass as text; one more of either
    // makes it binary. An empty block passes and ends up as ASCII.
    if (nuls * 100 > size || controls * 100 > size * 5) {
        return {false, TextEncoding::Ascii, 0};
    }
    if (ascii) {
        return {true, TextEncoding::Ascii, 0};
    }
    return {true, chooseUtf8OrCp949(firstBlock), 0};
}

TextEncoding chooseUtf8OrCp949(std::string_view bytes)
{
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Cp949;
}

bool looksLikeText(std::string_view bytes)
{
    return detectEncoding(bytes).text;
}

}  // namespace vlt::extract
