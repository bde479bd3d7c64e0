#include "vlt/core/TraceLog.h"

#include <atomic>
#include <cerrno>
#include <utility>

#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/core/WriteAll.h"

namespace vlt {

using namespace Qt::StringLiterals;

namespace {

const QString kStampFormat = u"yyyyMMdd, hh:mm:ss:zzz - "_s;

// Blank means nothing but spaces and control characters.
bool isBlank(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > u' ') {
            return false;
        }
    }
    return true;
}

// The local time, with the offset from UTC looked up at most once a minute. Why: every local-time
// lookup makes the C library look at the time-zone file again, a system call per trace line; a
// change of the offset (daylight saving) shows in the stamps within a minute.
QDateTime localNow()
{
    static std::atomic<qint64> nextLookupMs{0};
    static std::atomic<int> offsetSeconds{0};
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (nowMs >= nextLookupMs.load(std::memory_order_acquire)) {
        offsetSeconds.store(QDateTime::currentDateTime().offsetFromUtc(), std::memory_order_relaxed);
        nextLookupMs.store(nowMs + 60'000, std::memory_order_release);
    }
    return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::OffsetFromUTC, offsetSeconds.load(std::memory_order_relaxed));
}

// How many trace files stay open at once; more are rare (a direct line to many paths) and simply
// start the set anew.
constexpr qsizetype kMaxOpenFiles = 64;

using FileStatus = struct stat;

int openAppending(const QByteArray& path)
{
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
}

}  // namespace

// One open trace file and the identity of the file it opened; closed with its last user.
class TraceLog::Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
        FileStatus info{};
        if (::fstat(fd, &info) == 0) {
            m_device = info.st_dev;
            m_inode = info.st_ino;
        }
    }

    ~Descriptor() { ::close(m_fd); }

    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }

    // True when `info` (a stat of the path) is the file this descriptor has open.
    [[nodiscard]] bool isFile(const FileStatus& info) const
    {
        return info.st_dev == m_device && info.st_ino == m_inode;
    }

private:
    int m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

TraceLog::TraceLog(QString fallbackRoot)
    : m_fallbackRoot(std::move(fallbackRoot))
    , m_clock(&localNow)
{
    if (!m_fallbackRoot.isEmpty() && !m_fallbackRoot.endsWith(u'/')) {
        m_fallbackRoot += u'/';
    }
}

TraceLog::~TraceLog() = default;

void TraceLog::setContext(const TraceContext& context)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_context = context;
    }
    dropOpenFiles();
}

void TraceLog::setEdition(Edition edition)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_context.edition = edition;
    }
    dropOpenFiles();
}

void TraceLog::setScanStamp(const QString& scanStamp)
{
    {
        const QMutexLocker lock(&m_mutex);
        if (m_scanStamp == scanStamp) {
            return;
        }
        m_scanStamp = scanStamp;
    }
    dropOpenFiles();
}

void TraceLog::setClock(std::function<QDateTime()> clock)
{
    const QMutexLocker lock(&m_mutex);
    m_clock = clock ? std::move(clock) : std::function<QDateTime()>(&localNow);
}

QString TraceLog::traceFilePath(int channel) const
{
    const QMutexLocker lock(&m_mutex);
    const QString folder = m_context.edition == Edition::StandAlone
                               ? QString(m_context.commonAppDataFolder + u'/' + m_context.exeBaseName + u"/Single/Log/")
                               : QString(m_context.programFolder + u"Log/");
    return folder + u"Debug" + m_scanStamp + u"_Thread" + QString::number(channel) + u".log";
}

void TraceLog::writeLogLine(const QString& path, const QString& text)
{
    QDateTime when;
    {
        const QMutexLocker lock(&m_mutex);
        when = m_clock();
    }
    QByteArray line = ansi::fromUnicode(formatLine(when, text));
    line += "\r\n";
    // Why: one write() on a descriptor opened for appending lands whole at the end of the file,
    // so threads that share a file (the main thread and worker 0) need no lock around it. The
    // bytes go straight to the kernel: nothing is held back in this process.
    const std::shared_ptr<const Descriptor> file = fileFor(path);
    if (!file) {
        return;  // the trace is best effort: nobody may depend on it
    }
    static_cast<void>(writeAll(file->fd(), line));
}

void TraceLog::trace(int channel, const QString& label, const QString& text)
{
    writeLogLine(traceFilePath(channel), label + u" - " + text);
}

QString TraceLog::formatLine(const QDateTime& when, const QString& text)
{
    return u"[FINISHING] " + when.toString(kStampFormat) + text;
}

std::shared_ptr<const TraceLog::Descriptor> TraceLog::fileFor(const QString& path)
{
    const auto uncached = [](const QString& target) -> std::shared_ptr<const Descriptor> {
        const int fd = openAppending(QFile::encodeName(target));
        return fd < 0 ? nullptr : std::make_shared<const Descriptor>(fd);
    };
    if (isBlank(path)) {
        return uncached(m_fallbackRoot + u"kqlog.log");
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return uncached(m_fallbackRoot + path);
    }
    int error = 0;
    if (auto file = openDirect(path, error)) {
        return file;
    }
    // The folder is never created here: a line without its folder lands in the fallback root.
    // Such a line opens its file every time, so that the folder is used once it exists.
    if (error == ENOENT || error == ENOTDIR) {
        return uncached(m_fallbackRoot + path.mid(slash + 1));
    }
    return nullptr;
}

std::shared_ptr<const TraceLog::Descriptor> TraceLog::openDirect(const QString& path, int& error)
{
    const QByteArray name = QFile::encodeName(path);

    // Why: a kept descriptor serves only while the path still names its file; a trace file deleted
    // or moved away while open is noticed here and the path opened anew.
    FileStatus info{};
    const bool exists = ::stat(name.constData(), &info) == 0;
    {
        const QMutexLocker lock(&m_filesMutex);
        const auto kept = m_files.constFind(path);
        if (kept != m_files.cend()) {
            if (exists && (*kept)->isFile(info)) {
                return *kept;
            }
            m_files.erase(kept);
        }
    }
    const int fd = openAppending(name);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    auto file = std::make_shared<const Descriptor>(fd);
    const QMutexLocker lock(&m_filesMutex);
    if (m_files.size() >= kMaxOpenFiles) {
        m_files.clear();
    }
    m_files.insert(path, file);
    return file;
}

void TraceLog::dropOpenFiles()
{
    QHash<QString, std::shared_ptr<const Descriptor>> closing;
    {
        const QMutexLocker lock(&m_filesMutex);
        closing.swap(m_files);
    }
}

}  // namespace vlt
