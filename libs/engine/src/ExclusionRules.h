#pragma once

#include <QString>
#include <QStringList>

namespace vlt::engine {

// The exclusion rules of a scan, compiled once. A rule holding "*." is an extension rule (its
// extension is the part from the last dot, e.g. ".MP3"); every other non-blank rule is a folder rule.
// An absolute folder rule ("/home/u/tmp") excludes that folder and everything below it; a relative
// one ("node_modules" or "cache/tmp") excludes every folder whose path holds it as whole path parts.
// All comparisons ignore letter case; "\" in a rule counts as "/".
class ExclusionRules
{
public:
    // Replaces the rules with `rule` (mode 0) or appends it (any other mode); blank rules are kept
    // out of the compiled set.
    void add(const QString& rule, int mode);
    // Drops every rule.
    void clear();

    // True when the folder `folderPath` (absolute, with or without a trailing "/") is excluded.
    [[nodiscard]] bool excludesFolder(const QString& folderPath) const;
    // True when a file named `fileName` is excluded by its extension.
    [[nodiscard]] bool excludesFileName(const QString& fileName) const;

    // True when there is no rule at all.
    [[nodiscard]] bool empty() const { return m_folders.isEmpty() && m_extensions.isEmpty(); }

private:
    QStringList m_folders;     // upper case, "/" separators, leading "/" only when absolute, trailing "/"
    QStringList m_extensions;  // upper case, with the dot
};

// The extension of `fileName` in upper case with its dot (".PDF"), or empty when it has none.
QString upperExtension(const QString& fileName);

}  // namespace vlt::engine
