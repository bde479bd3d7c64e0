/*
 * Derives from an RE2 pattern some cheap facts about its matches, and uses them to cut a text down
 * to the windows where a match can lie. Reader parses the pattern by recursive descent and gives a
 * Node per part, which append(), orElse() and repeat() merge into one. matchBounds() turns that
 * Node into byte tables, and forEachWindow() scans the text for required bytes and widens around
 * them. Bounds may be too wide but never too narrow: a wide one costs time, a narrow one would
 * lose matches. Constructs that Reader cannot bound therefore yield no result instead of a guess.
 */
#include "MatchBounds.h"

#include <algorithm>
#include <cctype>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vlt::link::detail {
namespace {

using Bytes = std::bitset<256>;
constexpr size_t kUnbounded = MatchBounds::kUnbounded;
constexpr char32_t kFirstNonAscii = 0x80;

// Treats kUnbounded as infinity: adding anything to it leaves it there, and a sum that would pass
// it stops at it instead of wrapping round to a small length.
size_t addLengths(size_t a, size_t b)
{
    return (a == kUnbounded || b == kUnbounded || a > kUnbounded - b) ? kUnbounded : a + b;
}

size_t multiplyLength(size_t length, size_t times)
{
    // Zero is handled before kUnbounded, so an unbounded part repeated zero times, as in (a*){0},
    // has length 0. It also keeps the division below from dividing by zero.
    if (length == 0 || times == 0) {
        return 0;
    }
    if (length == kUnbounded || times == kUnbounded || length > kUnbounded / times) {
        return kUnbounded;
    }
    return length * times;
}

// Both ends are included. The counter is wider than a byte, so the loop still ends when `last` is
// 0xFF.
Bytes byteRange(unsigned first, unsigned last)
{
    Bytes bytes;
    for (unsigned b = first; b <= last; ++b) {
        bytes.set(b);
    }
    return bytes;
}

// How dear a set of required bytes is to look for: bytes above ASCII stand in nearly every
// character of Korean text, so one of them weighs as much as many ASCII bytes.
size_t lookupCost(const Bytes& bytes)
{
    constexpr size_t kNonAsciiWeight = 64;
    size_t cost = 0;
    for (size_t b = 0; b < bytes.size(); ++b) {
        if (bytes.test(b)) {
            cost += b < kFirstNonAscii ? 1 : kNonAsciiWeight;
        }
    }
    return cost;
}

// One character of a class or an escape: ASCII ones one by one, the others all together.
struct CharSet
{
    Bytes ascii;
    bool nonAscii = false;

    // The loop stops at 0x7F however far the range goes. A range from 'y' to U+02FF sets 'y'
    // through 0x7F one by one and records the rest as nonAscii; a range that starts above ASCII
    // sets no bits.
    void add(char32_t first, char32_t last)
    {
        for (char32_t c = first; c <= std::min<char32_t>(last, kFirstNonAscii - 1); ++c) {
            ascii.set(c);
        }
        nonAscii = nonAscii || last >= kFirstNonAscii;
    }

    void add(const CharSet& other)
    {
        ascii |= other.ascii;
        nonAscii = nonAscii || other.nonAscii;
    }

    // A negated set: every ASCII character not in it, and every other character, whatever it
    // left out (a wider set is always safe).
    [[nodiscard]] CharSet complement() const
    {
        CharSet result;
        // The mask clears bits 0x80 to 0xFF, which the inversion has switched on, because `ascii`
        // must describe ASCII characters alone.
        result.ascii = ~ascii & byteRange(0, kFirstNonAscii - 1);
        result.nonAscii = true;
        return result;
    }
};

// Covers ASCII alone, as these classes do in RE2, where \s also leaves out the vertical tab.
// classEscape() passes just d, w or s; another letter would give an empty set.
CharSet perlClass(char letter)
{
    CharSet set;
    switch (letter) {
    case 'd':
        set.add('0', '9');
        break;
    case 'w':
        set.add('0', '9');
        set.add('A', 'Z');
        set.add('a', 'z');
        set.add('_', '_');
        break;
    case 's':
        for (const char c : {'\t', '\n', '\f', '\r', ' '}) {
            set.add(static_cast<char32_t>(c), static_cast<char32_t>(c));
        }
        break;
    default:
        break;
    }
    return set;
}

// The bounds of a sub-expression; `required` is empty when some match may hold none of a
// known set of bytes.
struct Node
{
    // Every byte that can occur in a match. It may hold too many but must not miss one, since a
    // byte outside it ends a window.
    Bytes allowed;
    std::optional<Bytes> required;
    // Lengths count UTF-8 bytes, not characters, because windows are measured in bytes. maxLength
    // may be kUnbounded.
    size_t minLength = 0;
    size_t maxLength = 0;

