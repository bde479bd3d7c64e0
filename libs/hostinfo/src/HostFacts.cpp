/*
 * Collects the facts about this PC into one report. The parsers work on text alone, while
 * readFact, diskSpace and the host identity ask the system; collectPcReport joins the two. Disks
 * pass through a chain: the mounts text gives mount points, statvfs gives their sizes, and
 * disksValue packs them into one bounded string. A source that cannot be read leaves its fact
 * empty or 0 and does not stop the report.
 */
#include "vlt/hostinfo/HostFacts.h"

#include <algorithm>

#include <QFile>
#include <QSet>
#include <QSysInfo>

#include <sys/statvfs.h>

#include "vlt/platform/HostIdentity.h"

namespace vlt::hostinfo {

namespace {

// The "kB" of /proc/meminfo means 1024 bytes, so this one division gives MiB.
constexpr qint64 kKiBPerMiB = 1024;
constexpr qint64 kBytesPerMiB = qint64{1024} * 1024;
// The largest /proc or /etc text read; the real ones are a few KiB (cpuinfo of a large machine
// some hundred).
constexpr qint64 kMaxFactFile = qint64{4} * 1024 * 1024;

// File system types that hold no local storage of their own.
const QSet<QString>& nonLocalTypes()
{
    // Built once, on the first call. Names are matched whole, which is why nfs and nfs4 both need
    // an entry.
    static const QSet<QString> types{// kernel interfaces
                                     QStringLiteral("proc"),
                                     QStringLiteral("sysfs"),
                                     QStringLiteral("devtmpfs"),
                                     QStringLiteral("devpts"),
                                     QStringLiteral("cgroup"),
                                     QStringLiteral("cgroup2"),
                                     QStringLiteral("securityfs"),
                                     QStringLiteral("pstore"),
                                     QStringLiteral("debugfs"),
                                     QStringLiteral("tracefs"),
                                     QStringLiteral("configfs"),
                                     QStringLiteral("fusectl"),
                                     QStringLiteral("mqueue"),
                                     QStringLiteral("hugetlbfs"),
                                     QStringLiteral("bpf"),
                                     QStringLiteral("autofs"),
                                     QStringLiteral("binfmt_misc"),
                                     QStringLiteral("efivarfs"),
                                     QStringLiteral("rpc_pipefs"),
                                     QStringLiteral("nsfs"),
                                     QStringLiteral("selinuxfs"),
                                     QStringLiteral("nfsd"),
                                     // memory
                                     QStringLiteral("tmpfs"),
                                     QStringLiteral("ramfs"),
                                     // read-only images (snap packages)
                                     QStringLiteral("squashfs"),
                                     // network
                                     QStringLiteral("nfs"),
                                     QStringLiteral("nfs4"),
                                     QStringLiteral("cifs"),
                                     QStringLiteral("smb3"),
                                     QStringLiteral("smbfs"),
                                     QStringLiteral("9p"),
                                     QStringLiteral("ceph"),
                                     QStringLiteral("glusterfs"),
                                     QStringLiteral("afs"),
                                     QStringLiteral("davfs"),
                                     QStringLiteral("fuse.sshfs")};
    return types;
}

// The list names what to leave out, so a type it does not know counts as local, as ext4 does.
bool isLocalType(const QString& type)
{
    // User-space file systems (fuse.*: portals, gvfs, sshfs) are views of something else; a
    // block device driven from user space (fuseblk: NTFS, exFAT) is a disk.
    if (type.startsWith(QLatin1String("fuse.")) || type == QLatin1String("fuse")) {
        return false;
    }
    return !nonLocalTypes().contains(type);
}

// A field of a mounts line with its octal escapes ("\040" a blank) decoded.
QString unescapeMountField(QStringView field)
{
    QString text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // mid stops at the end of the field, so an escape cut short gives fewer than three
        // characters and fails the size test.
        const QStringView digits = field.mid(i + 1, 3);
        const bool octal = digits.size() == 3
                           && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'7'; });
        // For "\040" the digits are "040", in octal 32, a blank. A backslash without three octal
        // digits after it is kept as it stands.
        if (field[i] == u'\\' && octal) {
            text += QChar(digits.toInt(nullptr, 8));
            // Skips the three digits; the loop's own step skips the backslash.
            i += 3;
            continue;
        }
        text += field[i];
    }
    return text;
}

