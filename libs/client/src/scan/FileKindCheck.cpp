/*
 * Decides whether a file is a document, an image or an archive, and whether it should be processed
 * further. check() reads the size, waits for files that the real-time watch reports too early, and
 * applies the size limit of the scan type. A fast scan then goes by the file name alone, while
 * other scans let probe() ask the external helper for a format code. The result is gathered in one
 * FileKindVerdict, and an early return leaves the remaining fields at their defaults.
 */
#include "vlt/client/scan/FileKindCheck.h"

#include <thread>

#include <QDateTime>
#include <QFileInfo>

#include <vlt/client/scan/FilterLink.h>
#include <vlt/core/TraceLog.h>

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kRealTimeKind = 1;
constexpr int kSizeRetries = 4;
constexpr auto kRetryPause = std::chrono::milliseconds(300);

QString bracketed(const QString& text)
{
    return u'[' + text + u']';
}

// A missing file gives -1 and an empty one 0. The difference matters to check(), which retries
// only on a negative size.
qint64 fileSize(const QString& file)
{
    const QFileInfo info(file);
    return info.exists() ? info.size() : -1;
}

}  // namespace

bool isFastScan(const engine::LaunchRequest& request)
{
    return request.checkAttr == 0;
}

// The two limits differ at the edge: a fast scan accepts a file of exactly kFastScanSizeLimit,
// while the other scans refuse one of exactly kRefusedFileSize. check() repeats these comparisons
// and dereferences the result without testing it, so both places must change together.
std::optional<QString> sizeRefusal(qint64 size, bool fastScan)
{
    if (fastScan && size > kFastScanSizeLimit) {
        return u"over the fast-scan size limit"_s;
    }
    if (!fastScan && size >= kRefusedFileSize) {
        return u"over the size limit"_s;
    }
    return std::nullopt;
}

// The filter and the trace log are kept as references and must outlive this object. The server may
// be null; the helper is then launched anew for each probe.
FileKindCheck::FileKindCheck(
    FilterLink& filter, FilterServer* server, TraceLog& trace, int channel, QString probeFolder)
    : m_filter(filter)
    , m_server(server)
    , m_trace(trace)
    , m_channel(channel)
    , m_probeFolder(std::move(probeFolder))
{}

void FileKindCheck::trace(const QString& label, const QString& value) const
{
    m_trace.trace(m_channel, label, value);
}

FileKindVerdict FileKindCheck::check(const QString& file, const engine::LaunchRequest& request) const
{
    FileKindVerdict verdict;
    trace(u"CheckFileKind Start"_s, file);
    trace(u"Search Kind[0:강제,1:실시간,2:일반,3:빠른,4:예약,5:쉘]"_s, QString::number(request.searchKind));
    trace(u"GetFileSizeEx"_s);
    verdict.size = fileSize(file);
    trace(u"GetFileSizeEx result"_s, bracketed(QString::number(verdict.size)));
    // Only real-time scans wait, for at most 4 pauses of 300 ms, or 1.2 seconds, and the loop ends
    // as soon as the file can be seen.
    for (int attempt = 1; request.searchKind == kRealTimeKind && verdict.size < 0 && attempt <= kSizeRetries;
         ++attempt) {
        // Why: a file handed over by the real-time watch may still be held by its writer.
        std::this_thread::sleep_for(kRetryPause);
        verdict.size = fileSize(file);
        trace(u"GetFileSizeEx result(%1)"_s.arg(attempt), QString::number(verdict.size));
    }
    // Empty files and files that never appeared both stop here, with the size set but no shortfall
    // given.
    if (verdict.size <= 0) {
        trace(u"GetFileSizeEx result less then zeor"_s);
        return verdict;
    }
    trace(u"ExtractFileExt"_s);
    const QString extension = extract::upperExtension(QFileInfo(file).fileName());
    trace(u"ExtractFileExt result"_s, extension);
    if (request.searchKind == kRealTimeKind && (extension == u".HWP" || extension == u".HWT")) {
        // Real-time files of these two types get a further 1200 ms, 4 times 300, before anything
        // else is done with them.
        std::this_thread::sleep_for(4 * kRetryPause);
    }
    if (isFastScan(request)) {
        trace(u"Test Kind"_s, u"Fast Test"_s);
        if (verdict.size > kFastScanSizeLimit) {
            trace(u"Fast Test limited size over[file-size/limited-size]"_s,
                  u"[%1/%2]"_s.arg(verdict.size).arg(kFastScanSizeLimit));
            verdict.shortfall = *sizeRefusal(verdict.size, true);
            return verdict;
        }
        // A fast scan never opens a probe: documents and images by name only, archives never.
        if (extract::isDocumentExtension(extension)) {
            verdict.kind = extract::FileKind::Document;
        } else if (extract::isImageExtension(extension)) {
            verdict.kind = extract::FileKind::Image;
        }
        // No format has been read, so the code is derived from kUnknown and the file name. Only
        // the code is taken over; the kind stays as set by the extension tests above.
        verdict.formatCode = extract::classify(extract::code::kUnknown, QFileInfo(file).fileName()).code;
        verdict.processed = verdict.kind != extract::FileKind::Other;
        trace(u"CheckFileKind result[0:doc,1:img,2:zip]"_s, bracketed(QString::number(static_cast<int>(verdict.kind))));
        return verdict;
    }
    if (verdict.size >= kRefusedFileSize) {
        trace(u"Other(normal,force,realtime..) Test limited size over[file-size/limited-size]"_s,
              u"[%1/%2]"_s.arg(verdict.size).arg(kFastScanSizeLimit));
        verdict.shortfall = *sizeRefusal(verdict.size, false);
        return verdict;
    }
    // Why: the external encryption modules are not part of this build, so no file is ever held
    // encrypted by them; the check reports "nothing to decrypt" and reads the file as it is.
    if (request.enDeKind == 1 || request.enDeKind == 2) {
        trace(u"EnDe Kind"_s, request.enDeKind == 1 ? u"Active-DLP"_s : u"External"_s);
        trace(u"EndeFileDecrypt"_s);
    }
    trace(u"EndeFileDecrypt result"_s, QString::number(verdict.decryption));
    probe(file, verdict);
    return verdict;
}