    // Stands for parts that match without consuming text. It has no required set, so append()
    // leaves the neighbours' set in charge.
    static Node zeroWidth() { return {}; }

    // A match is exactly one character of the set, so at least one allowed byte must occur and the
    // same set serves as `required`. Which non-ASCII characters belong is not recorded, so all
    // bytes from 0x80 up are allowed and the length may reach 4.
    static Node of(const CharSet& set)
    {
        Node node;
        node.allowed = set.ascii;
        if (set.nonAscii) {
            node.allowed |= byteRange(kFirstNonAscii, 0xFF);
        }
        node.required = node.allowed;
        node.minLength = 1;
        node.maxLength = set.nonAscii ? 4 : 1;
        return node;
    }

    // Encodes the character as UTF-8 to learn its exact bytes. U+AC00 falls in the three-byte
    // branch and becomes EA B0 80: lead byte, middle byte, and the final byte that all multi-byte
    // forms share.
    static Node literal(char32_t c)
    {
        if (c < kFirstNonAscii) {
            CharSet set;
            set.add(c, c);
            return of(set);
        }
        std::string utf8;
        if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
        Node node;
        for (const char byte : utf8) {
            node.allowed.set(static_cast<unsigned char>(byte));
        }
        // One byte is enough for the scan to find the character. The lead byte alone makes a
        // smaller, cheaper set than all of its bytes, and continuation bytes recur in many other
        // characters.
        node.required = Bytes().set(static_cast<unsigned char>(utf8.front()));
        node.minLength = node.maxLength = utf8.size();
        return node;
    }

    // Joins two parts that follow each other. In a pattern of U+AC00 followed by [0-9], the ten
    // digits cost 10 and the lead byte EA costs 64, so the digits become the required set. On
    // equal cost the earlier part stays.
    void append(const Node& next)
    {
        allowed |= next.allowed;
        minLength = addLengths(minLength, next.minLength);
        maxLength = addLengths(maxLength, next.maxLength);
        // Every match holds a match of each part: the part cheapest to look for stands for all.
        if (next.required && (!required || lookupCost(*next.required) < lookupCost(*required))) {
            required = next.required;
        }
    }

    // A match may come from either side, so lengths take the wider range and the required sets are
    // united. For ab|c the result is {a, c} with lengths 1 to 2. If one side has no required set,
    // its matches could be missed, so the whole has none.
    void orElse(const Node& other)
    {
        allowed |= other.allowed;
        minLength = std::min(minLength, other.minLength);
        maxLength = std::max(maxLength, other.maxLength);
        if (required && other.required) {
            *required |= *other.required;
        } else {
            required.reset();
        }
    }

    // Scales the lengths, so (ab){2,3} runs from 4 to 6 bytes. The required set survives when at
    // least one copy must occur. The allowed set stays even for zero copies, which merely makes it
    // wider.
    void repeat(size_t least, size_t most)
    {
        minLength = multiplyLength(minLength, least);
        maxLength = multiplyLength(maxLength, most);
        if (least == 0) {
            required.reset();
        }
    }
};

// Reads an RE2 expression far enough to bound its matches; any construct it does not know
// makes it give up.
class Reader
{
public:
    explicit Reader(std::string_view pattern)
        : m_text(pattern)
    {}

