#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include "vlt/core/Edition.h"

namespace vlt {

namespace detail {
class TraceWatch;
}

// What the trace needs to know to name its files. Folders end in "/".
struct TraceContext
{
    Edition edition = Edition::Undecided;  // stand-alone puts traces under the common data folder
    QString programFolder;                 // folder of the program file
    QString commonAppDataFolder;           // machine-wide application data folder (no trailing "/")
    QString exeBaseName;                   // program file name without extension
};

// The diagnostic trace: one time-stamped line per call, appended to its file with one write to
// the kernel before the call returns, so that the last line before a crash survives. A file's
// descriptor stays open between lines while the file at its path is still the one it opened; a
// new scan stamp, context or edition closes them all. Thread-safe; each line lands whole.
class TraceLog
{
public:
    // `fallbackRoot` stands in for the root of the system drive: a line whose folder is missing
    // lands there under the same file name.
    explicit TraceLog(QString fallbackRoot);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;
    TraceLog(TraceLog&&) = delete;
    TraceLog& operator=(TraceLog&&) = delete;

    void setContext(const TraceContext& context);
    void setEdition(Edition edition);
    // Start of the latest scan as "yyyyMMddhh"; empty before the first scan.
    void setScanStamp(const QString& scanStamp);
    // Test seam: the clock that stamps the lines.
    void setClock(std::function<QDateTime()> clock);

    // Test seam: a count that grows once a kept file or a folder above it was seen to change
    // (deleted, moved, replaced); the line after that opens its path anew.
    [[nodiscard]] std::uint64_t fileChanges() const;

    // Full path of the trace file of `channel` for the current context and scan stamp.
    [[nodiscard]] QString traceFilePath(int channel) const;

    // Appends "[FINISHING] " + time stamp + text as one line to `path`.
    void writeLogLine(const QString& path, const QString& text);

    // Appends label + " - " + text to the trace file of `channel`.
    void trace(int channel, const QString& label, const QString& text);

    // The line without its line end: "[FINISHING] yyyyMMdd, hh:mm:ss:zzz - " + text.
    [[nodiscard]] static QString formatLine(const QDateTime& when, const QString& text);

private:
    class Descriptor;

    // The open file a line for `path` goes to: the one kept for `path` while the path still names
    // it, else opened anew; the fallback root when the path is blank, has no folder or names a
    // folder that does not exist. Null when it cannot be opened.
    [[nodiscard]] std::shared_ptr<const Descriptor> fileFor(const QString& path);
    // The kept descriptor of `path` itself, or `path` opened for appending and kept; null with
    // the reason in `error` when it cannot be opened.
    [[nodiscard]] std::shared_ptr<const Descriptor> openDirect(const QString& path, int& error);
    // The file kept for `channel` while the scan stamp, context and edition are unchanged and the
    // path still names it, without building or looking up the path; null otherwise.
    [[nodiscard]] std::shared_ptr<const Descriptor> keptChannelFile(int channel) const;
    void keepChannelFile(int channel, std::uint64_t generation, std::shared_ptr<const Descriptor> file);
    // The line as written: stamp, text and line end, in the ANSI code page.
    [[nodiscard]] QByteArray lineBytes(const QString& text) const;
    // Closes every kept descriptor (lines still being written finish first).
    void dropOpenFiles();
    void refreshFilePrefix();  // m_mutex held

    // Why: each thread writes to a channel of its own, so a slot per channel lets a line find its
    // file without the shared locks and the hash of its path.
    struct ChannelSlot
    {
        mutable QMutex mutex;
        std::uint64_t generation = 0;
        std::shared_ptr<const Descriptor> file;
    };

    static constexpr int kChannelSlots = 16;

    mutable QMutex m_mutex;
    QString m_fallbackRoot;
    TraceContext m_context;
    QString m_scanStamp;
    QString m_filePrefix;                        // folder + "Debug" + scan stamp + "_Thread"
    std::atomic<std::uint64_t> m_generation{0};  // grows with every change of m_filePrefix
    std::function<QDateTime()> m_clock;
    std::atomic<bool> m_ownClock{true};           // m_clock is the local time: no lock needed to read it
    std::unique_ptr<detail::TraceWatch> m_watch;  // outlives every kept descriptor
    QMutex m_filesMutex;                          // guards m_files only
    QHash<QString, std::shared_ptr<const Descriptor>> m_files;
    std::array<ChannelSlot, kChannelSlots> m_channels;
};

}  // namespace vlt
