#pragma once

#include <functional>

#include <QDateTime>
#include <QMutex>
#include <QString>

#include "vlt/core/Edition.h"

namespace vlt {

// What the trace needs to know to name its files. Folders end in "/".
struct TraceContext
{
    Edition edition = Edition::Undecided;  // stand-alone puts traces under the common data folder
    QString programFolder;                 // folder of the program file
    QString commonAppDataFolder;           // machine-wide application data folder (no trailing "/")
    QString exeBaseName;                   // program file name without extension
};

// The diagnostic trace: one time-stamped line per call, appended to a file that is opened and
// closed for every line so that the last line before a crash survives. Thread-safe; appends
// from different threads are serialised.
class TraceLog
{
public:
    // `fallbackRoot` stands in for the root of the system drive: a line whose folder is missing
    // lands there under the same file name.
    explicit TraceLog(QString fallbackRoot);

    void setContext(const TraceContext& context);
    void setEdition(Edition edition);
    // Start of the latest scan as "yyyyMMddhh"; empty before the first scan.
    void setScanStamp(const QString& scanStamp);
    // Test seam: the clock that stamps the lines.
    void setClock(std::function<QDateTime()> clock);

    // Full path of the trace file of `channel` for the current context and scan stamp.
    [[nodiscard]] QString traceFilePath(int channel) const;

    // Appends "[FINISHING] " + time stamp + text as one line to `path`.
    void writeLogLine(const QString& path, const QString& text);

    // Appends label + " - " + text to the trace file of `channel`.
    void trace(int channel, const QString& label, const QString& text);

    // The line without its line end: "[FINISHING] yyyyMMdd, hh:mm:ss:zzz - " + text.
    [[nodiscard]] static QString formatLine(const QDateTime& when, const QString& text);

private:
    // Opens the file a line for `path` goes to, for appending: the fallback root when the path is
    // blank, has no folder or names a folder that does not exist. -1 when it cannot be opened.
    [[nodiscard]] int openForAppend(const QString& path) const;

    mutable QMutex m_mutex;
    QString m_fallbackRoot;
    TraceContext m_context;
    QString m_scanStamp;
    std::function<QDateTime()> m_clock;
};

}  // namespace vlt
