#include "vlt/core/TraceLog.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TraceWatch.h"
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

// One open trace file and the identity of the file it opened; closed with its last user. A kept
// file is watched (see TraceWatch) and remembers the watch's change count at which its path was
// last seen to name it.
class TraceLog::Descriptor
{
public:
    explicit Descriptor(int fd, detail::TraceWatch* watch = nullptr, std::vector<int> watches = {})
        : m_fd(fd)
        , m_watch(watch)
        , m_watches(std::move(watches))
    {
        FileStatus info{};
        if (::fstat(fd, &info) == 0) {
            m_device = info.st_dev;
            m_inode = info.st_ino;
        }
    }

    ~Descriptor()
    {
        if (m_watch != nullptr) {
            m_watch->release(m_watches);
        }
        ::close(m_fd);
    }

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

    // True when nothing watched has changed since the path was last seen to name this file.
    [[nodiscard]] bool unchangedSince(std::uint64_t changes) const
    {
        return !m_watches.empty() && m_checkedAt.load(std::memory_order_acquire) == changes;
    }

    void markChecked(std::uint64_t changes) const { m_checkedAt.store(changes, std::memory_order_release); }

    // False for a file opened for one line only (the fallback root, or no watch could be taken).
    [[nodiscard]] bool watched() const { return !m_watches.empty(); }

private:
    int m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    detail::TraceWatch* m_watch;
    std::vector<int> m_watches;
    mutable std::atomic<std::uint64_t> m_checkedAt{UINT64_MAX};
};

TraceLog::TraceLog(QString fallbackRoot)
    : m_fallbackRoot(std::move(fallbackRoot))
    , m_clock(&localNow)
    , m_watch(std::make_unique<detail::TraceWatch>())
{
    if (!m_fallbackRoot.isEmpty() && !m_fallbackRoot.endsWith(u'/')) {
        m_fallbackRoot += u'/';
    }
    refreshFilePrefix();
}

TraceLog::~TraceLog() = default;

void TraceLog::setContext(const TraceContext& context)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_context = context;
        refreshFilePrefix();
    }
    dropOpenFiles();
}

void TraceLog::setEdition(Edition edition)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_context.edition = edition;
        refreshFilePrefix();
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
        refreshFilePrefix();
    }
    dropOpenFiles();
}

void TraceLog::setClock(std::function<QDateTime()> clock)
{
    const QMutexLocker lock(&m_mutex);
    const bool own = !clock;
    m_clock = own ? std::function<QDateTime()>(&localNow) : std::move(clock);
    m_ownClock.store(own, std::memory_order_release);
}

