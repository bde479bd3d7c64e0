/*
 * Pins the rules that turn a scan's kind and sub-kind, both digit strings, into a label, a size
 * limit and a set of switches, and those that prepare the targets before a launch. Further checks
 * cover dropped file lists, the refusal for low disk space, and labels and search ids. The tests
 * call free functions with plain values, so they share no state and can run in any order.
 */
#include "vlt/client/request/ScanRules.h"

#include <gtest/gtest.h>

namespace vlt::client {
namespace {

TEST(ScanRules, KindsDecideLabelLimitAndSwitches)
{
    // The second switch is off here, which makes the table show who decides: kinds 1 and 5 return
    // all switches on although this set is passed in.
    const ScanSwitches checked{true, false, true};
    const ScanSwitches all{true, true, true};

    struct Case
    {
        const char* kind;
        const char* sub;
        const char* label;
        qint64 limit;
        ScanSwitches switches;
    };

    const Case cases[] = {
        {"0", "", "강제검사", 0, checked},
        {"0", "3", "강제검사(빠른검사)", 10240000, checked},
        {"1", "", "실시간검사", 0, all},
        {"2", "", "일반검사", 0, checked},
        {"3", "", "빠른검사", 10240000, checked},
        {"4", "3", "예약검사(빠른검사)", 10240000, checked},
        {"5", "", "개인정보검사", 0, all},
    };
    for (const Case& c : cases) {
        const KindRules rules = kindRules(QString::fromLatin1(c.kind), QString::fromLatin1(c.sub), checked);
        EXPECT_EQ(rules.label, QString::fromUtf8(c.label)) << c.kind;
        EXPECT_EQ(rules.fastSizeLimit, c.limit) << c.kind;
        EXPECT_EQ(rules.switches, c.switches) << c.kind;
    }
}

TEST(ScanRules, LaunchTurnsImagesAndArchivesOffForForcedAndScheduledScans)
{
    const ScanSwitches all{true, true, true};

    struct Case
    {
        const char* kind;
        const char* sub;
        // The leading number is 0 for the fast rows, which have kind 3 or sub-kind 3, and 1 for
        // the others. Everything is switched on in the input, so each false was set by the rule.
        LaunchSwitches expected;
    };

    const Case cases[] = {
        {"0", "3", {0, {true, false, false}}},
        {"0", "", {1, {true, false, true}}},
        {"4", "3", {0, {true, false, false}}},
        {"3", "", {0, {true, true, true}}},  // a fast scan keeps the images switch
        {"2", "", {1, all}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launchSwitches(QString::fromLatin1(c.kind), QString::fromLatin1(c.sub), all), c.expected) << c.kind;
    }
}

TEST(ScanRules, TargetsAreNormalisedAndNestedOnesDropped)
{
    // The root covers the other two targets, although it is neither first nor last in the input.
    EXPECT_EQ(normaliseTargets({QStringLiteral("/data/sub"), QStringLiteral("/"), QStringLiteral("/data")}, false),
              QStringList{QStringLiteral("/")});
    // /a/x goes because /a/ covers it, but /ab stays: the comparison has to include the slash. The
    // empty entry and the one with two leading slashes vanish, and the rest comes back sorted.
    EXPECT_EQ(normaliseTargets({QStringLiteral("/b/"),
                                QStringLiteral("/a/x"),
                                QStringLiteral("/a"),
                                QStringLiteral("/ab"),
                                QStringLiteral(""),
                                QStringLiteral("//server/share")},
                               true),
              (QStringList{QStringLiteral("/a/"), QStringLiteral("/ab/"), QStringLiteral("/b/")}));
}

TEST(ScanRules, ExplicitFileListsAreDroppedForCopiesProductFilesAndExclusions)
{
    // The empty rule must match nothing, or the first case below would be dropped too.
    const QStringList rules = {QStringLiteral("/home/u/secret/"), QStringLiteral("*.tmp"), QString()};

    struct Case
    {
        const char* target;
        bool dropped;
    };

    const Case cases[] = {
        {"/home/u/a.txt", false},
        {"/home/u/a.COPY", true},
        {"/home/u/b.copy", true},
        {"/opt/veltrana/x.txt", true},
        {"/home/u/secret/x.txt", true},
        {"/home/u/SECRET/deeper/x.txt", true},
        {"/home/u/x.TMP", true},
        {"/home/u/x.tmpx", false},
    };
    for (const Case& c : cases) {
        // A harmless path leads each list, so one matching target is enough to drop the whole
        // list.
        EXPECT_EQ(dropsFileList({QStringLiteral("/ok.txt"), QString::fromUtf8(c.target)}, rules), c.dropped)
            << c.target;
    }
}

TEST(ScanRules, DiskSpaceRefusalAndLabels)
{
    EXPECT_EQ(diskSpaceRefusal(7, 100, 10),
              QStringLiteral("현재 저장공간이 7%입니다(기준 10%). 검사를 진행할 수 없습니다"));
    EXPECT_FALSE(diskSpaceRefusal(95, 1000, 10).has_value());  // 9.5 % rounds to 10
    // With a minimum of 0 percent, even no free space at all is no reason to refuse.
    EXPECT_FALSE(diskSpaceRefusal(0, 100, 0).has_value());
    EXPECT_EQ(priorityLabel(5), QStringLiteral("우선순위(높음)"));
    EXPECT_FALSE(priorityLabel(2).has_value());
    EXPECT_EQ(processingLabel(engine::ProcessingMode::SendToServer), QStringLiteral("파일처리(서버전송)"));
    const QDateTime start(QDate(2026, 12, 16), QTime(9, 5, 7));
    // The kind picks the letter, and the start time follows with padded fields, so 9:05:07 becomes
    // 090507. An id passed as third argument is used as it is.
    EXPECT_EQ(searchId(QStringLiteral("1"), start), u"R20261216090507");
    EXPECT_EQ(searchId(QStringLiteral("2"), start), u"N20261216090507");
    EXPECT_EQ(searchId(QStringLiteral("0"), start, QStringLiteral("F77")), u"F77");
}

}  // namespace
}  // namespace vlt::client
