/*
 * Turns the outcome of one scanned file into records and encrypts the files that stay behind.
 * writeListRecord stores one result row per call through the link, while reportDetections walks a
 * pattern test and hands each pattern with hits to writeSearchLog, which calls the detection
 * callback and, when the gate allows it, appends a filled template to the pending log. The two
 * encrypting functions work from the job's seed, one for the detected file and one for its
 * extracted text. Row and log line both read job.processing, so protection has to run before
 * either is written.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vlt/client/foundation/FileHelpers.h>
#include <vlt/client/foundation/InterfaceTemplates.h>
#include <vlt/client/foundation/OnlineGate.h>
#include <vlt/client/foundation/PendingLog.h>
#include <vlt/client/foundation/RequestHeaders.h>
#include <vlt/client/protect/FileProtection.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/link/FileCipher.h>
#include <vlt/link/LinkState.h>

#include "PipelineSteps.h"

namespace vlt::client::pipeline {

using namespace Qt::StringLiterals;

namespace {

constexpr int kSearchKindShell = 5;
constexpr int kEnDeKindHostModule = 1;

// The seed of the file key: the job's seed in the code page.
QByteArray seedOf(const FileJob& job)
{
    return ansi::fromUnicode(job.seed);
}

// The reason of a failed file encryption as the trace has always shown it: the code page text
// that the file calls' error buffer holds.
QString tracedReason(const link::LinkFailure& failure)
{
    return ansi::toUnicode(link::fileErrorText(failure.message));
}

// Each key is followed by a semicolon, the last one too: patterns 1 and 2 with sub-id 0 give
// "1-0;2-0;". An empty list gives an empty string.
QString patternKeys(const QStringList& lines)
{
    QString keys;
    for (const PatternFields& pattern : parsePatternLines(lines)) {
        keys += pattern.key() + u';';
    }
    return keys;
}

}  // namespace

// The row is built from the job as it stands at the call, so job.processing must already hold its
// final code. The callers in ThreadWorker go on whether or not the store took the row.
bool writeListRecord(const PipelineShared& shared,
                     const FileJob& job,
                     const engine::WorkerContext& context,
                     int total,
                     const QString& encryptedName)
{
    const Tracer trace(shared.trace, job.channel());
    const engine::LaunchRequest& request = context.request;
    // The keys come from the worker's whole pattern list, not only from the patterns that the
    // index left to test for this file.
    const link::SearchRun run{request.searchId, request.searchDate, patternKeys(context.patternLines), 0, 0};
    link::ResultRow row;
    row.fileName = job.path;
    row.searchPath = job.path;  // where a restore puts the file back
    row.fileType = engine::kindDigit(job.kind);
    row.result = QString::number(job.processing);
    row.resultFile = job.outputFile;
    row.companyId = shared.user.companyId;
    row.userId = shared.user.userId;
    row.encryptFile = encryptedName;
    row.searchSeq = job.sequence.toInt();
    row.searchCount = total;
    // The state is derived from the result and the encrypted name, so both fields must be set
    // before this line.
    row.fileState = link::initialFileState(row.result, row.encryptFile);
    trace(u"   VLT_ListInsertRecord before"_s);
    const bool stored = [&] {
        // Why: the lock covers the store alone, not the trace lines, which the other worker
        // would otherwise wait for as well.
        const std::lock_guard lock(shared.indexLock);
        return shared.link.recordResult(run, row).has_value();
    }();
    if (!stored) {
        trace(u"   VLT_ListInsertRecord false"_s);
    }
    trace(u"   VLT_ListInsertRecord after"_s);
    return stored;
}

// The callback runs before the gate is asked, so a detected path is reported even when no log line
// may be written. Pattern id "0" skips the callback but can still get its log line.
void writeSearchLog(const PipelineShared& shared,
                    const FileJob& job,
                    const engine::WorkerContext& context,
                    const PatternFields& pattern,
                    const QByteArray& hitLine)
{
    if (pattern.id != u"0"_s && context.reportDetected) {
        context.reportDetected(job.path);
    }
    if (!shared.gate.allows()) {
        return;
    }
    const engine::LaunchRequest& request = context.request;
    const engine::ScanEnvironment& env = context.environment;
    const ScanUserValues& user = shared.user;
    // A request of kind 5 is logged as "2"; any other kind keeps its own number, so 3 is logged as
    // "3".
    const QString searchType = QString::number(request.searchKind == kSearchKindShell ? 2 : request.searchKind);
    const QString result = QString::number(job.processing);
    // The search date is cut to its first eight characters, which drops the time from a
    // fourteen-character value. SEARCHWORD is filled with an empty string: of the hits themselves
    // only their count enters the body, further down.
    QString body = FillPlaceholders(shared.templates.section(request_header::kSendSearchLog),
                                    {
                                        {u"COMPANYID", user.companyId},
                                        {u"DEPTCODE", user.deptCode},
                                        {u"DEPTNAME", user.deptName},
                                        {u"USERID", user.userId},
                                        {u"USERNAME", user.userName},
                                        {u"USERTYPE", user.userType},
                                        {u"SEARCHTYPE", searchType},
                                        {u"SEARCHID", request.searchId},
                                        {u"SEARCHSEQNO", job.sequence},
                                        {u"SEARCHDATE", request.searchDate.left(8)},
                                        {u"PATTERNID", pattern.id},
                                        {u"PATTERNSUBID", pattern.subId},
                                        {u"PATTERNCATEGORYNAME", pattern.category},
                                        {u"PATTERNNAME", pattern.name},
                                        {u"SEARCHWORD", QString()},
                                        {request_field::kSearchPath, job.path},
                                        {u"RESULT", result},
                                        {u"FILETYPE", engine::kindDigit(job.kind)},
                                        {u"IPADDRESS", env.ipAddress},
                                        {u"CLIENTID", env.macAddress},
                                    });
    if (request.enDeKind == kEnDeKindHostModule) {
        // Why: the host module that names file identities is not part of this build.
        body = FillPlaceholder(body, u"FILEID", u"ERROR"_s);
    }
    // Only non-empty values are counted, so three hits that each end with a tab give 3, although
    // splitting at the tabs gives four parts.
    body = FillPlaceholder(body, u"PATTERNDETECTCNT", QString::number(countHits(hitLine)));
    if (!shared.pendingLog.append(body)) {
        Tracer(shared.trace, job.channel())(u"WriteSendLog error"_s, shared.pendingLog.filePath());
    }
}

// Info lines and hit lines belong together by position, so both lists must keep the same order. A
// pattern whose hit line is blank gets no record.
void reportDetections(const PipelineShared& shared,
                      const FileJob& job,
                      const engine::WorkerContext& context,
                      const PatternTest& test)
{
    for (qsizetype i = 0; i < test.infoLines.size(); ++i) {
        // value() gives an empty array when there are fewer hit lines than info lines, and the
        // test below then skips the pattern. The reference keeps the returned temporary alive for
        // the loop body.
        const QByteArray& hits = test.hitLines.value(i);
        if (hits.trimmed().isEmpty()) {
            continue;
        }
        // An info line holds id, sub-id, name and category without the expression, so
        // pattern.expression stays empty here. A missing field becomes an empty string instead of
        // an access past the end.
        const QStringList info = test.infoLines[i].split(u';');
        PatternFields pattern;
        pattern.id = info.value(0);
        pattern.subId = info.value(1);
        pattern.name = info.value(2);
        pattern.category = info.value(3);
        writeSearchLog(shared, job, context, pattern, hits);
    }
}

// Returns the bare file name of the copy, not its path. An empty string means that no copy was
// kept, and protectDetected turns that into the failure code.
QString encryptDetectedFile(const PipelineShared& shared, const FileJob& job, const engine::WorkerContext& context)
{
    const Tracer trace(shared.trace, job.channel());
    QString folder = context.environment.encryptFolder;
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    QDir().mkpath(folder);
    // The name returned below is read from this path and not from the source, as numbering may
    // make the two differ.
    const QString destination = MakeNumberedName(folder + QFileInfo(job.path).fileName());
    // The source goes (securely) only once the kept copy decrypts back to it and is on the disk.
    const QString privateFolder = shared.protection == nullptr ? QString() : shared.protection->config().privateFolder;
    QString errMsg;
    QString name;
    if (keepWithFileCipher(shared.link, job.path, destination, job.seed, privateFolder, true, errMsg)) {
        name = QFileInfo(destination).fileName();
    } else {
        trace(u"TargetFile Encrypt Error"_s, ansi::toUnicode(link::fileErrorText(errMsg)));
    }
    // Written after a failure as well; the error line before it is what tells the two cases apart.
    trace(u"TargetFile Encrypt End"_s);
    return name;
}

// Source and destination are the same path, so the encrypted form takes the place of the text. A
// missing output file ends the call at once, without a trace line.
void encryptOutputFile(const PipelineShared& shared, const FileJob& job)
{
    if (!QFile::exists(job.outputFile)) {
        return;
    }
    const Tracer trace(shared.trace, job.channel());
    trace(u"ResultFile Encrypt Begin"_s);
    // Why: the output file is text the file's next test makes again; it is not synced (0022).
    if (const link::Status done =
            shared.link.encryptFile(job.outputFile, job.outputFile, seedOf(job), link::FileCipher::Sync::Cache);
        !done) {
        trace(u"ResultFile Encrypt Error"_s, tracedReason(done.error()));
        // Why: a text that cannot be kept encrypted is not kept at all.
        removeFile(job.outputFile);
    }
    trace(u"ResultFile Encrypt End"_s);
}

}  // namespace vlt::client::pipeline
