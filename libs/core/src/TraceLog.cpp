#include "vlt/core/TraceLog.h"

#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "vlt/core/AnsiCodec.h"

namespace vlt {
namespace {

const QString kStampFormat = QStringLiteral("yyyyMMdd, hh:mm:ss:zzz - ");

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

}  // namespace

TraceLog::TraceLog(QString fallbackRoot)
    : m_fallbackRoot(std::move(fallbackRoot))
    , m_clock([] { return QDateTime::currentDateTime(); })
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

void TraceLog::setEditionCode(const QString& editionCode)
{
    const QMutexLocker lock(&m_mutex);
    m_context.editionCode = editionCode;
}

void TraceLog::setScanStamp(const QString& scanStamp)
{
    const QMutexLocker lock(&m_mutex);
    m_scanStamp = scanStamp;
}

void TraceLog::setClock(std::function<QDateTime()> clock)
{
    const QMutexLocker lock(&m_mutex);
    m_clock = clock ? std::move(clock) : [] {
        return QDateTime::currentDateTime();
    };
}

QString TraceLog::traceFilePath(int channel) const
{
    const QMutexLocker lock(&m_mutex);
    const QString folder = m_context.editionCode == u"9"
                               ? QString(m_context.commonAppDataFolder + u'/' + m_context.exeBaseName + u"/Single/Log/")
                               : QString(m_context.programFolder + u"Log/");
    return folder + u"Debug" + m_scanStamp + u"_Thread" + QString::number(channel) + u".log";
}

void TraceLog::writeLogLine(const QString& path, const QString& text)
{
    // Why: the main thread and worker 0 share one file; holding the lock over the whole append keeps
    // their lines whole.
    const QMutexLocker lock(&m_mutex);
    QByteArray line = ansi::fromUnicode(formatLine(m_clock(), text));
    line += "\r\n";
    QFile file(resolveTarget(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return;  // the trace is best effort: nobody may depend on it
    }
    file.write(line);
    file.close();
}

void TraceLog::trace(int channel, const QString& label, const QString& text)
{
    writeLogLine(traceFilePath(channel), label + u" - " + text);
}

QString TraceLog::formatLine(const QDateTime& when, const QString& text)
{
    return u"[FINISHING] " + when.toString(kStampFormat) + text;
}

QString TraceLog::resolveTarget(const QString& path) const
{
    if (isBlank(path)) {
        return m_fallbackRoot + u"kqlog.log";
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    // The folder is never created here: a line without its folder lands in the fallback root.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return m_fallbackRoot + path.mid(slash + 1);
    }
    return path;
}

}  // namespace vlt
