#pragma once

#include <string_view>

namespace vlt::extract {

// Encodings of plain-text input. Ascii means no byte above 0x7F was seen yet: the choice between
// UTF-8 and CP949 waits for the first such byte.
enum class TextEncoding
{
    Ascii,
    Utf8,
    Utf16LE,
    Utf16BE,
    Cp949,
};

// What the first block of a file says about its text.
struct EncodingGuess
{
    bool text = true;  // false: binary content (many NULs or control bytes), not UTF-16
    TextEncoding encoding = TextEncoding::Ascii;
    int bomLength = 0;  // bytes of byte-order mark to skip
};

// Guesses the encoding from the first block: a UTF-8 or UTF-16 byte-order mark; UTF-16 without
// one when NULs gather on odd (LE) or even (BE) offsets and the block decodes as clean UTF-16;
// binary when NULs or control bytes are frequent; else UTF-8 when the non-ASCII bytes form valid
// UTF-8 (a sequence cut at the block's end is allowed), CP949 otherwise.
[[nodiscard]] EncodingGuess detectEncoding(std::string_view firstBlock);

// UTF-8 or CP949 for bytes that start at the first non-ASCII byte of a stream.
[[nodiscard]] TextEncoding chooseUtf8OrCp949(std::string_view bytes);

// True when `bytes` look like text by detectEncoding's rules.
[[nodiscard]] bool looksLikeText(std::string_view bytes);

}  // namespace vlt::extract
