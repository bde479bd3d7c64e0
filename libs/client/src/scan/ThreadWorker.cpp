#include "vlt/client/scan/ThreadWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vlt/client/foundation/FileHelpers.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/FilterServer.h>
#include <vlt/client/scan/ScanSummary.h>
#include <vlt/link/ExpHash.h>

#include "PipelineSteps.h"

namespace vlt::client {

using namespace Qt::StringLiterals;
using engine::FileOutcome;
using engine::FileResult;
using pipeline::Tracer;

namespace {

constexpr int kModeEncrypt = 1;
constexpr int kModeUntilFirstDetection = 3;
constexpr int kProcessingProtected = 1;
constexpr int kProcessingProtectFailed = 5;

// Step names shown in the worker's progress row.
namespace step {
inline constexpr QStringView kIndexCheck = u"인덱스확인";
inline constexpr QStringView kDocFiltering = u"문서필터링";
inline constexpr QStringView kPatternTest = u"패턴확인";
inline constexpr QStringView kFileEncoding = u"파일인코딩";
inline constexpr QStringView kRecords = u"결과생성";
inline constexpr QStringView kIndexUpdate = u"인덱스업데이트";
inline constexpr QStringView kDone = u"검사완료";
}  // namespace step

void showStep(const engine::WorkerContext& context, QStringView name)
{
    if (context.reportStep) {
        context.reportStep(name.toString());
    }
}

QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

QString pathHash(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    char hash[65] = {};
    if (Exp_GetHashStr(name.constData(), static_cast<int>(name.size()), hash) <= 0) {
        return {};
    }
    return QString::fromLatin1(hash);
}

pipeline::FileJob makeJob(const PipelineShared& shared, const engine::WorkItem& item, const engine::WorkerContext& c)
{
    pipeline::FileJob job;
    job.channel = static_cast<int>(item.kind);
    job.path = item.path;
    job.sequence = QString::number(item.sequence);
    const QDateTime modified = GetFileModifyDate(item.path);
    job.fileDate = modified.isValid() ? modified.toString(u"yyyyMMddHHmmss"_s) : QString();
    job.size = static_cast<int>(std::clamp<qint64>(QFileInfo(item.path).size(), 0, INT_MAX));
    const QString hash = pathHash(item.path);
    const QString indexRoot = withSlash(c.environment.indexRoot);
    const QString outputRoot = withSlash(c.environment.outputRoot);
    job.hashFolder = (indexRoot.isEmpty() ? withSlash(shared.workRoot) + u"index/"_s : indexRoot) + hash + u'/';
    job.outputFolder = (outputRoot.isEmpty() ? withSlash(shared.workRoot) + u"output/"_s : outputRoot) + hash + u'/';
    job.outputFile = job.outputFolder + QFileInfo(item.path).fileName() + u".txt"_s;
    job.workingText = job.outputFile + u".copy"_s;
    job.seed = c.request.searchId + job.sequence;
    return job;
}

FileResult outcome(FileOutcome kind, int hits = 0, QString reason = {})
{
    return FileResult{kind, hits, std::move(reason)};
}

// Why a helper run left no complete text; empty when the text is complete.
QString filterShortfall(const FilterRun& run)
{
    switch (run.outcome) {
    case FilterOutcome::Written:
        return {};
    case FilterOutcome::NotText:
        return u"not text"_s;
    case FilterOutcome::Unsupported:
        return u"format not supported"_s;
    case FilterOutcome::LimitReached:
        return u"text cut at the size limit"_s;
    case FilterOutcome::Locked:
        return u"password-protected or encrypted"_s;
    case FilterOutcome::Malformed:
        return u"damaged content"_s;
    case FilterOutcome::TimedOut:
        return u"extraction timed out"_s;
    case FilterOutcome::Crashed:
        return u"extraction crashed"_s;
    case FilterOutcome::NotStarted:
        return u"extraction not started"_s;
    case FilterOutcome::Failed:
        break;
    }
    return u"extraction failed"_s;
}

// Ends a file whose work stopped before the pattern test: its record, its folders, its outcome.
FileResult endUntested(const PipelineShared& shared,
                       const pipeline::FileJob& job,
                       const engine::WorkerContext& context,
                       int remembered,
                       const QString& reason)
{
    pipeline::writeListRecord(shared, job, context, remembered, {});
    pipeline::removeEmptyFolders(job);
    showStep(context, step::kDone);
    return outcome(FileOutcome::NotFullyScanned, remembered, reason);
}

}  // namespace

ThreadWorker::ThreadWorker(engine::WorkerKind kind, const PipelineShared& shared)
    : m_kind(kind)
    , m_shared(shared)
    , m_filterServer(shared.filter.makeServer())
{}

ThreadWorker::~ThreadWorker() = default;

int ThreadWorker::fileProcessing(const engine::LaunchRequest& request) const
{
    return (m_modeThreeCleared && request.fileProcessing == kModeUntilFirstDetection) ? 0 : request.fileProcessing;
}

engine::FileResult ThreadWorker::process(const engine::WorkItem& item, engine::WorkerContext& context)
{
    const Tracer trace(m_shared.trace, static_cast<int>(m_kind));
    trace(u"sWorkStr"_s, item.path);
    trace(u"Target file"_s, pipeline::bracket(item.path));
    trace(u"Target sequence"_s, pipeline::bracket(QString::number(item.sequence)));
    FileResult result;
    if (!QFileInfo::exists(item.path)) {
        trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"62"_s));
        result = outcome(FileOutcome::Vanished, 0, u"vanished before reading"_s);
    } else if (m_kind == engine::WorkerKind::Images) {
        result = outcome(FileOutcome::NotFullyScanned, 0, u"image text not read yet"_s);
    } else if (m_kind == engine::WorkerKind::Archives) {
        result = outcome(FileOutcome::NotFullyScanned, 0, u"archives not opened yet"_s);
    } else if (!context.request.documents) {
        result = outcome(FileOutcome::NotFullyScanned, 0, u"documents switched off"_s);
    } else {
        result = processDocument(item, context);
    }
    m_shared.summary.add(result);
    return result;
}

}  // namespace vlt::client

