/*
 * Takes one file through a scan and returns its outcome. process turns away files that are gone,
 * switched off or too large and sends archives to processArchive; processText asks the index,
 * extracts the text and tests it, and finishTested protects, reports, indexes and records. The job
 * from makeJob travels through these steps, and protection changes its processing code before the
 * records read it. The file's existence is asked again after the extraction and after a test with
 * hits, since it may go at any time. Each result ends in the shared summary.
 */
#include "vlt/client/scan/ThreadWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vlt/client/foundation/FileHelpers.h>
#include <vlt/client/foundation/RegistryHelpers.h>
#include <vlt/client/protect/FileProtection.h>
#include <vlt/client/scan/DocumentFilter.h>
#include <vlt/client/scan/FileKindCheck.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/FilterServer.h>
#include <vlt/client/scan/ImageFilter.h>
#include <vlt/client/scan/ScanSummary.h>
#include <vlt/link/ExpHash.h>

#include "PipelineSteps.h"
#include "ThreadWorkerParts.h"

namespace vlt::client {

using namespace Qt::StringLiterals;
using engine::FileOutcome;
using engine::FileResult;
using pipeline::Tracer;
using worker::outcome;
using worker::showStep;
namespace step = worker::step;

namespace {

constexpr int kProcessingProtected = 1;
constexpr int kProcessingProtectFailed = 5;

const QString kTiffCounterKey = u"Software\\Korvanta\\Common\\mtiff"_s;

QString switchName(engine::WorkerKind kind)
{
    switch (kind) {
    case engine::WorkerKind::Documents:
        return u"documents"_s;
    case engine::WorkerKind::Images:
        return u"images"_s;
    case engine::WorkerKind::Archives:
        break;
    }
    return u"archives"_s;
}

// The path is hashed in the file system's encoding. The buffer has room for 64 characters and the
// closing NUL; a return of zero or less from the hash call gives an empty string.
QString pathHash(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    char hash[65] = {};
    if (Exp_GetHashStr(name.constData(), static_cast<int>(name.size()), hash) <= 0) {
        return {};
    }
    return QString::fromLatin1(hash);
}

}  // namespace

namespace worker {

void showStep(const engine::WorkerContext& context, QStringView name)
{
    if (context.reportStep) {
        context.reportStep(name.toString());
    }
}

// The folders are named by the hash of the full path, so files of the same name in different
// folders are kept apart. A file x.docx with hash H gets its text in H/x.docx.txt and its working
// text in H/x.docx.txt.copy below the output root. The processing code stays 0 until the caller
// sets it.
pipeline::FileJob makeJob(const PipelineShared& shared, const engine::WorkItem& item, const engine::WorkerContext& c)
{
    pipeline::FileJob job;
    job.kind = item.kind;
    job.path = item.path;
    job.sequence = QString::number(item.sequence);
    // Why: asking the size first makes one stat answer the existence and the date as well.
    const QFileInfo info(item.path);
    // The job keeps the size as an int, so anything larger is stored as INT_MAX. The size limits
    // are not affected: process checks them against the full 64-bit size.
    job.size = static_cast<int>(std::clamp<qint64>(info.size(), 0, INT_MAX));
    const QDateTime modified = GetFileModifyDate(info);
    job.fileDate = modified.isValid() ? modified.toString(u"yyyyMMddHHmmss"_s) : QString();
    const QString hash = pathHash(item.path);
    const QString indexRoot = withSlash(c.environment.indexRoot);
    const QString outputRoot = withSlash(c.environment.outputRoot);
    // The emptiness test comes after withSlash, so withSlash has to leave an empty root empty for
    // the fallback below the work root to be chosen.
    job.hashFolder = (indexRoot.isEmpty() ? withSlash(shared.workRoot) + u"index/"_s : indexRoot) + hash + u'/';
    job.outputFolder = (outputRoot.isEmpty() ? withSlash(shared.workRoot) + u"output/"_s : outputRoot) + hash + u'/';
    job.outputFile = job.outputFolder + info.fileName() + u".txt"_s;
    job.workingText = job.outputFile + u".copy"_s;
    // Joined without a separator: search id S1 and sequence 7 give S17. The file encryption steps
    // use this value.
    job.seed = c.request.searchId + job.sequence;
    return job;
}

FileResult outcome(FileOutcome kind, int hits, QString reason)
{
    return FileResult{kind, hits, std::move(reason)};
}

// False also when there is no registry to write to.
bool resetTiffCounter(const PipelineShared& shared)
{
    return shared.registry != nullptr
           && RegWriteValue(
               *shared.registry, platform::RootKey::CurrentUser, kTiffCounterKey, u"count"_s, false, true, u"0"_s);
}

// Ends a file whose work stopped before the pattern test: its record, its folders, its outcome.
FileResult endUntested(const PipelineShared& shared,
                       const pipeline::FileJob& job,
                       const engine::WorkerContext& context,
                       int remembered,
                       const QString& reason)
{
    // The row counts only the remembered hits, as the present content was not tested. Callers
    // remove the output file beforehand, because the folders are removed only when empty.
    pipeline::writeListRecord(shared, job, context, remembered, {});
    pipeline::removeEmptyFolders(job);
    showStep(context, step::kDone);
    return outcome(FileOutcome::NotFullyScanned, remembered, reason);
}

// Serves a file that went before its text was tested. process passes 0 remembered hits, since the
// index was not asked yet; processText passes what the index gave. A row is written all the same.
FileResult endVanished(const PipelineShared& shared,
                       const pipeline::FileJob& job,
                       const engine::WorkerContext& context,
                       int remembered)
{
    Tracer(shared.trace, job.channel())(u"WriteSendLog error reporting : ! SKIP to Report !"_s,
                                        pipeline::bracket(u"62"_s));
    // The working files go first, as removeEmptyFolders leaves a folder that still holds
    // something.
    pipeline::removeWorkingFiles(job);
    pipeline::removeEmptyFolders(job);
    pipeline::writeListRecord(shared, job, context, remembered, {});
    showStep(context, step::kDone);
    return outcome(FileOutcome::Vanished, remembered, u"vanished before reading"_s);
}

// Fills check in either case, but gives an outcome only when no pattern is left to test. With 3
// remembered hits and nothing to test, row and outcome both carry 3 and no text is extracted.
std::optional<FileResult> checkUnchanged(const PipelineShared& shared,
                                         const pipeline::FileJob& job,
                                         const engine::WorkerContext& context,
                                         bool archivesWorker,
                                         pipeline::IndexCheck& check)
{
    const Tracer trace(shared.trace, job.channel());
    showStep(context, step::kIndexCheck);
    trace(u"IndexCheck"_s);
    check = pipeline::checkIndex(shared, job, context, archivesWorker);
    trace(u"IndexCheck result"_s, QString::number(check.toTest.isEmpty() ? 0 : 1));
    if (!check.toTest.isEmpty()) {
        return std::nullopt;
    }
    pipeline::writeListRecord(shared, job, context, check.remembered, {});
    showStep(context, step::kDone);
    return outcome(FileOutcome::SkippedByIndex, check.remembered);
}

}  // namespace worker

// The filter server is made once and kept for the worker's life, so successive files use the same
// one. It may be null: the stop callback checks for that, and filterText passes the pointer on as
// it is.
ThreadWorker::ThreadWorker(engine::WorkerKind kind, const PipelineShared& shared)
    : m_kind(kind)
    , m_shared(shared)
    , m_filterServer(shared.filter.makeServer())
{}

// Defined here because destroying m_filterServer needs the complete FilterServer type, which this
// file includes.
ThreadWorker::~ThreadWorker() = default;

// While m_modeThreeCleared is set, a DeletionPending request counts as ScanOnly; the other modes
// pass unchanged. protectDetected sets the flag at a detection.
engine::ProcessingMode ThreadWorker::fileProcessing(const engine::LaunchRequest& request) const
{
    return (m_modeThreeCleared && request.fileProcessing == engine::ProcessingMode::DeletionPending)
               ? engine::ProcessingMode::ScanOnly
               : request.fileProcessing;
}

// The order of the checks decides the outcome: a missing file is Vanished even when its kind is
// switched off, and a switched-off kind is reported as such whatever the file's size.
engine::FileResult ThreadWorker::process(const engine::WorkItem& item, engine::WorkerContext& context)
{
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    trace(u"sWorkStr"_s, item.path);
    trace(u"Target file"_s, pipeline::bracket(item.path));
    trace(u"Target sequence"_s, pipeline::bracket(QString::number(item.sequence)));
    // A stop must not wait for a helper's deadline (a minute for an image).
    const std::stop_callback interruptHelper(context.stop, [this] {
        // When the stop was requested earlier, this runs at once in the callback's constructor.
        // Otherwise it runs on the thread that requests the stop, so interrupt() must allow a call
        // while this worker is using the server.
        if (m_filterServer) {
            m_filterServer->interrupt();
        }
    });
    const bool switchedOn = m_kind == engine::WorkerKind::Documents ? context.request.documents
                            : m_kind == engine::WorkerKind::Images  ? context.request.images
                                                                    : context.request.archives;
    FileResult result;
    const QFileInfo info(item.path);
    const qint64 size = info.size();  // first: one stat answers whether it exists as well
    if (!info.exists()) {
        // The job is needed for the result row, and its processing code is set here because
        // makeJob leaves it at 0.
        pipeline::FileJob job = worker::makeJob(m_shared, item, context);
        job.processing = engine::processingCode(fileProcessing(context.request));
        result = worker::endVanished(m_shared, job, context, 0);
    } else if (!switchedOn) {
        result = outcome(FileOutcome::NotFullyScanned, 0, switchName(m_kind) + u" switched off"_s);
    } else if (const auto refusal = sizeRefused(size, context)) {
        result = outcome(FileOutcome::NotFullyScanned, 0, *refusal);
    } else if (m_kind == engine::WorkerKind::Archives) {
        result = processArchive(item, context);
    } else {
        result = processText(item, context);
    }
    m_shared.summary.add(result);
    return result;
}

std::optional<QString> ThreadWorker::sizeRefused(qint64 size, const engine::WorkerContext& context) const
{
    // Fast scans read no file over their limit. Documents and images over the helper's input
    // limit are refused in every scan; an archive is bounded by its unpacking limits instead.
    const bool fast = isFastScan(context.request);
    if (!fast && m_kind == engine::WorkerKind::Archives) {
        return std::nullopt;
    }
    auto refusal = sizeRefusal(size, fast);
    if (refusal) {
        const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
        trace(fast ? u"Fast Test limited size over[file-size/limited-size]"_s
                   : u"Other(normal,force,realtime..) Test limited size over[file-size/limited-size]"_s,
              u"[%1/%2]"_s.arg(size).arg(kFastScanSizeLimit));
    }
    return refusal;
}

}  // namespace vlt::client

