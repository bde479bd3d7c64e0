#include "LogDelivery.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::vltlog {
namespace {

using namespace Qt::StringLiterals;

constexpr qsizetype kKeyLength = 32;
const QString kOffsetSuffix = u".offset"_s;
const QString kRejectedSuffix = u".rejected"_s;

// Closes a POSIX descriptor (dropping its flock) when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}

    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

bool isKey(QByteArrayView key);

// Where delivery of one log stands: the offset of its first undelivered record and the inode
// the offset belongs to.
struct Progress
{
    qint64 offset = 0;
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray firstKey;  // the log's first record key: an inode number may be used again
};

// The key of the log's first record, "-" when it has none yet.
QByteArray firstKeyOf(int fd)
{
    QByteArray head(kKeyLength, '\0');
    const ssize_t got = ::pread(fd, head.data(), static_cast<size_t>(head.size()), 0);
    return got == kKeyLength && isKey(head) ? head : QByteArray("-");
}

bool isKey(QByteArrayView key)
{
    if (key.size() != kKeyLength) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool syncFolder(const QString& folder)
{
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.fd() >= 0 && ::fsync(dir.fd()) == 0;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

// The recorded progress of `log` (opened as `opened`); a side file of another inode, or a
// damaged one, counts as nothing delivered: records may then be sent again, never skipped.
Progress readProgress(const QString& sidePath, int fd, const struct stat& opened)
{
    Progress progress;
    progress.device = opened.st_dev;
    progress.inode = opened.st_ino;
    progress.firstKey = firstKeyOf(fd);
    QFile side(sidePath);
    if (!side.open(QIODevice::ReadOnly)) {
        return progress;
    }
    const QList<QByteArray> fields = side.readAll().trimmed().split(' ');
    if (fields.size() != 4) {
        return progress;
    }
    bool okOffset = false;
    bool okDevice = false;
    bool okInode = false;
    const qint64 offset = fields.at(0).toLongLong(&okOffset);
    const quint64 device = fields.at(1).toULongLong(&okDevice);
    const quint64 inode = fields.at(2).toULongLong(&okInode);
    if (okOffset && okDevice && okInode && device == progress.device && inode == progress.inode
        && fields.at(3) == progress.firstKey && offset >= 0 && offset <= opened.st_size) {
        progress.offset = offset;
    }
    return progress;
}

// Replaces the side file in one rename, after its content reached the disk.
bool commitProgress(const QString& folder, const QString& sidePath, const Progress& progress)
{
    const QString temporary = sidePath + u".tmp"_s;
    const QByteArray tmpName = QFile::encodeName(temporary);
    {
        const Descriptor out(::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const QByteArray text = QByteArray::number(progress.offset) + ' ' + QByteArray::number(progress.device) + ' '
                                + QByteArray::number(progress.inode) + ' ' + progress.firstKey + '\n';
        if (out.fd() < 0 || !writeAll(out.fd(), text) || ::fdatasync(out.fd()) != 0) {
            return false;
        }
    }
    if (::rename(tmpName.constData(), QFile::encodeName(sidePath).constData()) != 0) {
        return false;
    }
    return syncFolder(folder);
}

// Appends `line` to the rejected file unless its last line already is this one (a restart after
// a kill between setting the line aside and recording it).
bool setAside(const QString& rejectedPath, const QByteArray& line)
{
    const QByteArray entry = line + "\r\n";
    QFile existing(rejectedPath);
    if (existing.open(QIODevice::ReadOnly) && existing.size() >= entry.size()) {
        existing.seek(existing.size() - entry.size());
        if (existing.read(entry.size()) == entry) {
            return true;
        }
    }
    existing.close();
    const Descriptor out(
        ::open(QFile::encodeName(rejectedPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    return out.fd() >= 0 && writeAll(out.fd(), entry) && ::fdatasync(out.fd()) == 0;
}

bool lockExclusive(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

LogDelivery::LogDelivery(QString folder, Sender sender, StepHook hook, StopCheck stop)
    : m_folder(std::move(folder))
    , m_sender(std::move(sender))
    , m_hook(std::move(hook))
    , m_stop(std::move(stop))
{}

QStringList LogDelivery::pendingFiles() const
{
    static const QRegularExpression kName(u"^SEND[0-9]{6}\\.send$"_s);
    QStringList files;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({u"SEND*.send"_s}, QDir::Files, QDir::Name)) {
        if (kName.match(name).hasMatch()) {
            files << dir.filePath(name);
        }
    }
    // Why: "SEND" + yyyymm sorts by month when sorted by name.
    files.sort();
    return files;
}

RoundReport LogDelivery::deliver()
{
    RoundReport report;
    // Side files whose log is gone (a removal cut short) would only confuse a reader.
    const QDir dir(m_folder);
    for (const QString& side : dir.entryList({u"SEND*.send.offset"_s, u"SEND*.send.offset.tmp"_s}, QDir::Files)) {
        const QString log = side.left(side.indexOf(kOffsetSuffix));
        if (!dir.exists(log)) {
            QFile::remove(dir.filePath(side));
        }
    }
    for (const QString& path : pendingFiles()) {
        if (!deliverFile(path, report)) {
            report.waiting = true;
            break;
        }
    }
    return report;
}

void LogDelivery::step(std::string_view name) const
{
    if (m_hook) {
        m_hook(name);
    }
}

bool LogDelivery::deliverFile(const QString& path, RoundReport& report)
{
    const QByteArray name = QFile::encodeName(path);
    const QString sidePath = path + kOffsetSuffix;
    // Read-write only so that the flock below is the same kind of lock the client takes.
    const Descriptor log(::open(name.constData(), O_RDWR | O_CLOEXEC));

    struct stat opened
    {};

    if (log.fd() < 0 || ::fstat(log.fd(), &opened) != 0) {
        return true;  // gone since the listing: nothing to deliver
    }
    Progress progress = readProgress(sidePath, log.fd(), opened);

    QFile reader;
    if (!reader.open(log.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return false;
    }
    for (;;) {
        const qint64 passStart = progress.offset;
        if (!reader.seek(progress.offset)) {
            return false;
        }
        while (true) {
            if (m_stop && m_stop()) {
                return false;
            }
            QByteArray line = reader.readLine();
            if (!line.endsWith('\n')) {
                break;  // the end, or a line still being written
            }
            const qint64 next = progress.offset + line.size();
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            const QByteArrayView key = QByteArrayView(line).first(std::min<qsizetype>(kKeyLength, line.size()));
            const bool wellFormed = line.size() > kKeyLength + 1 && isKey(key) && line.at(kKeyLength) == ' ';
            SendOutcome outcome = SendOutcome::Refused;
            if (wellFormed) {
                step("send");
                outcome = m_sender(key.toByteArray(), line.mid(kKeyLength + 1));
                step("sent");
            }
            if (outcome == SendOutcome::Failed) {
                return false;
            }
            if (outcome == SendOutcome::Refused) {
                if (!setAside(path + kRejectedSuffix, line)) {
                    return false;
                }
                step("set-aside");
                ++report.rejected;
            } else {
                ++report.delivered;
            }
            progress.offset = next;
            if (progress.firstKey == "-") {
                progress.firstKey = firstKeyOf(log.fd());
            }
            if (!commitProgress(m_folder, sidePath, progress)) {
                return false;
            }
            step("committed");
        }

        // Everything written so far is delivered: remove the log unless the client appended
        // meanwhile. The client appends under this lock and checks that its file is still
        // linked once it holds it, so a removed log never takes a record with it.
        if (!lockExclusive(log.fd())) {
            return false;
        }

        struct stat now
        {};

        if (::fstat(log.fd(), &now) != 0) {
            return false;
        }
        if (now.st_size != progress.offset) {
            ::flock(log.fd(), LOCK_UN);
            if (progress.offset == passStart) {
                return true;  // only an unfinished line is left: it waits for the next round
            }
            continue;  // more records arrived: deliver them first
        }
        // Why this order: a side file left behind by a kill between the two removals names a log
        // that is gone (it is cleared at the next round) or, once the client made the log anew,
        // another first record, so it is ignored; removing the side file first would instead
        // send the whole log again.
        ::unlink(name.constData());
        step("log-removed");
        ::unlink(QFile::encodeName(sidePath).constData());
        ::unlink(QFile::encodeName(sidePath + u".tmp"_s).constData());
        syncFolder(m_folder);
        step("removed");
        ++report.filesRemoved;
        return true;
    }
}

}  // namespace vlt::vltlog
