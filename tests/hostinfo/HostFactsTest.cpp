/*
 * Checks how facts about a PC are gathered for its report. The parsers take os-release, cpuinfo,
 * meminfo and mount table content as strings, so fixed samples can be used whatever machine runs
 * the tests. Text that holds no usable value gives an empty string or zero, not an error. For
 * disks, localMountPoints yields paths, diskSpace turns paths into sizes and disksValue turns
 * sizes into one line of text. The last two tests do read the running machine, so they check
 * little more than that its facts are present and plausible.
 */
#include "vlt/hostinfo/HostFacts.h"

#include <array>

#include <gtest/gtest.h>

#include "vlt/platform/FakeHostIdentity.h"

namespace {

using namespace vlt::hostinfo;

TEST(HostFactsTest, ThePrettyNameIsReadAsTheShellWouldQuoteIt)
{
    struct Case
    {
        const char* text;
        const char* name;
    };

    // Double quotes drop the backslash before a quote, a backslash and a dollar sign, and $HOME
    // stays as text because nothing is expanded. Single quotes keep the double quotes inside them.
    // The key must start its line: neither NAME nor a commented PRETTY_NAME is taken as a
    // substitute.
    const std::array<Case, 6> cases{{
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch \"rolling\" Linux'\n", "Arch \"rolling\" Linux"},
        {"PRETTY_NAME=Gentoo\n", "Gentoo"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
        {"# PRETTY_NAME=\"commented\"\nNAME=Other\n", ""},
        {"", ""},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(osPrettyName(QString::fromUtf8(c.text)), QString::fromUtf8(c.name)) << c.text;
    }
}

TEST(HostFactsTest, TheProcessorModelAndCountComeFromCpuInfo)
{
    // The third processor names another model, so the sample tells the first model from the last:
    // the first one is reported. The count comes from the "processor" lines, three here although
    // only two of them carry the same model.
    const QString x86 = QStringLiteral("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 2.00GHz\n"
                                       "flags\t\t: fpu vme\n\nprocessor\t: 1\nmodel name\t: Test CPU @ 2.00GHz\n\n"
                                       "processor\t: 2\nmodel name\t: Other\n");
    const CpuFacts intel = cpuFacts(x86);
    EXPECT_EQ(intel.model, QStringLiteral("Test CPU @ 2.00GHz"));
    EXPECT_EQ(intel.count, 3);

    // ARM kernels name no model; the count still holds.
    const CpuFacts arm = cpuFacts(QStringLiteral("processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\n"
                                                 "BogoMIPS\t: 48.00\n\nHardware\t: Test board\n"));
    EXPECT_EQ(arm.model, QString());
    EXPECT_EQ(arm.count, 2);

    EXPECT_EQ(cpuFacts(QString()).count, 0);
}

TEST(HostFactsTest, TotalMemoryIsGivenInWholeMebibytes)
{
    struct Case
    {
        const char* text;
        qint64 mb;
    };

    // Values are kibibytes divided by 1024 and rounded down: 16318480 / 1024 is 15936 with 16 left
    // over, and 1023 gives 0. The line is found by its key wherever it stands. A value that is no
    // number, a unit other than kB and a missing MemTotal line all give 0, so 0 also stands for
    // "unknown".
    const std::array<Case, 5> cases{{
        {"MemTotal:       16318480 kB\nMemFree:         1234567 kB\n", 15936},
        {"MemFree:  2048 kB\nMemTotal:   1023 kB\n", 0},
        {"MemTotal:   abc kB\n", 0},
        {"MemTotal:   2048 MB\n", 0},
        {"MemAvailable: 4096 kB\n", 0},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(memoryTotalMb(QString::fromUtf8(c.text)), c.mb) << c.text;
    }
}

TEST(HostFactsTest, OnlyMountsOfLocalStorageCountEachDeviceOnce)
{
    // Beside the two plain partitions, the sample holds kernel file systems, network shares, a
    // loop-mounted image, a FUSE portal, a second mount of the root partition and a line without
    // fields. The table writes a space in a path as the octal escape \040.
    const QString mounts = QStringLiteral("sysfs /sys sysfs rw,nosuid 0 0\n"
                                          "proc /proc proc rw 0 0\n"
                                          "udev /dev devtmpfs rw 0 0\n"
                                          "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
                                          "tmpfs /run tmpfs rw 0 0\n"
                                          "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                                          "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
                                          "/dev/sdb1 /media/user/USB\\040Stick exfat rw 0 0\n"
                                          "/dev/nvme0n1p2 /home/user/bound ext4 rw 0 0\n"
                                          "/dev/loop3 /snap/core/123 squashfs ro 0 0\n"
                                          "server:/export /mnt/nfs nfs4 rw 0 0\n"
                                          "//nas/share /mnt/smb cifs rw 0 0\n"
                                          "portal /run/user/1000/doc fuse.portal rw 0 0\n"
                                          "/dev/sdc1 /media/win fuseblk rw 0 0\n"
                                          "broken-line\n");
    // The order of the table is kept and the escape is decoded. /home/user/bound is dropped
    // because /dev/nvme0n1p2 was already counted at "/", which would otherwise report the same
    // space twice. fuseblk counts, being backed by /dev/sdc1, while fuse.portal does not.
    EXPECT_EQ(localMountPoints(mounts),
              (QStringList{QStringLiteral("/"),
                           QStringLiteral("/boot/efi"),
                           QStringLiteral("/media/user/USB Stick"),
                           QStringLiteral("/media/win")}));
}

// Each entry is written as mount point, size and free space joined by colons, with semicolons
// between entries. A mount point containing either separator would make the text ambiguous, so its
// entry is left out and the later ones still follow.
TEST(HostFactsTest, TheDiskListKeepsWholeEntriesItCanCarry)
{
    // 241 characters, chosen so that the entry with ":1:1" takes 245 and leaves 11 of the 256 for
    // others.
    const QString longPoint = QStringLiteral("/") + QString(240, QLatin1Char('a'));

    struct Case
    {
        const char* name;
        QList<DiskSpace> disks;
        QString value;
    };

    const std::array<Case, 4> cases{{
        {"plain",
         {{QStringLiteral("/"), 102400, 51200}, {QStringLiteral("/media/자료"), 1907, 0}},
         QStringLiteral("/:102400:51200;/media/자료:1907:0")},
        {"separators in a mount point",
         {{QStringLiteral("/mnt/a;b"), 1, 1}, {QStringLiteral("/mnt/c:d"), 1, 1}, {QStringLiteral("/e"), 2, 1}},
         QStringLiteral("/e:2:1")},
        {"up to 256 characters",
         {{longPoint, 1, 1}, {QStringLiteral("/b"), 1, 1}, {QStringLiteral("/c"), 22, 1}, {QStringLiteral("/"), 1, 1}},
         longPoint + QStringLiteral(":1:1;/b:1:1")},
        {"none", {}, QString()},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disksValue(c.disks), c.value);
    }
    // The long entry's 245 characters plus the 7 of ";/b:1:1" make 252. The entry for /c would
    // bring that to 260 and the one for "/" to 258, so neither is added, and no entry is cut to
    // fit.
    EXPECT_EQ(disksValue(cases[2].disks).size(), 252);
}

TEST(HostFactsTest, ThisPcsReportNamesTheAddressTowardsTheServer)
{
    // The fake finds a hardware address by IP address. Giving the two addresses different ones
    // shows which address the client id was derived from. The fake is kept through the whole test,
    // and later steps change only the source address.
    vlt::platform::FakeHostIdentity host;
    host.setLocalIPAddress(QStringLiteral("127.0.1.1"));
    host.setSourceAddress(QStringLiteral("192.0.2.9"));
    host.setMacAddress(QStringLiteral("192.0.2.9"), QStringLiteral("0A-1B-2C-3D-4E-5F"));
    host.setMacAddress(QStringLiteral("127.0.1.1"), QStringLiteral("00-00-00-00-00-01"));

    const vlt::link::PcReport report = collectPcReport(host, QStringLiteral("vlt.example"));
    EXPECT_EQ(report.ipAddress, QStringLiteral("192.0.2.9"));
    EXPECT_EQ(report.clientId, QStringLiteral("0A-1B-2C-3D-4E-5F"));
    // This machine's own facts: only that they were found.
    EXPECT_FALSE(report.hostName.isEmpty());
    EXPECT_FALSE(report.osName.isEmpty());
    EXPECT_FALSE(report.kernel.isEmpty());
    EXPECT_GT(report.cpuCount, 0);
    EXPECT_GT(report.memoryMb, 0);
    EXPECT_FALSE(report.disks.isEmpty());

    // No route to the server: the host's own address stands in.
    host.setSourceAddress(QString());
    const vlt::link::PcReport unrouted = collectPcReport(host, QStringLiteral("vlt.example"));
    EXPECT_EQ(unrouted.ipAddress, QStringLiteral("127.0.1.1"));
    EXPECT_EQ(unrouted.clientId, QStringLiteral("00-00-00-00-00-01"));

    // A route without a hardware address (loopback): the host's own address names the PC.
    host.setSourceAddress(QStringLiteral("127.0.0.1"));
    const vlt::link::PcReport loopback = collectPcReport(host, QStringLiteral("localhost"));
    EXPECT_EQ(loopback.ipAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(loopback.clientId, QStringLiteral("00-00-00-00-00-01"));
}

TEST(HostFactsTest, DiskSpaceLeavesOutWhatCannotBeRead)
{
    const QList<DiskSpace> disks = diskSpace({QStringLiteral("/"), QStringLiteral("/no/such/mount/point")});
    // Must stop the test when it fails, since the lines below index the first entry. The
    // unreadable path is left out altogether, not reported with zero sizes.
    ASSERT_EQ(disks.size(), 1);
    EXPECT_EQ(disks[0].mountPoint, QStringLiteral("/"));
    EXPECT_GT(disks[0].sizeMb, 0);
    EXPECT_LE(disks[0].freeMb, disks[0].sizeMb);
}

}  // namespace
