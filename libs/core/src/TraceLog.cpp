#include "vlt/core/TraceLog.h"

#include <atomic>
#include <cerrno>
#include <utility>

#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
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

}  // namespace

TraceLog::TraceLog(QString fallbackRoot)
    : m_fallbackRoot(std::move(fallbackRoot))
    , m_clock(&localNow)
{
    if (!m_fallbackRoot.isEmpty() && !m_fallbackRoot.endsWith(u'/')) {
        m_fallbackRoot += u'/';
    }
}

void TraceLog::setContext(const TraceContext& context)
{
    const QMutexLocker lock(&m_mutex);
    m_context = context;
}

void TraceLog::setEdition(Edition edition)
{
    const QMutexLocker lock(&m_mutex);
    m_context.edition = edition;
}

void TraceLog::setScanStamp(const QString& scanStamp)
{
    const QMutexLocker lock(&m_mutex);
    m_scanStamp = scanStamp;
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
    // so threads that share a file (the main thread and worker 0) need no lock around it.
    const int fd = openForAppend(path);
    if (fd < 0) {
        return;  // the trace is best effort: nobody may depend on it
    }
    static_cast<void>(writeAll(fd, line));
    ::close(fd);
}

void TraceLog::trace(int channel, const QString& label, const QString& text)
{
    writeLogLine(traceFilePath(channel), label + u" - " + text);
}

QString TraceLog::formatLine(const QDateTime& when, const QString& text)
{
    return u"[FINISHING] " + when.toString(kStampFormat) + text;
}

int TraceLog::openForAppend(const QString& path) const
{
    const auto open = [](const QString& target) {
        return ::open(
            QFile::encodeName(target).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    };
    if (isBlank(path)) {
        return open(m_fallbackRoot + u"kqlog.log");
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return open(m_fallbackRoot + path);
    }
    const int fd = open(path);
    // The folder is never created here: a line without its folder lands in the fallback root.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return open(m_fallbackRoot + path.mid(slash + 1));
    }
    return fd;
}

}  // namespace vlt
