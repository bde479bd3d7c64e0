/*
 * Builds small folder trees on disk and checks which files the walker reports and how it counts
 * what it passes over. The tests set up a TempTree, fill in WalkOptions, and run walkNames, which
 * hands back sorted file names and optionally the counters. Names show what was visited, while
 * WalkStats shows why the rest was not: refused folders, links, missing targets or the program's
 * own entries. The last test covers splitting a typed target list and touches no disk.
 */
#include "TreeWalk.h"

#include <gtest/gtest.h>

#include "EngineFakes.h"
#include "ExclusionRules.h"
#include "OwnPaths.h"

namespace vlt::engine {
namespace {

using test::TempTree;

QStringList walkNames(const QStringList& targets, const WalkOptions& options, WalkStats* stats = nullptr)
{
    QStringList names;
    const WalkStats result = walkTargets(targets, options, {}, [&](const QString& path, const QString& name) {
        EXPECT_TRUE(path.endsWith(name));
        names.append(name);
        return true;
    });
    if (stats != nullptr) {
        *stats = result;
    }
    // Sorted so that expectations do not depend on the order in which the file system lists
    // entries.
    names.sort();
    return names;
}

TEST(TreeWalk, UnreadableFolderIsCountedAndTheWalkGoesOn)
{
    TempTree tree;
    tree.file(QStringLiteral("open/a.txt"));
    tree.file(QStringLiteral("shut/b.txt"));
    tree.file(QStringLiteral("shut/inner/c.txt"));
    WalkOptions options;
    // Simulates a folder that cannot be opened, without touching real permissions. Only the last
    // path component is compared, so shut/inner would not be refused itself; it is simply not
    // reached, which keeps the count at 1.
    options.refuseFolder = [](const std::filesystem::path& path) {
        return path.filename() == "shut";
    };
    WalkStats stats;
    EXPECT_EQ(walkNames({tree.path()}, options, &stats), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(stats.unreadableFolders, 1);
}

TEST(TreeWalk, SymlinkLoopsAndDuplicateTargetsAreWalkedOnce)
{
    TempTree tree;
    tree.file(QStringLiteral("a/x.txt"));
    ASSERT_TRUE(tree.link(tree.path(), QStringLiteral("a/up")));
    ASSERT_TRUE(tree.link(tree.path(QStringLiteral("a/x.txt")), QStringLiteral("a/y.txt")));
    WalkStats stats;
    // The second target is folder a again, already covered by the first, and the third does not
    // exist.
    const QStringList targets = {
        tree.path(), tree.path() + QStringLiteral("/a/../a/"), tree.path(QStringLiteral("missing"))};
    EXPECT_EQ(walkNames(targets, {}, &stats), QStringList{QStringLiteral("x.txt")});
    // The links are a/up and a/y.txt. Walking a twice would give 4.
    EXPECT_EQ(stats.linksSkipped, 2);
    EXPECT_EQ(stats.missingTargets, 1);
}

TEST(TreeWalk, OwnEntriesAreKnownByInodeWhateverTheSpelling)
{
    TempTree tree;
    tree.file(QStringLiteral("scan/keep.txt"));
    tree.file(QStringLiteral("scan/logs/trace.txt"));
    const QString ownFile = tree.file(QStringLiteral("scan/settings.ini"));
    ASSERT_TRUE(tree.link(tree.path(QStringLiteral("scan/logs")), QStringLiteral("logs-link")));
    OwnPaths own;
    ASSERT_TRUE(own.add(tree.path(QStringLiteral("logs-link"))));                   // through a link
    ASSERT_TRUE(own.add(tree.path(QStringLiteral("scan//logs/../settings.ini"))));  // another spelling
    EXPECT_FALSE(own.add(tree.path(QStringLiteral("nothing-here"))));
    WalkOptions options;
    // Only the address is stored, so own must outlive the walk.
    options.own = &own;
    WalkStats stats;
    // The target itself reached through a link to the tree.
    ASSERT_TRUE(tree.link(tree.path(QStringLiteral("scan")), QStringLiteral("scan-link")));
    EXPECT_EQ(walkNames({tree.path(QStringLiteral("scan-link")), ownFile}, options, &stats),
              QStringList{QStringLiteral("keep.txt")});
    // One for the logs folder, one for settings.ini met inside scan, and one for settings.ini
    // given as a target. trace.txt adds nothing, because its folder is skipped whole.
    EXPECT_EQ(stats.ownSkipped, 3);
}

TEST(TreeWalk, HiddenEntriesAreLeftOutOnlyWhenAsked)
{
    TempTree tree;
    // Hidden through its folder, while b/.c.txt is hidden by its own name.
    tree.file(QStringLiteral(".cache/a.txt"));
    tree.file(QStringLiteral("b/.c.txt"));
    tree.file(QStringLiteral("b/d.txt"));
    WalkOptions options;
    options.skipHidden = true;
    EXPECT_EQ(walkNames({tree.path()}, options), QStringList{QStringLiteral("d.txt")});
    options.skipHidden = false;
    EXPECT_EQ(walkNames({tree.path()}, options).size(), 3);
}

TEST(TreeWalk, SplitTargetsAcceptsBarsAndLines)
{
    // Bars and line breaks both separate, blanks around a path are trimmed, empty pieces vanish,
    // and the trailing slash stays.
    EXPECT_EQ(splitTargets(QStringLiteral("/a/|/b/\r\n /c/ ||")),
              (QStringList{QStringLiteral("/a/"), QStringLiteral("/b/"), QStringLiteral("/c/")}));
}

}  // namespace
}  // namespace vlt::engine
