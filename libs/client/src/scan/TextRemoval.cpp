#include "TextRemoval.h"

#include <cstring>
#include <optional>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <vlt/core/AnsiCodec.h>
#include <vlt/core/Cp949.h>

namespace vlt::client::pipeline {

namespace {

// Whether the CP949 text data[0, end) ends with a whole character that the next byte cannot
// join: decoded from just after the nearest byte that is no lead byte (such a byte always ends a
// character, alone or as the second half of one), the last character is neither cut off nor a
// lead byte left alone. Looks back a bounded stretch and answers no past it.
bool endsWholeCharacter(const char* data, size_t end)
{
    constexpr size_t kLookBack = 4096;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t start = end;
    while (start > 0 && cp949::isLead(bytes[start - 1])) {
        if (end - start >= kLookBack) {
            return false;
        }
        --start;
    }
    bool loneLead = false;
    for (size_t i = start; i < end;) {
        const cp949::Decoded decoded = cp949::decodeAt(bytes, i, end);
        loneLead = decoded.length == 1 && cp949::isLead(bytes[i]);
        i += decoded.length;
    }
    return !loneLead;
}

// The first occurrence of `needle` (not empty, at most `size` bytes) in data[0, size), or null.
//
// Why not memmem: the values taken out of a text are a dozen bytes or so of digits, letters and
// separators, and the texts a few hundred kilobytes. Comparing sixteen places at once with the
// first and the last byte of the value, and only then the whole of it, walks such a text in about
// half of memmem's time.
const char* findBytes(const char* data, size_t size, const char* needle, size_t length)
{
    const size_t starts = size - length + 1;  // places an occurrence can start at
    size_t i = 0;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    for (; i + 16 <= starts; i += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + length - 1));
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (candidates != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
            if (std::memcmp(data + at, needle, length) == 0) {
                return data + at;
            }
            candidates &= candidates - 1;
        }
    }
#endif
    if (i >= starts) {
        return nullptr;
    }
    return static_cast<const char*>(::memmem(data + i, size - i, needle, length));
}

// Removes every occurrence of `needle` from `text`, left to right and without overlaps, as
// QByteArray::replace(needle, {}) does, in one pass; the freed tail is zeroed, since the text
// may hold personal data. With `checkJoins`, returns whether the text left ends a whole character
// (endsWholeCharacter) at every place an occurrence was taken out; true otherwise.
bool removeAll(QByteArray& text, QByteArrayView needle, bool checkJoins = false)
{
    if (needle.isEmpty() || text.size() < needle.size()) {
        return true;
    }
    char* data = text.data();
    const auto size = static_cast<size_t>(text.size());
    const auto length = static_cast<size_t>(needle.size());
    size_t read = 0;
    size_t write = 0;
    bool whole = true;
    while (size - read >= length) {
        const char* found = findBytes(data + read, size - read, needle.data(), length);
        if (found == nullptr) {
            break;
        }
        const auto at = static_cast<size_t>(found - data);
        std::memmove(data + write, data + read, at - read);
        write += at - read;
        if (checkJoins && whole) {
            whole = endsWholeCharacter(data, write);
        }
        read = at + length;
    }
    if (read == 0) {
        return whole;
    }
    std::memmove(data + write, data + read, size - read);
    write += size - read;
    std::memset(data + write, 0, size - write);
    text.truncate(static_cast<qsizetype>(write));
    return whole;
}

// Past this many values at once, one decode of what is left costs less than walking the decoded
// text once for each (a decode costs some twenty walks).
constexpr qsizetype kRemovedFromBoth = 16;

// The UTF-8 form of `hit` when it is whole characters of CP949, each of which a text around it
// cannot change: no broken byte, and no lead byte at its end waiting for a second half.
std::optional<QByteArray> wholeCharacters(const QByteArray& hit)
{
    // Why: the decoder gives U+FFFD for every byte it cannot place, and no CP949 character is
    // U+FFFD itself.
    QByteArray utf8 = ansi::toUtf8(hit);
    if (utf8.contains("\xEF\xBF\xBD")) {
        return std::nullopt;
    }
    return utf8;
}

// Takes `hit` out of the CP949 text; the UTF-8 form to take out of the decoded text as well when
// that gives the decoded text of what is left.
//
// Why that holds for a hit of whole characters taken out where the text left ends a whole
// character (checked on the text left, place by place): each occurrence began a character there,
// so it was decoded as the hit alone is, and the decoded text holds the same occurrences of its
// UTF-8 form (no two byte sequences of CP949 give the same characters, and a UTF-8 sequence of
// whole characters is only found at the start of one); what follows a gap is decoded from the
// start of a character, as it was after the hit. A hit that was the second half of a character,
// or that leaves a lead byte alone before the gap, fails the check.
std::optional<QByteArray> removeKeepingStep(QByteArray& text, const QByteArray& hit)
{
    std::optional<QByteArray> utf8 = wholeCharacters(hit);
    if (!utf8) {
        removeAll(text, hit);
        return std::nullopt;
    }
    if (!removeAll(text, hit, true)) {
        return std::nullopt;
    }
    return utf8;
}

}  // namespace

DecodedText::DecodedText(const QByteArray& text)
    : m_utf8(ansi::toUtf8(text))
{}

DecodedText::~DecodedText()
{
    m_utf8.fill('\0');
}

void DecodedText::remove(QByteArray& text, const QList<QByteArray>& hits)
{
    if (hits.size() > kRemovedFromBoth) {
        m_stale = true;
    }
    for (const QByteArray& hit : hits) {
        if (m_stale) {
            removeAll(text, hit);
        } else if (std::optional<QByteArray> utf8 = removeKeepingStep(text, hit)) {
            m_pending.append(std::move(*utf8));
        } else {
            m_stale = true;
        }
    }
    if (m_stale) {
        m_pending.clear();
    }
}

const QByteArray& DecodedText::current(const QByteArray& text)
{
    if (m_stale) {
        m_utf8.fill('\0');
        ansi::toUtf8(text, m_utf8);
        m_stale = false;
        ++m_decodes;
    }
    for (const QByteArray& hit : std::as_const(m_pending)) {
        removeAll(m_utf8, hit);
    }
    m_pending.clear();
    return m_utf8;
}

}  // namespace vlt::client::pipeline