namespace vlt::client {

// Returns the name for the result row: the full path after encryption in place, the copy's file
// name after the built-in encryption, or nothing when no encryption was asked for or it failed.
// Only an attempt changes job.processing, to 1 on success and 5 on failure; otherwise the code set
// at the start stays.
QString ThreadWorker::protectDetected(const engine::WorkerContext& context, pipeline::FileJob& job)
{
    // This job keeps the processing code it was given before the test, so its own row still shows
    // the requested mode; the flag takes effect when the code of a later file is worked out.
    if (context.request.fileProcessing == engine::ProcessingMode::DeletionPending) {
        m_modeThreeCleared = true;
    }
    if (fileProcessing(context.request) != engine::ProcessingMode::Encrypt) {
        return {};
    }
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    if (context.request.enDeKind == 1 || context.request.enDeKind == 2) {
        trace(u"EndeFileEncrypt"_s);
        QString text;
        // A missing protection object gives -1. Only 1 counts as success, so that case ends like a
        // failed encryption, with an empty message in the trace.
        const int result =
            m_shared.protection == nullptr
                ? -1
                : m_shared.protection->encryptInPlace(QString::number(context.request.enDeKind), job.path, text);
        trace(u"EndeFileEncrypt result"_s, QString::number(result));
        if (result == 1) {
            job.processing = kProcessingProtected;
            return job.path;
        }
        trace(u"EndeFileEncrypt error message"_s, pipeline::bracket(text));
        job.processing = kProcessingProtectFailed;
        return {};
    }
    QString name = pipeline::encryptDetectedFile(m_shared, job, context);
    job.processing = name.isEmpty() ? kProcessingProtectFailed : kProcessingProtected;
    return name;
}

// Only the patterns in check.toTest are tested, while check.remembered travels along to each
// ending, so that hits in unchanged patterns are not lost from the row.
engine::FileResult ThreadWorker::processText(const engine::WorkItem& item, engine::WorkerContext& context)
{
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    pipeline::FileJob job = worker::makeJob(m_shared, item, context);
    job.processing = engine::processingCode(fileProcessing(context.request));
    trace(u"filtering-output-file"_s, pipeline::bracket(job.outputFile));

    pipeline::IndexCheck check;
    if (auto unchanged = worker::checkUnchanged(m_shared, job, context, false, check)) {
        return *unchanged;
    }

    // A failure is only traced here. If no output file can be written as a result, the check after
    // the filter ends the file as not fully scanned.
    if (!QDir().mkpath(job.outputFolder)) {
        trace(u"CreateDirectory filtering-output folder false"_s, job.outputFolder);
    }
    const FilterStep filtered = filterText(item.path, job, context);
    // Looked at before the other checks, because an interrupted helper may leave no output either,
    // and the file would then be recorded as untested instead of cancelled.
    if (context.stop.stop_requested()) {
        pipeline::removeFile(job.outputFile);
        pipeline::removeEmptyFolders(job);
        return outcome(FileOutcome::Cancelled);
    }
    if (!QFileInfo::exists(item.path)) {
        return worker::endVanished(m_shared, job, context, check.remembered);
    }
    const QString shortfall = filtered.shortfall;
    // The filter's report and the file on disk must both agree. A shortfall with text written does
    // not end the file here: the text is tested, and the reason goes on to finishTested.
    if (!filtered.written || !QFile::exists(job.outputFile)) {
        trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"63"_s));
        pipeline::removeFile(job.outputFile);
        return worker::endUntested(m_shared, job, context, check.remembered, shortfall);
    }

    trace(u"Filtering OK"_s);
    showStep(context, step::kPatternTest);
    // Counted before the test runs, so a test that is cancelled or cannot read its working text is
    // included.
    m_shared.summary.countTested();
    const pipeline::PatternTest test = pipeline::testPatterns(m_shared, job, check.toTest, context.stop);
    trace(u"FilePatternProcessing result count"_s, QString::number(test.count));
    // This path writes no result row and does not call updateIndex, so an unfinished test is not
    // entered as a finished one.
    if (test.cancelled) {
        pipeline::removeFile(job.outputFile);
        return outcome(FileOutcome::Cancelled);
    }
    if (test.workingTextFailed) {
        pipeline::removeWorkingFiles(job);
        return worker::endUntested(m_shared, job, context, check.remembered, u"working text unreadable"_s);
    }
    return finishTested(job, context, check.remembered, test, shortfall);
}

