/*
 * Checks two decisions made from names alone: whether exclusion rules leave out a folder or file
 * name, and which kind of worker a file name calls for. The tests that use tables set up their
 * rules or requests once, then run each row and print the name that failed. The paths are plain
 * strings, and no files are made for them.
 */
#include "ExclusionRules.h"

#include <gtest/gtest.h>

#include "FileKind.h"

namespace vlt::engine {
namespace {

TEST(ExclusionRules, FolderRulesMatchWholePathPartsIgnoringCase)
{
    ExclusionRules rules;
    rules.add(QStringLiteral("/data/skip"), 0);
    // Mode 1 adds to the list that mode 0 began. This rule has no leading path, so it matches a
    // folder of that name at any depth, and its trailing backslash must not prevent the match.
    rules.add(QStringLiteral("node_modules\\"), 1);
    rules.add(QString(), 1);  // the blank line before the server's folders

    struct Case
    {
        const char* folder;
        bool excluded;
    };

    // A rule with a full path covers that folder and what lies below it, so "/data/skipper" and
    // "/other/data/skip" stay in.
    const Case cases[] = {
        {"/data/skip", true},
        {"/data/skip/", true},
        {"/DATA/Skip/deeper", true},
        {"/data/skipper", false},
        {"/other/data/skip", false},
        {"/a/node_modules", true},
        {"/a/node_modules/b", true},
        {"/a/node_modules2", false},
        {"/a/xnode_modules", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rules.excludesFolder(QString::fromUtf8(c.folder)), c.excluded) << c.folder;
    }
}

TEST(ExclusionRules, ExtensionRulesTakeThePartFromTheLastDot)
{
    ExclusionRules rules;
    rules.add(QStringLiteral("*.mp3"), 0);
    // The folder and the earlier ".old" play no part: this rule acts as ".tmp", so "x.tmp" is out
    // while "x.old" stays.
    rules.add(QStringLiteral("C:\\backup\\*.old.TMP"), 1);

    struct Case
    {
        const char* name;
        bool excluded;
    };

    const Case cases[] = {{"song.MP3", true},
                          {"a.b.mp3", true},
                          {"song.mp3x", false},
                          {"mp3", false},
                          {"x.tmp", true},
                          {"x.old", false},
                          {"noext", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(rules.excludesFileName(QString::fromUtf8(c.name)), c.excluded) << c.name;
    }
    EXPECT_FALSE(rules.excludesFolder(QStringLiteral("/backup")));  // an extension rule is no folder rule
}

TEST(ExclusionRules, ModeZeroStartsANewList)
{
    ExclusionRules rules;
    rules.add(QStringLiteral("*.mp3"), 0);
    // The second mode 0 call drops "*.mp3", so just the folder rule is left to match.
    rules.add(QStringLiteral("/tmp/a"), 0);
    EXPECT_FALSE(rules.excludesFileName(QStringLiteral("x.mp3")));
    EXPECT_TRUE(rules.excludesFolder(QStringLiteral("/tmp/a")));
}

TEST(FileKind, ExtensionsAndSwitchesDecideTheWorker)
{
    LaunchRequest all;
    LaunchRequest noImages;
    noImages.images = false;

    struct Case
    {
        const char* name;
        // Refers to the two requests above, which outlive the table.
        const LaunchRequest& request;
        // Empty when no worker takes the file, either because the name has no known extension or
        // because its kind is switched off.
        std::optional<WorkerKind> kind;
    };

    const Case cases[] = {
        {"a.HWT", all, WorkerKind::Documents},
        {"a.docx", all, WorkerKind::Documents},
        {"a.Jpeg", all, WorkerKind::Images},
        {"a.jpeg", noImages, std::nullopt},
        {"a.7z", all, WorkerKind::Archives},
        {"a.tar.gz", all, WorkerKind::Archives},
        {"a.exe", all, std::nullopt},
        {"txt", all, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindOfFileName(QString::fromUtf8(c.name), c.request), c.kind) << c.name;
    }
}

}  // namespace
}  // namespace vlt::engine
