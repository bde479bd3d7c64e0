#include "vlt/extract/PlainText.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vlt/core/Cp949.h"

namespace vlt::extract {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The end of the run of ASCII bytes that starts at bytes[from]: the index of the first byte above
// 0x7F at or after `from`, or `size`. Sixteen bytes are looked at at once.
std::size_t asciiRunEnd(const unsigned char* bytes, std::size_t from, std::size_t size)
{
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        if (high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
#endif
    while (i < size && bytes[i] < 0x80) {
        ++i;
    }
    return i;
}

// Writes the ASCII `bytes` at `out`, each byte one unit.
void widenAscii(const unsigned char* bytes, std::size_t count, char16_t* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
    }
#endif
    for (; i < count; ++i) {
        out[i] = bytes[i];
    }
}

// Appends the ASCII `bytes` to `units`, each byte one unit.
void appendAscii(const unsigned char* bytes, std::size_t count, std::u16string& units)
{
    const std::size_t at = units.size();
    units.resize(at + count);
    widenAscii(bytes, count, units.data() + at);
}

// The bytes a UTF-8 sequence with lead byte `lead` takes and the allowed range of its second
// byte (which rules out overlong forms, surrogates and code points above U+10FFFF); 0 for a byte
// that cannot start a sequence.
struct Utf8Lead
{
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Utf8Lead utf8Lead(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3,
                static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4,
                static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    }
    return {};
}

// Decodes a byte stream chunk by chunk into UTF-16, keeping sequences split between chunks
// whole. A byte-order mark at the very start of a UTF-8 or UTF-16 stream is dropped.
class ChunkDecoder
{
public:
    explicit ChunkDecoder(TextEncoding encoding)
        : m_encoding(encoding)
    {}

    [[nodiscard]] TextEncoding encoding() const { return m_encoding; }

    void decode(std::string_view chunk, std::u16string& units)
    {
        switch (m_encoding) {
        case TextEncoding::Ascii: {
            const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
            const std::size_t ascii = asciiRunEnd(bytes, 0, chunk.size());
            appendAscii(bytes, ascii, units);
            if (ascii == chunk.size()) {
                return;
            }
            // Why: a file may start with pages of ASCII; the first byte above 0x7F decides.
            const std::string_view rest = chunk.substr(ascii);
            m_encoding = chooseUtf8OrCp949(rest);
            decode(rest, units);
            return;
        }
        case TextEncoding::Cp949:
            decodeCp949(chunk, units);
            return;
        case TextEncoding::Utf8:
            decodeUtf8(chunk, units);
            return;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            decodeUtf16(chunk, units);
            return;
        }
    }

    // What is still held back at the end of the stream: a lone CP949 lead byte or UTF-16 high
    // surrogate is an invalid sequence like any other; an unfinished UTF-8 sequence or a last odd
    // UTF-16 byte is dropped.
    void finish(std::u16string& units) const
    {
        if (m_encoding == TextEncoding::Cp949 && !m_carry.empty()) {
            units.push_back(u'?');
        }
        if (m_heldHigh != 0) {
            units.push_back(m_heldHigh);
        }
    }

private:
    // Decoded as one piece would be (a lead byte before a byte it cannot pair with is a bad byte of
    // its own, and the next byte starts anew); only a lead byte that ends the chunk waits for the
    // next one. Why: no character takes fewer bytes than units, so the units are written into room
    // made once.
    void decodeCp949(std::string_view chunk, std::u16string& units)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        const std::size_t size = chunk.size();
        const std::size_t at = units.size();
        units.resize(at + size + m_carry.size());
        char16_t* out = units.data() + at;
        std::size_t i = 0;
        if (!m_carry.empty() && size > 0) {
            const std::array<unsigned char, 2> pair{static_cast<unsigned char>(m_carry[0]), bytes[0]};
            const cp949::Decoded decoded = cp949::decodeAt(pair.data(), 0, pair.size());
            *out++ = decoded.unit;
            i = decoded.length - 1;  // the second byte, when the pair was a character
            m_carry.clear();
        }
        while (i < size) {
            if (bytes[i] < 0x80) {
                const std::size_t run = asciiRunEnd(bytes, i, size);
                widenAscii(bytes + i, run - i, out);
                out += run - i;
                i = run;
                continue;
            }
            if (i + 1 == size && cp949::isLead(bytes[i])) {
                m_carry.assign(1, static_cast<char>(bytes[i]));  // its trail byte is in the next chunk
                break;
            }
            const cp949::Decoded decoded = cp949::decodeAt(bytes, i, size);
            *out++ = decoded.unit;
            i += decoded.length;
        }
        units.resize(static_cast<std::size_t>(out - units.data()));
    }