void TraceLog::refreshFilePrefix()
{
    const QString folder = m_context.edition == Edition::StandAlone
                               ? QString(m_context.commonAppDataFolder + u'/' + m_context.exeBaseName + u"/Single/Log/")
                               : QString(m_context.programFolder + u"Log/");
    m_filePrefix = folder + u"Debug" + m_scanStamp + u"_Thread";
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t TraceLog::fileChanges() const
{
    return m_watch->changes();
}

QString TraceLog::traceFilePath(int channel) const
{
    QMutexLocker lock(&m_mutex);
    QString path = m_filePrefix;
    lock.unlock();
    path += QString::number(channel);
    path += u".log";
    return path;
}

QByteArray TraceLog::lineBytes(const QString& text) const
{
    QDateTime when;
    if (m_ownClock.load(std::memory_order_acquire)) {
        when = localNow();
    } else {
        const QMutexLocker lock(&m_mutex);
        when = m_clock();
    }
    QByteArray line = ansi::fromUnicode(formatLine(when, text));
    line += "\r\n";
    return line;
}

void TraceLog::writeLogLine(const QString& path, const QString& text)
{
    const QByteArray line = lineBytes(text);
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
    const QString body = label + u" - " + text;
    if (const auto kept = keptChannelFile(channel)) {
        static_cast<void>(writeAll(kept->fd(), lineBytes(body)));
        return;
    }
    // The generation is read before the path is built: a file opened for a path that a new stamp
    // has just replaced is kept under the old generation and not used again.
    const std::uint64_t generation = m_generation.load(std::memory_order_acquire);
    const QString path = traceFilePath(channel);
    const QByteArray line = lineBytes(body);
    std::shared_ptr<const Descriptor> file = fileFor(path);
    if (!file) {
        return;
    }
    static_cast<void>(writeAll(file->fd(), line));
    keepChannelFile(channel, generation, std::move(file));
}

std::shared_ptr<const TraceLog::Descriptor> TraceLog::keptChannelFile(int channel) const
{
    if (channel < 0 || channel >= kChannelSlots) {
        return nullptr;
    }
    const ChannelSlot& slot = m_channels[static_cast<size_t>(channel)];
    const std::uint64_t changes = m_watch->changes();
    const QMutexLocker lock(&slot.mutex);
    if (slot.file && slot.generation == m_generation.load(std::memory_order_acquire)
        && slot.file->unchangedSince(changes)) {
        return slot.file;
    }
    return nullptr;
}

void TraceLog::keepChannelFile(int channel, std::uint64_t generation, std::shared_ptr<const Descriptor> file)
{
    if (channel < 0 || channel >= kChannelSlots || !file->watched()) {
        return;
    }
    ChannelSlot& slot = m_channels[static_cast<size_t>(channel)];
    const QMutexLocker lock(&slot.mutex);
    slot.generation = generation;
    slot.file = std::move(file);
}

QString TraceLog::formatLine(const QDateTime& when, const QString& text)
{
    const QDate date = when.date();
    const QTime time = when.time();
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);  // Why: one calendar walk, where year(), month() and day() take one each
    if (!date.isValid() || !time.isValid() || year < 0 || year > 9999) {
        return u"[FINISHING] " + when.toString(kStampFormat) + text;
    }
    // Why: written digit by digit, as Qt's format parser costs more than the rest of the line.
    static constexpr QStringView kPrefix = u"[FINISHING] ";
    QString line;
    line.reserve(kPrefix.size() + 26 + text.size());
    line += kPrefix;
    const auto digits = [&line](int value, int width) {
        std::array<char16_t, 4> out{};
        for (int i = width - 1; i >= 0; --i) {
            out[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        }
        line.append(QStringView(out.data(), width));
    };
    digits(year, 4);
    digits(month, 2);
    digits(day, 2);
    line += u", ";
    digits(time.hour(), 2);
    line += u':';
    digits(time.minute(), 2);
    line += u':';
    digits(time.second(), 2);
    line += u':';
    digits(time.msec(), 3);
    line += u" - ";
    line += text;
    return line;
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
    // Why: a kept descriptor serves only while the path still names its file; a trace file deleted
    // or moved away while open is noticed here and the path opened anew. The watch tells without a
    // path lookup that nothing changed; only after a change (or for a file it cannot watch) is the
    // path looked up.
    const std::uint64_t changes = m_watch->changes();
    {
        const QMutexLocker lock(&m_filesMutex);
        const auto kept = m_files.constFind(path);
        if (kept != m_files.cend() && (*kept)->unchangedSince(changes)) {
            return *kept;
        }
    }
    const QByteArray name = QFile::encodeName(path);
    FileStatus info{};
    const bool exists = ::stat(name.constData(), &info) == 0;
    {
        const QMutexLocker lock(&m_filesMutex);
        const auto kept = m_files.constFind(path);
        if (kept != m_files.cend()) {
            if (exists && (*kept)->isFile(info)) {
                (*kept)->markChecked(changes);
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
    auto file = std::make_shared<const Descriptor>(fd, m_watch.get(), m_watch->watch(name));
    // Why: the watches are taken on the path after it was opened; they watch the opened file only
    // when the path still names it, else the next line looks the path up.
    if (::stat(name.constData(), &info) == 0 && file->isFile(info)) {
        file->markChecked(changes);
    }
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
    std::vector<std::shared_ptr<const Descriptor>> channelFiles;
    for (ChannelSlot& slot : m_channels) {
        const QMutexLocker lock(&slot.mutex);
        channelFiles.push_back(std::exchange(slot.file, nullptr));
    }
}

}  // namespace vlt