    // Succeeds only if the whole pattern was consumed. A stray ')' ends the outermost alternation
    // early and is caught here by the position check.
    std::optional<Node> read()
    {
        std::optional<Node> node = alternation();
        if (!node || m_pos != m_text.size()) {
            return std::nullopt;
        }
        return node;
    }

private:
    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }

    [[nodiscard]] char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    bool take(char c)
    {
        // peek() returns '\0' at the end, which a real NUL byte in the pattern would also give, so
        // the end is checked separately.
        if (peek() != c || atEnd()) {
            return false;
        }
        ++m_pos;
        return true;
    }

    // The next character as a code point; nothing on a broken sequence.
    std::optional<char32_t> character()
    {
        // Needs at least one unread byte. The lead byte tells the length, and each following byte
        // adds six bits: EA B0 80 goes 0xA, 0x2B0, 0xAC00. The position moves only once the whole
        // sequence has been read.
        const auto lead = static_cast<unsigned char>(m_text[m_pos]);
        size_t length = 1;
        char32_t c = lead;
        if (lead >= 0xF0) {
            length = 4;
            c = lead & 0x07U;
        } else if (lead >= 0xE0) {
            length = 3;
            c = lead & 0x0FU;
        } else if (lead >= 0xC0) {
            length = 2;
            c = lead & 0x1FU;
        } else if (lead >= kFirstNonAscii) {
            return std::nullopt;
        }
        if (m_pos + length > m_text.size()) {
            return std::nullopt;
        }
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_text[m_pos + i]);
            if ((next & 0xC0U) != 0x80U) {
                return std::nullopt;
            }
            c = (c << 6) | (next & 0x3FU);
        }
        m_pos += length;
        return c;
    }

    // Reads at most six digits, which keeps the value far from overflow. A seventh digit stays
    // unread, so the caller finds no ',' or '}' and gives up on the pattern.
    std::optional<size_t> number()
    {
        const size_t start = m_pos;
        size_t value = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9' && m_pos - start < 6) {
            value = value * 10 + static_cast<size_t>(peek() - '0');
            ++m_pos;
        }
        return m_pos == start ? std::nullopt : std::optional<size_t>(value);
    }

    std::optional<Node> alternation()
    {
        std::optional<Node> node = concatenation();
        while (node && take('|')) {
            const std::optional<Node> other = concatenation();
            if (!other) {
                return std::nullopt;
            }
            node->orElse(*other);
        }
        return node;
    }

    // Stops at '|' or ')' without consuming it, leaving it to alternation() or group(). An empty
    // branch, as in a|, comes out as a zero-width node, which rightly removes the required set.
    std::optional<Node> concatenation()
    {
        Node node = Node::zeroWidth();
        while (!atEnd() && peek() != '|' && peek() != ')') {
            std::optional<Node> part = atom();
            // Quantifiers are applied to the atom before it is joined on, so in ab* just the b is
            // repeated.
            if (!part || !quantifiers(*part)) {
                return std::nullopt;
            }
            node.append(*part);
        }
        return node;
    }

    // Applies every quantifier that follows, one after another, and returns false on a malformed
    // one. {2} gives 2 to 2, {2,} gives 2 to unbounded, {2,5} gives 2 to 5, while {5,2} and {,5}
    // are refused.
    bool quantifiers(Node& node)
    {
        for (;;) {
            size_t least = 0;
            size_t most = 0;
            if (take('?')) {
                most = 1;
            } else if (take('*')) {
                most = kUnbounded;
            } else if (take('+')) {
                least = 1;
                most = kUnbounded;
            } else if (take('{')) {
                const std::optional<size_t> first = number();
                if (!first) {
                    return false;
                }
                least = most = *first;
                if (take(',')) {
                    const std::optional<size_t> last = number();
                    most = last ? *last : kUnbounded;
                }
                if (!take('}') || most < least) {
                    return false;
                }
            } else {
                return true;
            }
            take('?');  // a lazy repetition matches the same strings
            node.repeat(least, most);
        }
    }

    std::optional<Node> atom()
    {
        switch (peek()) {
        case '(':
            ++m_pos;
            return group();
        case '[':
            ++m_pos;
            return charClass();
        case '.': {
            ++m_pos;
            Node any;
            // All byte values are allowed, line breaks included, so the s flag makes no difference
            // to the bounds. The required set is just as broad and therefore the most expensive
            // one; almost any neighbour replaces it in append().
            any.allowed.set();
            any.required = any.allowed;
            any.minLength = 1;
            any.maxLength = 4;
            return any;
        }
        case '^':
        case '$':
            ++m_pos;
            return Node::zeroWidth();
        case '\\':
            ++m_pos;
            return escape();
        // A repetition sign with nothing before it, or an unpaired bracket, makes the reader give
        // up instead of deciding whether it could be a literal.
        case '*':
        case '+':
        case '?':
        case '{':
        case '}':
        case ']':
            return std::nullopt;
        default: {
            const std::optional<char32_t> c = character();
            return c ? std::optional<Node>(Node::literal(*c)) : std::nullopt;
        }
        }
    }

    // Called after the '('. Handles plain groups, (?P<name>...), flags for a group as in (?s:...)
    // and flags standing alone as in (?s), which match no text. The i flag is not in the accepted
    // list, so case-folding patterns get no bounds.
    std::optional<Node> group()
    {
        if (take('?')) {
            if (take('P')) {
                if (!take('<')) {
                    return std::nullopt;
                }
                const size_t close = m_text.find('>', m_pos);
                if (close == std::string_view::npos) {
                    return std::nullopt;
                }
                m_pos = close + 1;
            } else {
                // Flags: case folding changes which bytes match, the others do not.
                while (!atEnd() && std::string_view("msU-").find(peek()) != std::string_view::npos) {
                    ++m_pos;
                }
                if (take(')')) {
                    return Node::zeroWidth();
                }
                if (!take(':')) {
                    return std::nullopt;
                }
            }
        }
        std::optional<Node> inner = alternation();
        if (!inner || !take(')')) {
            return std::nullopt;
        }
        return inner;
    }

    // After a backslash outside a class.
    std::optional<Node> escape()
    {
        if (atEnd()) {
            return std::nullopt;
        }
        const char letter = peek();
        // These are assertions about a position, so they add neither bytes nor length.
        if (std::string_view("bBAz").find(letter) != std::string_view::npos) {
            ++m_pos;
            return Node::zeroWidth();
        }
        // classEscape() leaves the position alone when the letter is not one of its own, so
        // escapedCharacter() can then read the same letter.
        std::optional<CharSet> set = classEscape();
        if (set) {
            return Node::of(*set);
        }
        const std::optional<char32_t> c = escapedCharacter();
        return c ? std::optional<Node>(Node::literal(*c)) : std::nullopt;
    }

    // \d \D \w \W \s \S, after the backslash.
    std::optional<CharSet> classEscape()
    {
        const char letter = peek();
        // Setting bit 0x20 turns D, W and S into lower case; a letter that this changed asks for
        // the negated class.
        const char lower = static_cast<char>(letter | 0x20);
        if (std::string_view("dws").find(lower) == std::string_view::npos || atEnd()) {
            return std::nullopt;
        }
        ++m_pos;
        const CharSet set = perlClass(lower);
        return letter == lower ? set : set.complement();
    }

    // An escaped single character, after the backslash: punctuation, a control letter, \x.
    std::optional<char32_t> escapedCharacter()
    {
        if (atEnd()) {
            return std::nullopt;
        }
        const char letter = peek();
        const auto byte = static_cast<unsigned char>(letter);
        // Escaped ASCII punctuation stands for itself. Letters and digits have meanings of their
        // own and go on to the checks below.
        if (byte < kFirstNonAscii && !std::isalnum(byte)) {
            ++m_pos;
            return static_cast<char32_t>(byte);
        }
        static constexpr std::string_view kControls = "afntrv";
        // Must stay in the same order as kControls, since the position of the letter there picks
        // the value here.
        static constexpr char kControlValues[] = {'\a', '\f', '\n', '\t', '\r', '\v'};
        if (const size_t at = kControls.find(letter); at != std::string_view::npos) {
            ++m_pos;
            return static_cast<char32_t>(kControlValues[at]);
        }
        if (letter != 'x') {
            return std::nullopt;  // \p, \C, \Q, octal and the rest
        }
        ++m_pos;
        const bool braced = take('{');
        char32_t value = 0;
        size_t digits = 0;
        // Without braces exactly two digits are read, with braces one to six. \x4A gives 4 * 16 +
        // 10 = 74, the letter J, and \x{AC00} gives U+AC00.
        while (!atEnd() && std::isxdigit(static_cast<unsigned char>(peek())) && (braced || digits < 2)) {
            const char h = peek();
            value = value * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++m_pos;
            if (++digits > 6) {
                return std::nullopt;
            }
        }
        if (digits == 0 || (braced && !take('}')) || (!braced && digits != 2) || value > 0x10FFFF) {
            return std::nullopt;
        }
        return value;
    }

    // One member of a class that can end a range: a character or an escaped one.
    std::optional<char32_t> classCharacter()
    {
        if (take('\\')) {
            return escapedCharacter();
        }
        return character();
    }

    // Called after the '['. Gathers the members into one set, then negates it if a '^' came first.
    // The result stands for one character, however many members there are.
    std::optional<Node> charClass()
    {
        const bool negated = take('^');
        CharSet set;
        bool first = true;
        // A ']' in first place is a member, not the end, so []a] holds ']' and 'a'.
        while (!atEnd() && (first || peek() != ']')) {
            first = false;
            // Named classes such as [:alpha:] are not read, so the pattern gets no bounds.
            if (m_text.substr(m_pos, 2) == "[:") {
                return std::nullopt;
            }
            if (peek() == '\\') {
                ++m_pos;
                if (std::optional<CharSet> perl = classEscape()) {
                    set.add(*perl);
                    continue;
                }
                // Steps back onto the backslash, because classCharacter() expects to consume it
                // itself.
                --m_pos;
            }
            const std::optional<char32_t> low = classCharacter();
            if (!low) {
                return std::nullopt;
            }
            char32_t high = *low;
            // A '-' right before the closing ']' is a member, as in [a-], and does not start a
            // range.
            if (peek() == '-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] != ']') {
                ++m_pos;
                const std::optional<char32_t> last = classCharacter();
                if (!last || *last < *low) {
                    return std::nullopt;
                }
                high = *last;
            }
            set.add(*low, high);
        }
        if (!take(']')) {
            return std::nullopt;
        }
        return Node::of(negated ? set.complement() : set);
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The first required byte at or after `pos`, or `size`. Blocks without a byte in the range of
// the required ones are passed over sixteen at a time.
size_t nextRequired(const unsigned char* data, size_t pos, size_t size, const MatchBounds& bounds)
{
#ifdef __SSE2__
    // The range test rejects whole blocks cheaply. With required bytes '0' to '9', low is 0x30 and
    // span is 9: 'A' gives offset 0x11 and a space wraps to 0xF0, both above 9. SSE2 has no
    // unsigned byte comparison, so "offset equals min(offset, span)" stands in for "offset <=
    // span".
    const __m128i low = _mm_set1_epi8(static_cast<char>(bounds.requiredLow));
    const __m128i span = _mm_set1_epi8(static_cast<char>(bounds.requiredHigh - bounds.requiredLow));
    while (pos + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        // Why: b - low (wrapping) is at most high - low exactly for the bytes in [low, high].
        const __m128i offset = _mm_sub_epi8(block, low);
        const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(inside));
        // Bits are tried from the lowest, which is text order, so the first hit is the earliest
        // one. The table is still needed because the range between low and high may contain bytes
        // that are not required.
        while (mask != 0) {
            const auto bit = static_cast<size_t>(__builtin_ctz(mask));
            if (bounds.requiredByte[data[pos + bit]]) {
                return pos + bit;
            }
            mask &= mask - 1;
        }
        pos += 16;
    }
