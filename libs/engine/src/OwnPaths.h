#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include <QString>

namespace vlt::engine {

// The program's own files and folders, known by device and inode so that any spelling of a path
// (symbolic links, "..", double slashes) names the same entry.
class OwnPaths
{
public:
    // Remembers what `path` names (following links); false when it does not exist (nothing kept).
    bool add(const QString& path);
    // True when device `device` and inode `inode` name one of the remembered entries.
    [[nodiscard]] bool contains(std::uint64_t device, std::uint64_t inode) const;

    [[nodiscard]] bool empty() const { return m_ids.empty(); }

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_ids;
};

}  // namespace vlt::engine
