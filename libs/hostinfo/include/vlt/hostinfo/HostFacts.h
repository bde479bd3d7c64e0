#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "vlt/link/ServerTransport.h"

namespace vlt::platform {
class HostIdentity;
}

// The facts this PC reports about itself, read from the texts Linux keeps under /proc and /etc.
namespace vlt::hostinfo {

// The longest value the server keeps of each fact.
inline constexpr qsizetype kMaxFactChars = 256;

// PRETTY_NAME of an os-release text, unquoted; empty when it has none.
[[nodiscard]] QString osPrettyName(QStringView osRelease);

struct CpuFacts
{
    QString model;  // the first "model name"; empty when the text names none
    int count = 0;  // the "processor" entries
};

[[nodiscard]] CpuFacts cpuFacts(QStringView cpuInfo);

// MemTotal of a meminfo text in MiB; 0 when it is missing or unreadable.
[[nodiscard]] qint64 memoryTotalMb(QStringView memInfo);

// The mount points of a mounts text (the format of /proc/self/mounts) that hold local storage:
// pseudo, memory-backed, network, image and user-space file systems are left out, and so is every
// mount after the first of the same device (bind mounts, subvolumes of one file system).
[[nodiscard]] QStringList localMountPoints(QStringView mounts);

struct DiskSpace
{
    QString mountPoint;
    qint64 sizeMb = 0;
    qint64 freeMb = 0;
};

// The DISKS value: "<mount point>:<size MB>:<free MB>" joined by ";", whole entries only up to
// kMaxFactChars. A mount point holding ":" or ";" cannot be told apart in it and is left out.
[[nodiscard]] QString disksValue(const QList<DiskSpace>& disks);

// Size and free space (for unprivileged users) of each mount point; those statvfs cannot read
// are left out.
[[nodiscard]] QList<DiskSpace> diskSpace(const QStringList& mountPoints);

// This PC's report: host name, the address towards `serverHost` and its hardware address, and
// the facts of the running system. Every text is cut to kMaxFactChars.
[[nodiscard]] link::PcReport collectPcReport(const platform::HostIdentity& host, const QString& serverHost);

}  // namespace vlt::hostinfo