namespace vlt::client {

QString ThreadWorker::protectDetected(const engine::WorkerContext& context, pipeline::FileJob& job)
{
    if (context.request.fileProcessing == kModeUntilFirstDetection) {
        m_modeThreeCleared = true;
    }
    if (fileProcessing(context.request) != kModeEncrypt) {
        return {};
    }
    const Tracer trace(m_shared.trace, static_cast<int>(m_kind));
    if (context.request.enDeKind == 1 || context.request.enDeKind == 2) {
        // Why: the external encryption modules are not part of this build; say so, never pretend.
        trace(u"EndeFileEncrypt error message"_s, pipeline::bracket(u"encryption module not available"_s));
        job.processing = kProcessingProtectFailed;
        return {};
    }
    const QString name = pipeline::encryptDetectedFile(m_shared, job, context);
    job.processing = name.isEmpty() ? kProcessingProtectFailed : kProcessingProtected;
    return name;
}

engine::FileResult ThreadWorker::processDocument(const engine::WorkItem& item, engine::WorkerContext& context)
{
    const Tracer trace(m_shared.trace, static_cast<int>(m_kind));
    pipeline::FileJob job = makeJob(m_shared, item, context);
    job.processing = fileProcessing(context.request);
    trace(u"filtering-output-file"_s, pipeline::bracket(job.outputFile));

    showStep(context, step::kIndexCheck);
    trace(u"IndexCheck"_s);
    const pipeline::IndexCheck check = pipeline::checkIndex(m_shared, job, context, false);
    trace(u"IndexCheck result"_s, QString::number(check.toTest.isEmpty() ? 0 : 1));
    if (check.toTest.isEmpty()) {
        pipeline::writeListRecord(m_shared, job, context, check.remembered, {});
        showStep(context, step::kDone);
        return outcome(FileOutcome::SkippedByIndex, check.remembered);
    }

    QDir().mkpath(job.hashFolder);
    if (!QDir().mkpath(job.outputFolder)) {
        trace(u"CreateDirectory filtering-output folder false"_s, job.outputFolder);
    }
    showStep(context, step::kDocFiltering);
    trace(u"FileDocFiltering"_s);
    const FilterRun run =
        m_shared.filter.run(FilterTask::DocumentText, item.path, job.outputFile, job.channel, m_filterServer.get());
    trace(u"FileDocFiltering result"_s, pipeline::bracket(QString::number(run.outputWritten ? 1 : 0)));
    if (context.stop.stop_requested()) {
        pipeline::removeFile(job.outputFile);
        pipeline::removeEmptyFolders(job);
        return outcome(FileOutcome::Cancelled);
    }
    if (!QFileInfo::exists(item.path)) {
        trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"62"_s));
        pipeline::removeWorkingFiles(job);
        pipeline::removeEmptyFolders(job);
        return outcome(FileOutcome::Vanished, 0, u"vanished before reading"_s);
    }
    const QString shortfall = filterShortfall(run);
    if (!run.outputWritten || !QFile::exists(job.outputFile)) {
        trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"63"_s));
        pipeline::removeFile(job.outputFile);
        return endUntested(m_shared, job, context, check.remembered, shortfall);
    }

    trace(u"Filtering OK"_s);
    showStep(context, step::kPatternTest);
    m_shared.summary.countTested();
    const pipeline::PatternTest test = pipeline::testPatterns(m_shared, job, check.toTest, context.stop);
    trace(u"FilePatternProcessing result count"_s, QString::number(test.count));
    if (test.cancelled) {
        pipeline::removeFile(job.outputFile);
        return outcome(FileOutcome::Cancelled);
    }
    if (test.workingTextFailed) {
        pipeline::removeWorkingFiles(job);
        return endUntested(m_shared, job, context, check.remembered, u"working text unreadable"_s);
    }
    return finishTested(job, context, check.remembered, test, shortfall);
}

engine::FileResult ThreadWorker::finishTested(pipeline::FileJob& job,
                                              engine::WorkerContext& context,
                                              int remembered,
                                              const pipeline::PatternTest& test,
                                              const QString& shortfall)
{
    const Tracer trace(m_shared.trace, static_cast<int>(m_kind));
    int count = test.count;
    QString encryptedName;
    if (count > 0) {
        if (!QFileInfo::exists(job.path)) {
            trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"64"_s));
            trace(u"--DeleteFile"_s, pipeline::bracket(job.outputFile));
            pipeline::removeWorkingFiles(job);
            pipeline::writeListRecord(m_shared, job, context, remembered, {});
            return outcome(FileOutcome::Vanished, remembered, u"vanished after the test"_s);
        }
        showStep(context, step::kFileEncoding);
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
    pipeline::updateIndex(m_shared, job, test);

    trace(u"nPrivacyCount"_s, pipeline::bracket(QString::number(remembered)));
    const int total = remembered + count;
    pipeline::writeListRecord(m_shared, job, context, total, encryptedName);
    showStep(context, step::kDone);
    if (total > 0) {
        return outcome(FileOutcome::Detected, total, shortfall);
    }
    return shortfall.isEmpty() ? outcome(FileOutcome::Clean) : outcome(FileOutcome::NotFullyScanned, 0, shortfall);
}

}  // namespace vlt::client
