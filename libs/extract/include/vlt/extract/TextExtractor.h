#pragma once

#include <QIODevice>

#include <vlt/extract/ExtractError.h>
#include <vlt/extract/HelperFiles.h>
#include <vlt/extract/TextEncoding.h>

namespace vlt::extract {

// Bounds of one extraction.
struct TextLimits
{
    qint64 maxOutputBytes = kTaskTextCapBytes;    // text beyond this is cut off
    qsizetype chunkBytes = qsizetype{64} * 1024;  // bytes read at a time
};

// How an extraction ended; only Written and LimitReached produce text.
enum class TextOutcome
{
    Written,       // all the text is out
    NotText,       // binary content: nothing was written
    LimitReached,  // the text was cut at the output cap
};

// What an extraction did.
struct TextReport
{
    TextOutcome outcome = TextOutcome::Written;
    TextEncoding encoding = TextEncoding::Ascii;
    qint64 bytesRead = 0;
    qint64 bytesWritten = 0;
};

// Streams the plain text of `in` to `out` as CP949, chunk by chunk: the encoding is guessed from
// the first block, a byte-order mark is dropped, NUL characters are dropped, invalid sequences and
// characters outside CP949 become '?'. Binary input writes nothing and reports NotText. Output
// stops at limits.maxOutputBytes without splitting a double-byte character. Fails only when
// reading or writing fails.
[[nodiscard]] Result<TextReport> extractPlainText(QIODevice& in, QIODevice& out, const TextLimits& limits = {});

}  // namespace vlt::extract
