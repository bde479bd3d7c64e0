#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

namespace vlt::link::detail {

// What every match of an expression is made of, read from the expression's text: which bytes a
// match can hold, a set of bytes of which each match holds at least one, and how long a match
// can be. With these, a text needs the full expression only where a required byte stands inside
// a run of allowed bytes.
struct MatchBounds
{
    static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

    std::bitset<256> allowed;   // every byte of every match is one of these
    std::bitset<256> required;  // every match holds at least one of these
    size_t minLength = 0;       // in bytes of UTF-8
    size_t maxLength = 0;       // in bytes of UTF-8, kUnbounded when a repetition has no end

    // The two sets as tables indexed by byte, and the smallest range of bytes that holds the
    // required ones, for the scan of a text.
    std::array<bool, 256> allowedByte{};
    std::array<bool, 256> requiredByte{};
    unsigned char requiredLow = 0;
    unsigned char requiredHigh = 0;
};

// The bounds of the RE2 expression `pattern` (UTF-8, the default options: case-sensitive, Perl
// classes), or nothing when the expression uses what this reading does not follow (case folding,
// Unicode classes, \C, \Q…\E, octal and back references) or can match without a byte. Nothing
// is always a safe answer: the expression is then searched over the whole text.
[[nodiscard]] std::optional<MatchBounds> matchBounds(std::string_view pattern);

// Calls `window(begin, end)`, in text order, for the disjoint stretches of `utf8` outside which
// no match of an expression with `bounds` can lie: the runs of allowed bytes around each required
// byte, cut to the longest match on either side, widened to whole characters, joined where they
// touch, and dropped when shorter than the shortest match. A match lies whole inside one of them.
void forEachWindow(std::string_view utf8,
                   const MatchBounds& bounds,
                   const std::function<void(size_t begin, size_t end)>& window);

}  // namespace vlt::link::detail
