#include "vlt/extract/PlainText.h"

#include <algorithm>
#include <vector>

#include "vlt/core/Cp949.h"

namespace vlt::extract {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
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
            const auto it = std::find_if(chunk.begin(), chunk.end(), [](char c) { return (c & 0x80) != 0; });
            const auto ascii = static_cast<std::size_t>(it - chunk.begin());
            units.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(ascii));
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
    void decodeCp949(std::string_view chunk, std::u16string& units)
    {
        std::string joined;
        std::string_view data = chunk;
        if (!m_carry.empty()) {
            joined = m_carry + std::string(chunk);
            data = joined;
        }
        const std::size_t whole = cp949Boundary(data);
        m_carry.assign(data.substr(whole));
        cp949::decodeToUtf16(reinterpret_cast<const unsigned char*>(data.data()), whole, [&units](char16_t unit) {
            units.push_back(unit);
        });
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
                std::size_t run = i + 1;
                while (run < size && bytes[run] < 0x80) {
                    ++run;
                }
                units.append(bytes + i, bytes + run);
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

// Writes CP949 text up to a cap, cutting between characters.
class CappedWriter
{
public:
    CappedWriter(ByteSink& out, std::uint64_t cap)
        : m_out(out)
        , m_cap(cap)
    {}

    [[nodiscard]] bool write(std::u16string_view units)
    {
        if (m_capped || units.empty()) {
            return true;
        }
        m_bytes.clear();
        appendCp949(units, m_bytes);
        const std::uint64_t room = m_cap > m_written ? m_cap - m_written : 0;
        if (m_bytes.size() > room) {
            m_bytes.resize(cp949Boundary(std::string_view(m_bytes).substr(0, static_cast<std::size_t>(room))));
            m_capped = true;
        }
        if (m_bytes.empty()) {
            return true;
        }
        if (!m_out.write(m_bytes)) {
            return false;
        }
        m_written += m_bytes.size();
        return true;
    }

    [[nodiscard]] std::uint64_t written() const { return m_written; }

    [[nodiscard]] bool capped() const { return m_capped; }

private:
    ByteSink& m_out;
    std::uint64_t m_cap;
    std::uint64_t m_written = 0;
    bool m_capped = false;
    std::string m_bytes;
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
    std::vector<char> buffer(chunk);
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
    CappedWriter writer(out, maxOutputBytes);
    std::u16string units;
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
