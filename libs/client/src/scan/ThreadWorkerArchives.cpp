/*
 * Scans one archive, from the index check to its record in the result list. processArchive asks
 * the index what is left to test, settles the format code and runs an ArchiveExtraction with a
 * WorkerMembers object, which does the checks, filtering and pattern tests for single members.
 * Counts and lines return in the extraction's outcome, while WorkerMembers keeps the paths of the
 * working texts. Protection, reports, index update and list record follow in that order, once the
 * merged result is known and the archive is still there.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vlt/client/archive/ArchiveExtraction.h>
#include <vlt/client/foundation/FileHelpers.h>
#include <vlt/client/scan/FileKindCheck.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/FilterServer.h>
#include <vlt/client/scan/ImageFilter.h>
#include <vlt/client/scan/ScanSummary.h>
#include <vlt/client/scan/ThreadWorker.h>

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

// The format code of an archive whose content the probe could not name, by its extension.
int archiveCodeOfName(const QString& fileName)
{
    namespace code = extract::code;
    // The comparison below is exact, so the extension has to arrive in capitals with its dot:
    // ".TGZ" and ".GZ" both give kGzip.
    const QString ext = extract::upperExtension(fileName);
    static const std::pair<QStringView, int> kCodes[] = {
        {u".LZH", code::kLzh},
        {u".LHA", code::kLzh},
        {u".RAR", code::kRar},
        {u".ZIP", code::kZip},
        {u".TAR", code::kTar},
        {u".GZ", code::kGzip},
        {u".TGZ", code::kGzip},
        {u".BZ2", code::kBzip2},
        {u".TBZ2", code::kBzip2},
        {u".CAB", code::kCab},
        {u".7Z", code::kSevenZip},
    };
    for (const auto& [extension, formatCode] : kCodes) {
        if (ext == extension) {
            return formatCode;
        }
    }
    return code::kUnknown;
}

// Each member's kind check, filter and pattern test, on behalf of one archive.
class WorkerMembers final : public archive::MemberScanner
{
public:
    // Keeps references to the shared data, job, test list and context and a plain pointer to the
    // server, so these must outlive the object. processArchive therefore creates job and check
    // before it.
    WorkerMembers(const PipelineShared& shared,
                  FilterServer* server,
                  const pipeline::FileJob& job,
                  const QStringList& toTest,
                  engine::WorkerContext& context,
                  const QString& extractFolder)
        : m_shared(shared)
        , m_server(server)
        , m_job(job)
        , m_toTest(toTest)
        , m_context(context)
        , m_kindCheck(shared.filter, server, shared.trace, job.channel(), extractFolder)
    {}

    FileKindVerdict checkKind(const QString& copy) override { return m_kindCheck.check(copy, m_context.request); }

    FilterStep filterImage(const QString& copy, const QString& text) override
    {
        // The counter reset goes in as a callable, so it runs when runImageFilter calls it and not
        // at this point.
        return runImageFilter(
            m_shared.filter,
            m_server,
            m_shared.trace,
            m_job.channel(),
            [this] { return worker::resetTiffCounter(m_shared); },
            copy,
            text);
    }

    FilterStep filterDocument(const QString& copy, const QString& text) override
    {
        return runDocumentFilter(m_shared.filter, m_server, m_shared.trace, m_job.channel(), copy, text);
    }

    archive::MemberTest testText(const QString& text) override
    {
        // Every member shares the archive's hash folder, so a pattern's index file gathers the
        // strings of all members; each member keeps its own working text there.
        pipeline::FileJob member = m_job;
        // Only these two paths differ from the archive's job. A text named "a.txt" gets the
        // working text "a.txt.copy" in the hash folder.
        member.outputFile = text;
        member.workingText = m_job.hashFolder + QFileInfo(text).fileName() + u".copy"_s;
        m_workingTexts.append(member.workingText);
        m_shared.summary.countTested();
        const pipeline::PatternTest test = pipeline::testPatterns(m_shared, member, m_toTest, m_context.stop);
        archive::MemberTest result;
        result.count = test.count;
        result.infoLines = test.infoLines;
        result.hitLines = test.hitLines;
        result.cancelled = test.cancelled;
        // Count, lines and the cancelled flag are passed on in both cases; a failed working text
        // changes the shortfall and is removed at once.
        if (test.workingTextFailed) {
            pipeline::removeFile(member.workingText);
            result.shortfall = u"working text unreadable"_s;
        } else {
            result.shortfall = pipeline::untestedReason(test);
        }
        return result;
    }

    void showStep(const QString& text) override
    {
        if (m_context.reportStep) {
            m_context.reportStep(text);
        }
    }

    // The working texts the members left in the hash folder.
    [[nodiscard]] const QStringList& workingTexts() const { return m_workingTexts; }

private:
    const PipelineShared& m_shared;
    FilterServer* m_server;
    const pipeline::FileJob& m_job;
    const QStringList& m_toTest;
    engine::WorkerContext& m_context;
    FileKindCheck m_kindCheck;
    QStringList m_workingTexts;
};

}  // namespace

engine::FileResult ThreadWorker::processArchive(const engine::WorkItem& item, engine::WorkerContext& context)
{
    const Tracer trace(m_shared.trace, engine::kindNumber(m_kind));
    pipeline::FileJob job = worker::makeJob(m_shared, item, context);
    job.processing = engine::processingCode(fileProcessing(context.request));
    trace(u"filtering-output-file"_s, pipeline::bracket(job.outputFile));

    pipeline::IndexCheck check;
    // When work goes on, check.toTest steers the members' tests and check.remembered counts
    // towards the final total.
    if (auto unchanged = worker::checkUnchanged(m_shared, job, context, true, check)) {
        return *unchanged;
    }
    QDir().mkpath(job.hashFolder);

    const QString extractFolder = withSlash(m_shared.workRoot) + u"Extract/"_s;
    QDir().mkpath(extractFolder);
    showStep(context, step::kExtracting);
    trace(u"FileExtracting"_s);
    const FormatProbeRun probe =
        m_shared.filter.probeFormat(item.path,
                                    FilterLink::probeResultPath(extractFolder, item.path, QDateTime::currentDateTime()),
                                    job.channel(),
                                    m_filterServer.get());
    // The probe's code wins whenever there is one, even if its kind is not Archive; the name is
    // asked only when the probe gave none. A file "x.rar" that the probe calls kZip goes on as
    // kZip, and without a probe code as kRar.
    const int formatCode = probe.formatCode && extract::kindOfCode(*probe.formatCode) == extract::FileKind::Archive
                               ? *probe.formatCode
                               : (probe.formatCode ? *probe.formatCode : archiveCodeOfName(item.path));

    archive::ExtractionSettings settings;
    settings.extractFolder = extractFolder;
    settings.memberBytes = isFastScan(context.request) ? kFastScanSizeLimit : kRefusedFileSize - 1;
    WorkerMembers members(m_shared, m_filterServer.get(), job, check.toTest, context, extractFolder);
    archive::ArchiveExtraction extraction(members, m_shared.trace, job.channel(), settings, context.stop);
    archive::ExtractionOutcome extracted = extraction.run(item.path, {}, formatCode);
    trace(u"FileExtracting result"_s, pipeline::bracket(QString::number(extracted.result)));
    trace(u"Total Count"_s, pipeline::bracket(QString::number(extracted.count)));
    for (const QString& reason : extracted.shortfalls) {
        m_shared.summary.addMemberShortfall(reason);
    }
    // The shortfalls are already in the summary, but a cancelled archive leaves before any report,
    // index update or list record, so a partial test is not indexed as a finished one.
    if (extracted.cancelled) {
        return outcome(FileOutcome::Cancelled);
    }
    pipeline::PatternTest merged;
    merged.count = extracted.count;
    merged.infoLines = extracted.infoLines;
    merged.hitLines = extracted.hitLines;
    // Merging works on the lists in place and comes before the masking, so the trace shows merged
    // lines. Masking fills a separate list, because the later steps need merged.hitLines as it
    // stands.
    if (merged.count > 0) {
        archive::mergeArchiveResults(merged.infoLines, merged.hitLines);
        QStringList masked;
        for (const QByteArray& line : merged.hitLines) {
            masked.append(pipeline::maskHits(line));
        }
        trace(u"After Extract Adjust Pttrn"_s, merged.infoLines.join(u"\r\n"_s));
        trace(u"After Extract Adjust Restult"_s, masked.join(u"\r\n"_s));
    }
    // The archive can disappear while its members are extracted and tested. The check stands
    // before protectDetected, the reports and the index update, which would otherwise work for a
    // missing file.
    if (!QFileInfo::exists(item.path)) {
        // Nothing of the members' test is reported or indexed for an archive that is gone.
        for (const QString& text : members.workingTexts()) {
            pipeline::removeFile(text);
        }
        pipeline::removePatternFiles(job, merged);
        return worker::endVanished(m_shared, job, context, check.remembered);
    }
    if (extracted.result == 0) {
        trace(u"WriteSendLog error reporting : ! SKIP to Report !"_s, pipeline::bracket(u"6"_s));
    } else {
        trace(u"Filtering OK"_s);
    }

    QString encryptedName;
    // The name protectDetected returns goes into the list record further down. With no new hits
    // but remembered ones, neither branch runs and the working texts stay in the hash folder.
    if (merged.count > 0) {
        showStep(context, step::kFileEncoding);
        encryptedName = protectDetected(context, job);
        showStep(context, step::kRecords);
        pipeline::reportDetections(m_shared, job, context, merged);
    } else if (check.remembered == 0) {
        // Nothing found and nothing remembered: the members' working texts serve no later scan.
        for (const QString& text : members.workingTexts()) {
            pipeline::removeFile(text);
        }
    }
    trace(u"nCntTotal"_s, pipeline::bracket(QString::number(merged.count)));
    trace(u"IndexUpdate"_s);
    showStep(context, step::kIndexUpdate);
    pipeline::updateIndex(m_shared, job, merged);
    pipeline::removeEmptyFolders(job);

    trace(u"nPrivacyCount"_s, pipeline::bracket(QString::number(check.remembered)));
    // Remembered hits count like new ones: 3 remembered and 0 new give 3, so the outcome is
    // Detected although this run found nothing.
    const int total = check.remembered + merged.count;
    pipeline::writeListRecord(m_shared, job, context, total, encryptedName);
    showStep(context, step::kDone);
    if (total > 0) {
        return outcome(FileOutcome::Detected, total, extracted.shortfalls.value(0));
    }
    // Hits outrank shortfalls, so this is reached only with no hits. Result 0 without a noted
    // shortfall gives "archive not opened"; otherwise the first shortfall is the reason. Clean
    // needs a nonzero result and an empty list.
    if (extracted.result == 0 || !extracted.shortfalls.isEmpty()) {
        return outcome(FileOutcome::NotFullyScanned, 0, extracted.shortfalls.value(0, u"archive not opened"_s));
    }
    return outcome(FileOutcome::Clean);
}

}  // namespace vlt::client
