#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vlt::extract {

// How many leading bytes the probe looks at.
inline constexpr int kProbeHeadBytes = 4096;

// One row of the magic table: `magic` found at `offset` gives `formatCode`, provided `check`
// (when set) also accepts the head. Weak signatures ("BM", "BZh") carry a check.
struct MagicEntry
{
    std::size_t offset = 0;
    std::string_view magic;
    int formatCode = 0;
    std::string_view name;
    bool (*check)(std::string_view head) = nullptr;
};

// The magic table, first match wins.
[[nodiscard]] std::span<const MagicEntry> magicTable();

// The format code the content's leading bytes announce, or code::kUnknown.
[[nodiscard]] int probeHead(std::string_view head);

}  // namespace vlt::extract
