#include "vlt/core/AnsiCodec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vlt/core/Cp949.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vlt::ansi {
namespace {

// CP949 to UTF-16 units handed to `sink` (see cp949::decodeToUtf16).
template <typename Sink> void decode(QByteArrayView bytes, Sink&& sink)
{
    cp949::decodeToUtf16(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<std::size_t>(bytes.size()),
                         std::forward<Sink>(sink));
}

// Writes `unit` as UTF-8 at `out` and returns the position after it.
char* putUtf8(char* out, char16_t unit)
{
    if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (unit >> 12));
        *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    return out;
}

// The UTF-8 of each double-byte pair, as in cp949::kPairToUnicode: up to three bytes, then their
// number in the fourth (0 for a pair that is no character).
using PairUtf8 = std::array<char, 4>;

const std::vector<PairUtf8>& pairUtf8Table()
{
    static const std::vector<PairUtf8> table = [] {
        std::vector<PairUtf8> pairs(std::size(cp949::kPairToUnicode));
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            if (const char16_t unit = cp949::kPairToUnicode[k]; unit != 0) {
                char* start = pairs[k].data();
                pairs[k][3] = static_cast<char>(putUtf8(start, unit) - start);
            }
        }
        return pairs;
    }();
    return table;
}

}  // namespace

QByteArray fromUnicode(const QString& text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const char* end = cp949::writeFromUtf16(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()), out.data());
    out.truncate(end - out.constData());
    return out;
}

QString toUnicode(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    auto* units = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    decode(bytes, [&](char16_t unit) { units[n++] = unit; });
    out.truncate(n);
    return out;
}

QString toUnicode(const char* bytes, qsizetype size)
{
    const auto length = static_cast<qsizetype>(strnlen(bytes, static_cast<size_t>(size)));
    return toUnicode(QByteArray(bytes, length));
}

QByteArray toUtf8(QByteArrayView bytes)
{
    QByteArray out;
    toUtf8(bytes, out);
    return out;
}

void toUtf8(QByteArrayView bytes, QByteArray& out)
{
    // Why: no character takes more than three bytes, and a byte never makes more than one
    // character, so three bytes per input byte always suffice.
    out.resize(bytes.size() * 3);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<std::size_t>(bytes.size());
    char* end = out.data();
    const std::vector<PairUtf8>& pairs = pairUtf8Table();
    std::size_t i = 0;
    while (i < size) {
#ifdef __SSE2__
        // ASCII runs are copied sixteen bytes at a time. Why storing whole blocks is safe: the
        // output is at most three times the input read so far, so sixteen bytes more fit while
        // sixteen bytes of input are left.
        while (i + 16 <= size) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(end), block);
            const std::size_t ascii = high == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(high));
            end += ascii;
            i += ascii;
            if (high != 0) {
                break;
            }
        }
        if (i >= size) {
            break;
        }
#endif
        // Runs of double-byte characters straight from their UTF-8 in a table. Why writing four
        // bytes is safe: as above, with at least two bytes of input left.
        while (i + 1 < size && cp949::isLead(data[i])) {
            const PairUtf8& pair = pairs[static_cast<std::size_t>(data[i] - 0x81) * 256 + data[i + 1]];
            if (pair[3] == 0) {
                break;
            }
            std::memcpy(end, pair.data(), pair.size());
            end += pair[3];
            i += 2;
        }
        if (i >= size) {
            break;
        }
        const cp949::Decoded decoded = cp949::decodeAt(data, i, size);
        end = putUtf8(end, decoded.unit);
        i += decoded.length;
    }
    out.truncate(end - out.constData());
}

}  // namespace vlt::ansi