// Each kind other than Images takes the document route. Both routes write to job.outputFile; the
// source is passed separately, so it need not be job.path.
FilterStep ThreadWorker::filterText(const QString& file, const pipeline::FileJob& job, engine::WorkerContext& context)
{
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    if (m_kind == engine::WorkerKind::Images) {
        showStep(context, step::kImgFiltering);
        trace(u"FileImgFiltering"_s);
        FilterStep filtered = runImageFilter(
            m_shared.filter,
            m_filterServer.get(),
            m_shared.trace,
            job.channel(),
            [this] { return worker::resetTiffCounter(m_shared); },
            file,
            job.outputFile);
        trace(u"FileImgFiltering result"_s, pipeline::bracket(QString::number(filtered.written ? 1 : 0)));
        return filtered;
    }
    showStep(context, step::kDocFiltering);
    trace(u"FileDocFiltering"_s);
    FilterStep filtered =
        runDocumentFilter(m_shared.filter, m_filterServer.get(), m_shared.trace, job.channel(), file, job.outputFile);
    trace(u"FileDocFiltering result"_s, pipeline::bracket(QString::number(filtered.written ? 1 : 0)));
    return filtered;
}

// Closes a file whose test ran to its end. New hits lead to protection and log records; with no
// hits at all the extracted text is removed; with remembered hits alone it is kept encrypted. With
// 2 remembered and 1 new hit, row and outcome carry 3.
engine::FileResult ThreadWorker::finishTested(pipeline::FileJob& job,
                                              engine::WorkerContext& context,
                                              int remembered,
                                              const pipeline::PatternTest& test,
                                              const QString& shortfall)
{
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    int count = test.count;
    QString encryptedName;
    // Must come before protectDetected, which may delete the source itself; asked afterwards, a
    // file encrypted as requested would look vanished.
    if (count > 0 && !QFileInfo::exists(job.path)) {
        return finishVanished(job, context, remembered, test);
    }
    if (count > 0) {
        showStep(context, step::kFileEncoding);
        // Runs before the records because it sets job.processing, which both the search log and
        // the result row write out.
        encryptedName = protectDetected(context, job);
        showStep(context, step::kRecords);
        pipeline::reportDetections(m_shared, job, context, test);
        pipeline::encryptOutputFile(m_shared, job);
    } else if (remembered == 0) {
        trace(u"Delete result file"_s, pipeline::bracket(job.outputFile));
        pipeline::removeWorkingFiles(job);
        pipeline::removeEmptyFolders(job);
    } else {
        pipeline::encryptOutputFile(m_shared, job);
    }
    trace(u"nCntTotal"_s, pipeline::bracket(QString::number(count)));
    trace(u"IndexUpdate"_s);
    showStep(context, step::kIndexUpdate);
    // Reached without new hits too, so the index hears of each completed test except that of a
    // file that vanished after a detection.
    pipeline::updateIndex(m_shared, job, test);

    trace(u"nPrivacyCount"_s, pipeline::bracket(QString::number(remembered)));
    const int total = remembered + count;
    pipeline::writeListRecord(m_shared, job, context, total, encryptedName);
    showStep(context, step::kDone);
    // A shortfall of the extraction takes precedence; refused patterns are named only when there
    // is none.
    const QString reason = shortfall.isEmpty() ? pipeline::untestedReason(test) : shortfall;
    // Hits outrank a shortfall: the file is Detected and carries the reason along, though
    // ScanSummary counts reasons only for NotFullyScanned. Without hits the same reason gives
    // NotFullyScanned, and only a file with neither is Clean.
    if (total > 0) {
        return outcome(FileOutcome::Detected, total, reason);
    }
    return reason.isEmpty() ? outcome(FileOutcome::Clean) : outcome(FileOutcome::NotFullyScanned, 0, reason);
}