    void push(char16_t unit, std::u16string& units)
    {
        if (m_atStart) {
            m_atStart = false;
            if (unit == kByteOrderMark) {
                return;
            }
        }
        units.push_back(unit);
    }

    // Invalid bytes give one U+FFFD each; decoding goes on with the next byte.
    void decodeUtf8(std::string_view chunk, std::u16string& units)
    {
        std::string joined;
        std::string_view data = chunk;
        if (!m_carry.empty()) {
            joined = m_carry + std::string(chunk);
            data = joined;
            m_carry.clear();
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        const std::size_t size = data.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned char lead = bytes[i];
            if (lead < 0x80) {
                // Why: an ASCII character is no byte-order mark, so a run of them goes in whole.
                m_atStart = false;
                const std::size_t run = asciiRunEnd(bytes, i + 1, size);
                appendAscii(bytes + i, run - i, units);
                i = run;
                continue;
            }
            const Utf8Lead form = utf8Lead(lead);
            if (form.length == 0) {
                push(cp949::kReplacement, units);
                ++i;
                continue;
            }
            const auto length = static_cast<std::size_t>(form.length);
            bool valid = true;
            std::size_t k = 1;
            for (; k < length && i + k < size; ++k) {
                const unsigned char next = bytes[i + k];
                const unsigned char low = k == 1 ? form.low : 0x80;
                const unsigned char high = k == 1 ? form.high : 0xBF;
                if (next < low || next > high) {
                    valid = false;
                    break;
                }
            }
            if (!valid) {
                push(cp949::kReplacement, units);
                ++i;
                continue;
            }
            if (k < length) {
                m_carry.assign(data.substr(i));
                return;
            }
            char32_t code = lead & (0x7F >> length);
            for (k = 1; k < length; ++k) {
                code = (code << 6) | (bytes[i + k] & 0x3F);
            }
            if (code >= 0x10000) {
                push(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)), units);
                push(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)), units);
            } else {
                push(static_cast<char16_t>(code), units);
            }
            i += length;
        }
    }

    // A high surrogate at the end of a chunk waits for its low half, so that a character split
    // between two chunks still counts as one.
    void decodeUtf16(std::string_view chunk, std::u16string& units)
    {
        const bool little = m_encoding == TextEncoding::Utf16LE;
        const std::size_t start = units.size();
        if (m_heldHigh != 0) {
            units.push_back(m_heldHigh);
            m_heldHigh = 0;
        }
        std::size_t i = 0;
        if (!m_carry.empty() && !chunk.empty()) {
            const auto first = static_cast<unsigned char>(m_carry[0]);
            const auto second = static_cast<unsigned char>(chunk[0]);
            push(static_cast<char16_t>(little ? (second << 8) | first : (first << 8) | second), units);
            m_carry.clear();
            i = 1;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        for (; i + 1 < chunk.size(); i += 2) {
            const unsigned first = bytes[i];
            const unsigned second = bytes[i + 1];
            push(static_cast<char16_t>(little ? (second << 8) | first : (first << 8) | second), units);
        }
        if (i < chunk.size()) {
            m_carry.assign(1, chunk[i]);
        }
        if (units.size() > start && isHighSurrogate(units.back())) {
            m_heldHigh = units.back();
            units.pop_back();
        }
    }

    TextEncoding m_encoding;
    std::string m_carry;  // bytes of a sequence cut at the end of the last chunk
    char16_t m_heldHigh = 0;
    bool m_atStart = true;
};

// Buffers one conversion needs, kept by each thread from one text to the next. Why: a helper
// converts file after file, and buffers made anew for each are, at the sizes of a chunk, memory
// the C library maps and unmaps each time, every page of it faulted in again.
struct Scratch
{
    std::vector<char> input;         // a chunk as read
    std::u16string units;            // its characters
    std::unique_ptr<char[]> output;  // their CP949
    std::size_t outputRoom = 0;      // bytes `output` holds
};

// Writes CP949 text up to a cap, cutting between characters.
class CappedWriter
{
public:
    CappedWriter(ByteSink& out, std::uint64_t cap, Scratch& scratch)
        : m_out(out)
        , m_cap(cap)
        , m_scratch(scratch)
    {}