// The text after "<name> :" on lines of the form "name<blanks>: value".
bool fieldValue(QStringView line, QStringView name, QStringView& value)
{
    // The first colon divides, so the value may hold more of them. The name has to match whole
    // after trimming, which removes the tabs /proc/cpuinfo puts before the colon. `value` is left
    // alone when the result is false.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.left(colon).trimmed() != name) {
        return false;
    }
    value = line.mid(colon + 1).trimmed();
    return true;
}

// Gives an empty text for a file that cannot be opened, which the parsers treat like a missing
// fact.
QString readFact(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Files under /proc report a size of 0, so the read asks for a fixed maximum instead of going
    // by the size.
    return QString::fromUtf8(file.read(kMaxFactFile));
}

// One line, without control characters, at most kMaxFactChars.
QString fitFact(const QString& text)
{
    // Newlines and runs of blanks become single blanks before the cut, so the limit applies to the
    // cleaned text.
    QString line = text.simplified();
    line.truncate(kMaxFactChars);
    return line;
}

}  // namespace

// The first PRETTY_NAME line decides, even if its value is empty.
QString osPrettyName(QStringView osRelease)
{
    for (QStringView line : osRelease.split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(u"PRETTY_NAME=")) {
            continue;
        }
        // 12 is the length of "PRETTY_NAME=".
        const QStringView raw = line.mid(12);
        // Shell quoting as os-release allows it: '...' literal, "..." with backslash escapes.
        QString value;
        // A null character means outside quotes; otherwise it holds the quote that has to close.
        QChar quote;
        // The quotes themselves are dropped and the other kind of quote inside them is plain text.
        // From "A \"B\" C" in double quotes comes A "B" C. A backslash at the very end has nothing
        // to escape and is kept.
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw[i];
            if (quote.isNull() && (c == u'"' || c == u'\'')) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            } else if (c == u'\\' && quote != u'\'' && i + 1 < raw.size()) {
                value += raw[++i];
            } else {
                value += c;
            }
        }
        return value;
    }
    return {};
}

// Counts "processor" lines, one for each logical processor on x86, so threads count and not
// sockets. The first model name that is not empty stands for them all.
CpuFacts cpuFacts(QStringView cpuInfo)
{
    CpuFacts facts;
    for (const QStringView line : cpuInfo.split(u'\n')) {
        QStringView value;
        if (fieldValue(line, u"processor", value)) {
            ++facts.count;
        } else if (facts.model.isEmpty() && fieldValue(line, u"model name", value)) {
            facts.model = value.toString();
        }
    }
    return facts;
}

// "MemTotal: 16384000 kB" gives the parts "16384000" and "kB", and 16384000 / 1024 = 16000.
qint64 memoryTotalMb(QStringView memInfo)
{
    for (const QStringView line : memInfo.split(u'\n')) {
        QStringView value;
        if (!fieldValue(line, u"MemTotal", value)) {
            continue;
        }
        const QList<QStringView> parts = value.split(u' ', Qt::SkipEmptyParts);
        bool ok = false;
        const qint64 kib = parts.isEmpty() ? 0 : parts.front().toLongLong(&ok);
        // An empty value leaves `ok` false. A missing unit is accepted, but any unit other than kB
        // gives 0, because the division would be wrong for it.
        if (!ok || kib < 0 || (parts.size() > 1 && parts[1] != u"kB")) {
            return 0;
        }
        return kib / kKiBPerMiB;
    }
    return 0;
}

QStringList localMountPoints(QStringView mounts)
{
    QStringList points;
    QSet<QString> devices;
    QSet<QString> seenPoints;
    for (const QStringView line : mounts.split(u'\n')) {
        const QList<QStringView> fields = line.split(u' ', Qt::SkipEmptyParts);
        // The first three fields are device, mount point and type; a shorter line, such as the
        // empty one at the end, is skipped.
        if (fields.size() < 3) {
            continue;
        }
        const QString device = unescapeMountField(fields[0]);
        const QString point = unescapeMountField(fields[1]);
        const QString type = fields[2].toString();
        // The type is tested before anything is remembered, so a left-out mount does not claim its
        // device name. With /dev/sda1 on / and again on /home, / alone is kept. A mount point seen
        // twice is listed once, since statvfs goes by path and would give the same figures again.
        if (!isLocalType(type) || devices.contains(device) || seenPoints.contains(point)) {
            continue;
        }
        devices.insert(device);
        seenPoints.insert(point);
        points << point;
    }
    return points;
}