// Has the helper write a format code to a small result file, then classifies the file by that code
// and its name. The command line is traced before the start, so the log shows it even if the
// helper hangs.
void FileKindCheck::probe(const QString& file, FileKindVerdict& verdict) const
{
    trace(u"GetFileFormat"_s);
    const QString resultFile = FilterLink::probeResultPath(m_probeFolder, file, QDateTime::currentDateTime());
    trace(u"ShellExecuteEx SHELLEXECUTEINFO Set"_s);
    trace(u"SHELLEXECUTEINFO execute file"_s, bracketed(m_filter.program()));
    trace(u"SHELLEXECUTEINFO parameters"_s,
          bracketed(FilterLink::parameterText(FilterTask::FormatProbe, file, resultFile, m_channel)));
    trace(u"ShellExecuteEx(SHELLEXECUTEINFO)"_s);
    const FormatProbeRun run = m_filter.probeFormat(file, resultFile, m_channel, m_server);
    if (run.run.outcome == FilterOutcome::NotStarted) {
        trace(u"ShellExecuteEx false GetLastError"_s, bracketed(u"the helper could not be started"_s));
    } else {
        trace(u"WaitForSingleObject"_s);
        if (run.run.outcome == FilterOutcome::TimedOut) {
            trace(u"WaitForSingleObject return"_s, u"[WAIT_TIMEOUT]"_s);
        } else if (run.run.outcome == FilterOutcome::Crashed) {
            trace(u"WaitForSingleObject return"_s, u"[WAIT_ABANDONED]"_s);
        }
    }
    // The result file decides here, not the helper's outcome, which above only chooses the trace
    // text. Without a code the kind and the processed mark are left untouched.
    if (!run.formatCode) {
        trace(u"GetFileFormat, result file can not be found."_s);
        verdict.shortfall = u"format probe failed"_s;
        return;
    }
    // Text that is not a number arrives as code 0, and classification carries on with that value.
    if (run.badNumber) {
        trace(u"GetFileFormat, read value typecast error"_s);
    }
    trace(u"GetFileFormat, read value from the result file"_s, bracketed(QString::number(*run.formatCode)));
    trace(u"GetFileFormat, result file delete"_s);
    const extract::Classification classified = extract::classify(*run.formatCode, QFileInfo(file).fileName());
    verdict.kind = classified.kind;
    verdict.formatCode = classified.code;
    verdict.processed = classified.kind != extract::FileKind::Other;
    trace(u"CheckFileKind result[0:doc,1:img,2:zip]"_s, bracketed(QString::number(static_cast<int>(verdict.kind))));
}

}  // namespace vlt::client
