#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vlt/extract/TextEncoding.h>

// Plain text to CP949 without Qt: the extraction helper converts TXT and CSV files with this
// before it loads any reader library.
namespace vlt::extract {

// Where the conversion reads from.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `data`: how many, 0 at the end, -1 on an error.
    virtual std::int64_t read(char* data, std::size_t size) = 0;
};

// Where the conversion writes to.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // Writes all of `bytes`; false on an error.
    virtual bool write(std::string_view bytes) = 0;
};

enum class PlainTextStatus
{
    Written,       // all the text is out
    NotText,       // binary content: nothing was written
    LimitReached,  // the text was cut at the output cap
    ReadFailed,
    WriteFailed,
};

struct PlainTextReport
{
    PlainTextStatus status = PlainTextStatus::Written;
    TextEncoding encoding = TextEncoding::Ascii;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
};

// Streams the plain text of `in` to `out` as CP949, `chunkBytes` at a time: the encoding is
// guessed from the first block, a byte-order mark is dropped, NUL characters are dropped, invalid
// sequences and characters outside CP949 become '?'. Binary input writes nothing and reports
// NotText. Output stops at `maxOutputBytes` without splitting a double-byte character.
[[nodiscard]] PlainTextReport
convertPlainText(ByteSource& in, ByteSink& out, std::uint64_t maxOutputBytes, std::size_t chunkBytes);

// Appends the CP949 of the UTF-16 `units` to `out`: NULs are dropped, and a character CP949
// cannot represent (a surrogate pair counts as one) becomes '?'.
void appendCp949(std::u16string_view units, std::string& out);

// Length of the longest prefix of CP949 `bytes` that does not end inside a double-byte character.
[[nodiscard]] std::size_t cp949Boundary(std::string_view bytes);

}  // namespace vlt::extract
