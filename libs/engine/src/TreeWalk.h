#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

#include <QString>
#include <QStringList>

namespace vlt::engine {

class ExclusionRules;
class OwnPaths;

// What the walk leaves out.
struct WalkOptions
{
    const ExclusionRules* rules = nullptr;
    const OwnPaths* own = nullptr;
    bool skipHidden = true;  // names beginning with "." below a target
    // Test seam: a folder for which this answers true is treated as one that cannot be opened.
    std::function<bool(const std::filesystem::path&)> refuseFolder;
};

// What the walk went past.
struct WalkStats
{
    std::int64_t files = 0;              // regular files handed to the visitor
    std::int64_t unreadableFolders = 0;  // folders that could not be opened or read to the end
    std::int64_t missingTargets = 0;     // targets that do not exist
    std::int64_t excluded = 0;           // folders and files left out by a rule
    std::int64_t ownSkipped = 0;         // the program's own folders and files
    std::int64_t linksSkipped = 0;       // symbolic links below a target (never followed)
};

// Called for each kept regular file with its full path and name; returning false ends the walk.
using FileVisitor = std::function<bool(const QString& path, const QString& fileName)>;

// Walks every target (a folder, walked depth first without following symbolic links below it, or a
// single file) and hands each kept regular file to `visit`, until the walk ends or `stop` is asked.
// Each folder is walked once even when it is reached twice (bind mounts, nested targets).
WalkStats
walkTargets(const QStringList& targets, const WalkOptions& options, std::stop_token stop, const FileVisitor& visit);

// Splits a target text joined by "|" or line breaks into trimmed, non-empty targets.
QStringList splitTargets(const QString& joined);

}  // namespace vlt::engine
