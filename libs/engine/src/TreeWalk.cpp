/*
 * Walks folders and hands the regular files it keeps to a visitor, counting what it passes over.
 * target() looks at one target and gives a folder to folder(), which queues it; drain() then
 * empties the queue, and entry() sends each child back to folder() or on to file(). The set of
 * visited folders and the counters last for the whole call, across all targets. A stop request or
 * a visitor's false is noticed at the next check of ended().
 */
#include "TreeWalk.h"

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

#include "ExclusionRules.h"
#include "OwnPaths.h"

namespace vlt::engine {
namespace fs = std::filesystem;

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// Device and inode together identify a folder whatever path leads to it; an inode number alone can
// repeat on another file system.
Identity identityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

QString toQString(const fs::path& path)
{
    return QFile::decodeName(path.c_str());
}

// One walk: the options, the folders still to open and what was seen.
class Walk
{
public:
    Walk(const WalkOptions& options, std::stop_token stop, const FileVisitor& visit)
        : m_options(options)
        , m_stop(std::move(stop))
        , m_visit(visit)
    {}

    void target(const QString& text);

    [[nodiscard]] const WalkStats& stats() const { return m_stats; }

    [[nodiscard]] bool ended() const { return m_ended || m_stop.stop_requested(); }

private:
    void folder(const fs::path& path, const struct stat& info);
    void file(const fs::path& path, const struct stat& info, bool checkFolder);
    void drain();
    void entry(const fs::path& path);

    // Kept by reference, like the visitor, so both must outlive the walk; walkTargets() uses the
    // object only within its own call.
    const WalkOptions& m_options;
    std::stop_token m_stop;
    const FileVisitor& m_visit;
    WalkStats m_stats;
    std::set<Identity> m_visited;
    // Used as a stack: the folder queued last is opened next, which makes the walk depth first.
    std::vector<fs::path> m_pending;
    bool m_ended = false;
};

void Walk::target(const QString& text)
{
    const fs::path path(QFile::encodeName(text).toStdString());

    struct stat info
    {};

    // stat() follows links, so a target that is itself a link is walked, while entry() uses
    // lstat() and passes over links below it.
    if (::stat(path.c_str(), &info) != 0) {
        ++m_stats.missingTargets;
        return;
    }
    const fs::path clean = path.lexically_normal();
    if (S_ISDIR(info.st_mode)) {
        // A trailing slash survives lexically_normal() as an empty file name. "/data/docs/" thus
        // becomes "/data/docs" by parent_path(), and "/" stays "/".
        folder(clean.has_filename() ? clean : clean.parent_path(), info);
        drain();
    } else if (S_ISREG(info.st_mode)) {
        file(clean, info, true);
    }
}

void Walk::folder(const fs::path& path, const struct stat& info)
{
    if (m_options.own != nullptr && m_options.own->contains(identityOf(info).first, identityOf(info).second)) {
        ++m_stats.ownSkipped;
        return;
    }
    if (m_options.rules != nullptr && m_options.rules->excludesFolder(toQString(path))) {
        ++m_stats.excluded;
        return;
    }
    // insert() tells whether the identity is new; a folder met again is dropped here without being
    // counted.
    if (m_visited.insert(identityOf(info)).second) {
        m_pending.push_back(path);
    }
}

void Walk::file(const fs::path& path, const struct stat& info, bool checkFolder)
{
    const QString name = toQString(path.filename());
    // checkFolder is set only for a file given as a target: its parent never went through
    // folder(), so the folder rules are applied here.
    if ((m_options.rules != nullptr && m_options.rules->excludesFileName(name))
        || (checkFolder && m_options.rules != nullptr
            && m_options.rules->excludesFolder(toQString(path.parent_path())))) {
        ++m_stats.excluded;
        return;
    }
    if (m_options.own != nullptr && m_options.own->contains(identityOf(info).first, identityOf(info).second)) {
        ++m_stats.ownSkipped;
        return;
    }
    // Counted before the visitor is asked, so the file at which it ends the walk is included.
    ++m_stats.files;
    if (!m_visit(toQString(path), name)) {
        m_ended = true;
    }
}

void Walk::entry(const fs::path& path)
{
    struct stat info
    {};

    if (::lstat(path.c_str(), &info) != 0) {
        return;  // gone since the folder was listed
    }
    if (S_ISLNK(info.st_mode)) {
        ++m_stats.linksSkipped;
        return;
    }
    // Tested only for entries below a target, so a target named ".config" is itself walked. A
    // hidden link was already counted as a link above.
    if (m_options.skipHidden && path.filename().native().starts_with('.')) {
        ++m_stats.excluded;
        return;
    }
    // Sockets, pipes and devices match neither branch and are left out uncounted.
    if (S_ISDIR(info.st_mode)) {
        folder(path, info);
    } else if (S_ISREG(info.st_mode)) {
        file(path, info, false);
    }
}

void Walk::drain()
{
    while (!m_pending.empty() && !ended()) {
        // Taken off the stack before the folder is read, because entry() pushes onto m_pending and
        // may move its elements.
        const fs::path path = std::move(m_pending.back());
        m_pending.pop_back();
        std::error_code error;
        // A refusal sets the same kind of error as a failed opening, so both are counted by the
        // check below.
        if (m_options.refuseFolder && m_options.refuseFolder(path)) {
            error = std::make_error_code(std::errc::permission_denied);
        }
        fs::directory_iterator it = error ? fs::directory_iterator() : fs::directory_iterator(path, error);
        if (error) {
            ++m_stats.unreadableFolders;
            continue;
        }
        while (it != fs::directory_iterator() && !ended()) {
            entry(it->path());
            // The error-code form does not throw when reading fails midway; files already visited
            // stay counted, and the folder is also counted as unreadable after the loop.
            it.increment(error);
            if (error) {
                break;
            }
        }
        if (error) {
            ++m_stats.unreadableFolders;
        }
    }
}

}  // namespace

WalkStats
walkTargets(const QStringList& targets, const WalkOptions& options, std::stop_token stop, const FileVisitor& visit)
{
    Walk walk(options, std::move(stop), visit);
    for (const QString& target : targets) {
        if (walk.ended()) {
            break;
        }
        walk.target(target);
    }
    return walk.stats();
}

QStringList splitTargets(const QString& joined)
{
    // Each separator character splits by itself, and empty pieces are skipped: "/a| /b\r\n" gives
    // "/a" and "/b".
    static const QRegularExpression separators(QStringLiteral("[|\\r\\n]"));
    QStringList targets;
    for (const QString& part : joined.split(separators, Qt::SkipEmptyParts)) {
        const QString target = part.trimmed();
        if (!target.isEmpty()) {
            targets.append(target);
        }
    }
    return targets;
}

}  // namespace vlt::engine