    [[nodiscard]] bool write(std::u16string_view units)
    {
        if (m_capped || units.empty()) {
            return true;
        }
        // Why: the buffer is reused and never cleared; the conversion writes every byte it hands on.
        if (m_scratch.outputRoom < units.size() * 2) {
            m_scratch.outputRoom = units.size() * 2;
            m_scratch.output = std::make_unique_for_overwrite<char[]>(m_scratch.outputRoom);
        }
        char* const start = m_scratch.output.get();
        const char* end = cp949::writeFromUtf16(units.data(), units.size(), start, true);
        std::string_view bytes(start, static_cast<std::size_t>(end - start));
        const std::uint64_t room = m_cap > m_written ? m_cap - m_written : 0;
        if (bytes.size() > room) {
            bytes = bytes.substr(0, cp949Boundary(bytes.substr(0, static_cast<std::size_t>(room))));
            m_capped = true;
        }
        if (bytes.empty()) {
            return true;
        }
        if (!m_out.write(bytes)) {
            return false;
        }
        m_written += bytes.size();
        return true;
    }

    [[nodiscard]] std::uint64_t written() const { return m_written; }

    [[nodiscard]] bool capped() const { return m_capped; }

private:
    ByteSink& m_out;
    std::uint64_t m_cap;
    std::uint64_t m_written = 0;
    bool m_capped = false;
    Scratch& m_scratch;
};

// Reads until `size` bytes are in or the input ends; -1 on a read error.
std::int64_t readBlock(ByteSource& in, char* data, std::size_t size)
{
    std::size_t total = 0;
    while (total < size) {
        const std::int64_t n = in.read(data + total, size - total);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

}  // namespace

void appendCp949(std::u16string_view units, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + units.size() * 2);
    const char* end = cp949::writeFromUtf16(units.data(), units.size(), out.data() + start, true);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::size_t cp949Boundary(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    // Why: a byte that cannot lead ends a character, alone or as the second byte of a pair, so
    // only the lead bytes after the last such one need walking.
    std::size_t i = size;
    while (i > 0 && cp949::isLead(static_cast<unsigned char>(bytes[i - 1]))) {
        --i;
    }
    while (i < size) {
        if (cp949::isLead(static_cast<unsigned char>(bytes[i]))) {
            if (i + 1 >= size) {
                return i;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return size;
}

PlainTextReport convertPlainText(ByteSource& in, ByteSink& out, std::uint64_t maxOutputBytes, std::size_t chunkBytes)
{
    const std::size_t chunk = std::max<std::size_t>(chunkBytes, 64);
    thread_local Scratch scratch;
    std::vector<char>& buffer = scratch.input;
    buffer.resize(chunk);
    PlainTextReport report;

    std::int64_t n = readBlock(in, buffer.data(), chunk);
    if (n < 0) {
        report.status = PlainTextStatus::ReadFailed;
        return report;
    }
    report.bytesRead = static_cast<std::uint64_t>(n);
    const std::string_view first(buffer.data(), static_cast<std::size_t>(n));
    const EncodingGuess guess = detectEncoding(first);
    report.encoding = guess.encoding;
    if (!guess.text) {
        report.status = PlainTextStatus::NotText;
        return report;
    }

    ChunkDecoder decoder(guess.encoding);
    CappedWriter writer(out, maxOutputBytes, scratch);
    std::u16string& units = scratch.units;
    units.clear();
    decoder.decode(first.substr(static_cast<std::size_t>(guess.bomLength)), units);
    while (true) {
        if (!writer.write(units)) {
            report.status = PlainTextStatus::WriteFailed;
            return report;
        }
        if (writer.capped()) {
            break;
        }
        n = readBlock(in, buffer.data(), chunk);
        if (n < 0) {
            report.status = PlainTextStatus::ReadFailed;
            return report;
        }
        units.clear();
        if (n == 0) {
            decoder.finish(units);
            if (!writer.write(units)) {
                report.status = PlainTextStatus::WriteFailed;
                return report;
            }
            break;
        }
        report.bytesRead += static_cast<std::uint64_t>(n);
        decoder.decode(std::string_view(buffer.data(), static_cast<std::size_t>(n)), units);
    }
    report.encoding = decoder.encoding();
    report.bytesWritten = writer.written();
    report.status = writer.capped() ? PlainTextStatus::LimitReached : PlainTextStatus::Written;
    return report;
}

}  // namespace vlt::extract