engine::FileResult ThreadWorker::finishVanished(pipeline::FileJob& job,
                                                engine::WorkerContext& context,
                                                int remembered,
                                                const pipeline::PatternTest& test)
{
    // The file went after its test found something: what was found is still reported, but the
    // file is not indexed and its record counts only what the index remembers.
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"64"_s));
    trace(u"--DeleteFile"_s, pipeline::bracket(job.outputFile));
    pipeline::removeWorkingFiles(job);
    // Why: with no index record to name them, the pattern files would keep the detections of a
    // file that no later scan looks up.
    pipeline::removePatternFiles(job, test);
    pipeline::removeEmptyFolders(job);
    showStep(context, step::kFileEncoding);
    // Still called with the source gone, so the mode flag and job.processing follow the same rules
    // as for a present file before the records read the code.
    const QString encryptedName = protectDetected(context, job);
    showStep(context, step::kRecords);
    pipeline::reportDetections(m_shared, job, context, test);
    // The -1 sets this ending apart in the trace, where finishTested writes the number of new
    // hits.
    trace(u"nCntTotal"_s, pipeline::bracket(u"-1"_s));
    trace(u"nPrivacyCount"_s, pipeline::bracket(QString::number(remembered)));
    // With 2 remembered and 3 new hits, row and outcome say 2; the new ones appear only in the
    // search records made above.
    pipeline::writeListRecord(m_shared, job, context, remembered, encryptedName);
    showStep(context, step::kDone);
    return outcome(FileOutcome::Vanished, remembered, u"vanished after the test"_s);
}

}  // namespace vlt::client