// Entries keep the order of `disks`; one without a mount point is left out.
QString disksValue(const QList<DiskSpace>& disks)
{
    QString value;
    for (const DiskSpace& disk : disks) {
        if (disk.mountPoint.isEmpty() || disk.mountPoint.contains(u':') || disk.mountPoint.contains(u';')) {
            continue;
        }
        const QString entry =
            disk.mountPoint + u':' + QString::number(disk.sizeMb) + u':' + QString::number(disk.freeMb);
        // Counts the separator too: after "/:100:40" (8 characters), "/home:200:50" (12) makes 8 +
        // 1 + 12 = 21.
        const qsizetype length = value.size() + (value.isEmpty() ? 0 : 1) + entry.size();
        if (length > kMaxFactChars) {
            // Skips this entry and goes on, so a shorter one later may still fit.
            continue;
        }
        if (!value.isEmpty()) {
            value += u';';
        }
        value += entry;
    }
    return value;
}

QList<DiskSpace> diskSpace(const QStringList& mountPoints)
{
    QList<DiskSpace> disks;
    for (const QString& point : mountPoints) {
        // The struct and the function share the name statvfs, so the type needs the word `struct`
        // here.
        struct statvfs info = {};
        // A file system reporting no blocks has no size worth telling and is left out like one
        // that cannot be read.
        if (::statvfs(QFile::encodeName(point).constData(), &info) != 0 || info.f_blocks == 0) {
            continue;
        }
        // Block counts are in units of f_frsize, not f_bsize. Multiplying comes before dividing,
        // as 4096 / 1048576 would be 0: 2621440 blocks of 4096 bytes give 10240 MiB.
        const auto unit = static_cast<qint64>(info.f_frsize);
        disks.append({point,
                      static_cast<qint64>(info.f_blocks) * unit / kBytesPerMiB,
                      static_cast<qint64>(info.f_bavail) * unit / kBytesPerMiB});
    }
    return disks;
}

// Prefers the address this PC uses towards the server, as a PC may have several, and falls back to
// the general local one. The client id is the hardware address belonging to the reported address
// where there is one. With no address at all it is not set.
link::PcReport collectPcReport(const platform::HostIdentity& host, const QString& serverHost)
{
    link::PcReport report;
    report.hostName = fitFact(QSysInfo::machineHostName());
    const QString localAddress = host.localIPAddress();
    report.ipAddress = host.sourceAddressTowards(serverHost);
    if (report.ipAddress.isEmpty()) {
        report.ipAddress = localAddress;
    }
    if (!report.ipAddress.isEmpty()) {
        report.clientId = host.macAddress(report.ipAddress);
    }
    // Why: a server on this PC is reached over loopback, which has no hardware address.
    if (report.clientId.isEmpty() && !localAddress.isEmpty()) {
        report.clientId = host.macAddress(localAddress);
    }
    // The second path is tried when the first file is unreadable or empty, not when it merely
    // lacks a name.
    QString osRelease = readFact(QStringLiteral("/etc/os-release"));
    if (osRelease.isEmpty()) {
        osRelease = readFact(QStringLiteral("/usr/lib/os-release"));
    }
    report.osName = fitFact(osPrettyName(osRelease));
    report.kernel = fitFact(QSysInfo::kernelVersion());
    const CpuFacts cpu = cpuFacts(readFact(QStringLiteral("/proc/cpuinfo")));
    report.cpu = fitFact(cpu.model);
    report.cpuCount = cpu.count;
    report.memoryMb = memoryTotalMb(readFact(QStringLiteral("/proc/meminfo")));
    // Not passed through fitFact: disksValue keeps the limit itself, and a plain cut could end in
    // the middle of an entry and leave a wrong number.
    report.disks = disksValue(diskSpace(localMountPoints(readFact(QStringLiteral("/proc/self/mounts")))));
    return report;
}

}  // namespace vlt::hostinfo
