#pragma once

#include <optional>

#include <QString>

#include <vlt/engine/ScanTypes.h>
#include <vlt/extract/FormatCodes.h>

namespace vlt {
class TraceLog;
}

namespace vlt::client {

class FilterLink;
class FilterServer;

// The largest file a fast scan reads.
inline constexpr qint64 kFastScanSizeLimit = 10240000;
// The smallest file every other scan refuses.
inline constexpr qint64 kRefusedFileSize = 51200001;

// True for a fast scan (the request's attribute check is off).
[[nodiscard]] bool isFastScan(const engine::LaunchRequest& request);

// Why a file of `size` bytes is not read, or nothing when it may be.
[[nodiscard]] std::optional<QString> sizeRefusal(qint64 size, bool fastScan);

// What the file-kind check found.
struct FileKindVerdict
{
    bool processed = false;
    extract::FileKind kind = extract::FileKind::Other;
    int formatCode = extract::code::kUnknown;
    qint64 size = -1;
    int decryption = 0;  // 1 decrypted in place, 0 nothing to do, negative failed
    // Why content went unread (size limit, probe failure); empty for a file that was classified,
    // even as a kind that is not read.
    QString shortfall;
};

// Classifies a file (an archive member) by its size, its content's format code and its name.
class FileKindCheck
{
public:
    // `probeFolder` receives the probe's short-lived result files; all references outlive this.
    FileKindCheck(FilterLink& filter, FilterServer* server, TraceLog& trace, int channel, QString probeFolder);

    // Runs the check on `file` for a scan of `request`.
    [[nodiscard]] FileKindVerdict check(const QString& file, const engine::LaunchRequest& request) const;

private:
    void trace(const QString& label, const QString& value = {}) const;
    void probe(const QString& file, FileKindVerdict& verdict) const;

    FilterLink& m_filter;
    FilterServer* m_server;
    TraceLog& m_trace;
    int m_channel;
    QString m_probeFolder;
};

}  // namespace vlt::client