#endif
    // Finishes the last block of fewer than sixteen bytes, or scans everything where SSE2 is not
    // available.
    while (pos < size && !bounds.requiredByte[data[pos]]) {
        ++pos;
    }
    return pos;
}

}  // namespace

std::optional<MatchBounds> matchBounds(std::string_view pattern)
{
    const std::optional<Node> node = Reader(pattern).read();
    // A window needs a byte to be found by. If some match may hold no known byte or be empty,
    // skipping text could lose it, so the caller gets no bounds.
    if (!node || !node->required || node->required->none() || node->minLength == 0) {
        return std::nullopt;
    }
    MatchBounds bounds{node->allowed, *node->required, node->minLength, node->maxLength};
    bool first = true;
    for (size_t b = 0; b < 256; ++b) {
        bounds.allowedByte[b] = bounds.allowed.test(b);
        bounds.requiredByte[b] = bounds.required.test(b);
        if (bounds.requiredByte[b]) {
            // Bytes are visited in ascending order, so the first required one fixes the low end
            // and the last one seen becomes the high end.
            bounds.requiredLow = first ? static_cast<unsigned char>(b) : bounds.requiredLow;
            bounds.requiredHigh = static_cast<unsigned char>(b);
            first = false;
        }
    }
    return bounds;
}

