#include "vlt/client/foundation/PendingLog.h"

#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

constexpr int kKeyBytes = 16;
constexpr qsizetype kKeyDigits = 32;  // two hex digits a byte
constexpr int kOpenAttempts = 8;

// Why: one lock for the whole process, whatever PendingLog object a thread holds, because every
// writer of the month's file must take turns; the flock below orders this process against the
// others (a second client, the log sender).
std::mutex s_appendLock;

// Closes the descriptor (and so drops its flock) when the append leaves.
class FileHandle
{
public:
    explicit FileHandle(int fd)
        : m_fd(fd)
    {}

    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    ~FileHandle()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

// True when the locked descriptor still is the file at `path`. Why: the log sender removes a
// delivered file while holding its flock; a writer that opened the old file before the removal
// and got the lock after it would otherwise write into a file nobody reads any more.
bool stillLinked(int fd, const QByteArray& path)
{
    struct stat opened
    {};

    struct stat named
    {};

    if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0) {
        return false;
    }
    return opened.st_nlink > 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens `path` for appending with an exclusive flock held; -1 on failure.
int openLocked(const QByteArray& path)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // Read access only to look at the file's last byte (see writeLine).
        const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return -1;
        }
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0 && stillLinked(fd, path)) {
            return fd;
        }
        ::close(fd);
        if (locked != 0) {
            return -1;
        }
    }
    return -1;
}

bool writeLine(int fd, const QByteArray& bytes)
{
    struct stat before
    {};

    if (::fstat(fd, &before) != 0) {
        return false;
    }
    // Why: a record cut short by something we could not undo (a crash of the machine before the
    // file's data reached the disk) must not swallow this one: it ends on its own line, which the
    // log sender sets aside as malformed, and this record starts on a fresh one.
    QByteArray line = bytes;
    char last = '\n';
    if (before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) != 1) {
        return false;
    }
    if (last != '\n') {
        line.prepend("\r\n");
    }
    ssize_t written = 0;
    do {
        written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    if (written == line.size() && ::fdatasync(fd) == 0) {
        return true;
    }
    // Why: a short write (a full disk) would leave half a line that glues onto the next record;
    // we hold the lock, so the file's old end is still where the line began.
    if (written > 0) {
        static_cast<void>(::ftruncate(fd, before.st_size));
    }
    return false;
}

}  // namespace

PendingLog::PendingLog(const OnlineGate& gate, QString filePath)
    : m_gate(gate)
    , m_filePath(std::move(filePath))
{}

QString PendingLog::fileName(const QDate& startDate)
{
    return u"SEND"_s + startDate.toString(u"yyyyMM"_s) + u".send"_s;
}

QString PendingLog::newRecordKey()
{
    std::array<unsigned char, kKeyBytes> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        filled += static_cast<size_t>(got);
    }
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return QString::fromLatin1(raw.toHex());
}

bool PendingLog::isRecordKey(QStringView key)
{
    if (key.size() != kKeyDigits) {
        return false;
    }
    for (const QChar c : key) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool letter = c >= u'a' && c <= u'f';
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

bool PendingLog::append(const QString& requestText) const
{
    const QString key = newRecordKey();
    return !key.isEmpty() && append(key, requestText);
}

bool PendingLog::append(const QString& key, const QString& requestText) const
{
    if (!m_gate.allows() || !isRecordKey(key)) {
        return false;
    }
    QString text = requestText;
    text.replace(u'\r', u"&#13;"_s).replace(u'\n', u"&#10;"_s);
    QByteArray bytes = key.toLatin1();
    bytes += ' ';
    bytes += ansi::fromUnicode(text);
    bytes += "\r\n";

    const std::lock_guard lock(s_appendLock);
    const FileHandle file(openLocked(QFile::encodeName(m_filePath)));
    return file.fd() >= 0 && writeLine(file.fd(), bytes);
}

}  // namespace vlt::client