// Calls `window` with half-open byte ranges, in text order and never touching each other, that
// together cover every possible match. Text without a required byte gives no call. The ranges say
// where a match may lie, not that there is one, so the caller still has to run the expression on
// them.
void forEachWindow(std::string_view utf8,
                   const MatchBounds& bounds,
                   const std::function<void(size_t begin, size_t end)>& window)
{
    const auto* data = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    const size_t reach = bounds.maxLength;
    size_t begin = 0;
    size_t end = 0;
    bool open = false;
    const auto flush = [&] {
        // A window shorter than the shortest match cannot contain one and is dropped.
        if (open && end - begin >= bounds.minLength) {
            window(begin, end);
        }
    };
    size_t pos = 0;
    while ((pos = nextRequired(data, pos, size, bounds)) < size) {
        // A match holding the byte at `at` starts no more than its longest length before it and
        // ends no more than that after it, inside the run of allowed bytes around it.
        const size_t at = pos;
        // With a longest match of 5 and a required byte at 20, a match starts at 16 or later and
        // ends at 25 or before. Near the start of the text the value is set to 0, as the unsigned
        // subtraction would wrap.
        const size_t earliest = (reach == kUnbounded || at < reach) ? 0 : at - reach + 1;
        size_t from = at;
        // Walking left can stop at the end of the open window: from there the two are merged
        // anyway, and the bytes before it are not walked again.
        const size_t leftStop = std::max(earliest, open ? end : size_t{0});
        while (from > leftStop && bounds.allowedByte[data[from - 1]]) {
            --from;
        }
        size_t limit = reach == kUnbounded ? size : std::min(size, at + reach);
        size_t to = at + 1;
        while (to < limit && bounds.allowedByte[data[to]]) {
            // Why: a match holding this later required byte may end further on.
            if (reach != kUnbounded && bounds.requiredByte[data[to]]) {
                limit = std::min(size, std::max(limit, to + reach));
            }
            ++to;
        }
        // Taken before the window is widened to whole characters, so a required byte in the
        // widened part is still found and given its full reach. `to` is at least at + 1, so the
        // scan moves forward on every round.
        pos = to;
        // Moves both ends to character boundaries, so that the expression never sees a window that
        // begins or ends inside a UTF-8 sequence.
        while (from > 0 && isContinuation(utf8[from])) {
            --from;
        }
        while (to < size && isContinuation(utf8[to])) {
            ++to;
        }
        // Windows that overlap or touch become one, since a match could run across the seam.
        // Otherwise the open window is complete and is passed on before a new one starts.
        if (open && from <= end) {
            end = std::max(end, to);
        } else {
            flush();
            begin = from;
            end = to;
            open = true;
        }
    }
    // The last window has no successor to push it out, so it is passed on here.
    flush();
}

}  // namespace vlt::link::detail
