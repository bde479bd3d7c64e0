#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <vlt/client/foundation/FileHelpers.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/link/LinkState.h>

#include "PipelineSteps.h"

namespace vlt::client::pipeline {

using namespace Qt::StringLiterals;

namespace {

using link::IndexVerdict;

struct IndexAnswer
{
    IndexVerdict verdict = IndexVerdict::Error;
    int count = 0;
    QString resultPath;
};

// The index's answer for every pattern line of the file, from one query under the index lock;
// every answer reads as an error when the query fails.
std::vector<IndexAnswer>
searchIndex(const PipelineShared& shared, const FileJob& job, const QList<PatternFields>& patterns)
{
    QStringList keys;
    for (const PatternFields& pattern : patterns) {
        keys.append(pattern.key());
    }
    const link::Result<std::vector<link::IndexLookup>> lookups = [&] {
        const std::lock_guard lock(shared.indexLock);
        return shared.link.searchFileIndex(job.path, keys, job.fileDate, job.size);
    }();
    std::vector<IndexAnswer> answers(static_cast<size_t>(patterns.size()));
    if (!lookups) {
        return answers;
    }
    for (size_t i = 0; i < answers.size() && i < lookups->size(); ++i) {
        const link::IndexLookup& lookup = (*lookups)[i];
        answers[i].verdict = lookup.verdict;
        if (lookup.record) {
            answers[i].count = static_cast<int>(std::clamp<qint64>(lookup.record->hitCount, 0, INT_MAX));
            answers[i].resultPath = lookup.record->resultPath;
        }
    }
    return answers;
}

// The detections that the pattern index file of an unchanged pattern keeps (empty when it cannot
// be decrypted); empty optional when the file is missing.
std::optional<QByteArray> rememberedHits(const PipelineShared& shared, const FileJob& job, const QString& indexFile)
{
    const Tracer trace(shared.trace, job.channel());
    QByteArray hits;
    // Why: the file is read without asking first whether it exists; only a failed read asks.
    if (const auto plain = decryptDataFile(indexFile, shared.dataCipher)) {
        const QList<QByteArray> lines = plain->split('\n');
        hits = lines.value(1);
        if (hits.endsWith('\r')) {
            hits.chop(1);
        }
        trace(u"  sPatternInfo"_s, ansi::toUnicode(lines.value(0).trimmed()));
        trace(u"  sPatternResult"_s, maskHits(hits));
    } else if (!QFile::exists(indexFile)) {
        trace(u"  sRFile not found"_s, indexFile);
        return std::nullopt;
    } else {
        trace(u"   Index file decrypt error"_s, indexFile);
    }
    return hits;
}

// An unchanged pattern's detections, to be reported again once the file is known to stay unchanged.
struct Remembered
{
    PatternFields pattern;
    QByteArray hits;
};

}  // namespace

void forgetFile(const Tracer& trace, const FileJob& job)
{
    trace(u"  Delete output"_s, job.outputFile);
    trace(u"  Delete output"_s, job.workingText);
    removeWorkingFiles(job);
    trace(u"  Delete Index temp"_s);
    trace(u"  DeleteDirectory sHashPath before"_s, job.hashFolder);
    if (!DeleteFolderTree(job.hashFolder)) {
        trace(u"  DeleteDirectory sHashPath false"_s, job.hashFolder);
    }
    trace(u"  DeleteDirectory sHashPath after"_s, job.hashFolder);
}

IndexCheck
checkIndex(const PipelineShared& shared, const FileJob& job, const engine::WorkerContext& context, bool archivesWorker)
{
    const Tracer trace(shared.trace, job.channel());
    QElapsedTimer timer;
    timer.start();
    trace(u"W_PatternIndexCheck start"_s);
    trace(u"   sSeqNo"_s, job.sequence);
    trace(u"   sTarget"_s, job.path);
    trace(u"   sFileSize"_s, QString::number(job.size));
    trace(u"   sFileDateTime"_s, job.fileDate);
    trace(u"   sHashPath"_s, job.hashFolder);
    trace(u"   sFileRes"_s, QString::number(job.processing));
    trace(u"   sOutput"_s, job.outputFile);
    trace(u"  SqliteSearch Begin"_s);
    IndexCheck check;
    const QStringList& lines = context.patternLines;
    // Why: remembered detections are reported only once every pattern has been looked up; a later
    // pattern may still send the whole file back to be tested, which reports them anew.
    QList<Remembered> toReport;
    bool testAll = false;
    const QList<PatternFields> patterns = parsePatternLines(lines);
    // Why: one query reads the file's records for every pattern; the file is in this worker's
    // list only, so no record of it changes between the answers.
    const std::vector<IndexAnswer> answers = searchIndex(shared, job, patterns);
    // Why: looked up once per file, and only when a pattern remembers a detection.
    std::optional<bool> lost;
    const auto lostFiles = [&] {
        if (!lost) {
            lost = !archivesWorker && (!QFile::exists(job.outputFile) || !QFile::exists(job.workingText));
        }
        return *lost;
    };
    for (qsizetype i = 0; i < lines.size() && !testAll; ++i) {
        const PatternFields& pattern = patterns[i];
        trace(u"   SListOrgPattern[%1]"_s.arg(i), lines[i]);
        trace(u"  Pattern ID"_s, pattern.key());
        trace(u"  VLT_IndexSearch before"_s);
        const IndexAnswer& answer = answers[static_cast<size_t>(i)];
        trace(u"   VLT_IndexSearch[0:ERROR,1:EXITING,2:NOT,3:DIFFSIZE,4:DIFFTIME]"_s,
              QString::number(static_cast<int>(answer.verdict)));
        trace(u"   nPrvCount"_s, QString::number(answer.count));
        trace(u"  VLT_IndexSearch after"_s);
        const bool changed = answer.verdict == IndexVerdict::SizeDiffers || answer.verdict == IndexVerdict::DateDiffers;
        const bool remembers = answer.verdict == IndexVerdict::Existing && answer.count >= 1;
        if (answer.verdict == IndexVerdict::Error) {
            trace(u"  VLT_IndexSearch Error"_s);
            trace(u"  SQL Error - Retry All Pattern Test"_s);
            testAll = true;
        } else if (changed || (remembers && lostFiles())) {
            testAll = true;
        } else if (answer.verdict != IndexVerdict::Existing) {
            check.toTest.append(lines[i]);
        } else if (remembers) {
            // Why: the working text no longer holds the detections this pattern's lost index
            // file kept, so testing the pattern on it alone would read the file as clean; the
            // file is tested again from its content, as when its working files are lost.
            auto hits = rememberedHits(shared, job, answer.resultPath);
            testAll = !hits;
            if (hits) {
                check.remembered += answer.count;
                toReport.append({pattern, std::move(*hits)});
            }
        }
    }
    if (testAll) {
        forgetFile(trace, job);
        check.toTest = lines;
        check.remembered = 0;
    } else {
        for (const Remembered& remembered : toReport) {
            writeSearchLog(shared, job, context, remembered.pattern, remembered.hits);
        }
    }
    trace(u"W_PatternIndexCheck end"_s, QString::number(timer.elapsed()));
    return check;
}

void updateIndex(const PipelineShared& shared, const FileJob& job, const PatternTest& test)
{
    const Tracer trace(shared.trace, job.channel());
    trace(u"W_PatternIndexUpdate EnterCriticalSection before"_s);
    const std::lock_guard lock(shared.indexLock);
    trace(u"W_PatternIndexUpdate EnterCriticalSection after"_s);
    std::vector<std::pair<QString, link::IndexRecord>> records;
    for (qsizetype i = 0; i < test.infoLines.size(); ++i) {
        const QStringList info = test.infoLines[i].split(u';');
        const QString key = info.value(0) + u'-' + info.value(1);
        records.emplace_back(
            key,
            link::IndexRecord{
                job.fileDate, job.size, countHits(test.hitLines.value(i)), job.hashFolder + key + u".txt"_s});
    }
    // Why: every record of the file goes in one transaction; a failure stores none of them.
    const bool stored = records.empty() || shared.link.putFileIndex(job.path, records).has_value();
    for (qsizetype i = 0; i < test.infoLines.size(); ++i) {
        const auto& [key, record] = records[static_cast<size_t>(i)];
        trace(u"   SList1.Strings[%1]"_s.arg(i), test.infoLines[i]);
        trace(u"   sPID"_s, key);
        trace(u"   sCount"_s, QString::number(record.hitCount));
        trace(u"   sPaternResult"_s, record.resultPath);
        trace(u"   VLT_IndexInsert before"_s, key);
        if (!stored) {
            trace(u"   VLT_IndexInsert false"_s, key);
        }
        trace(u"   VLT_IndexInsert after"_s, key);
    }
    trace(u"W_PatternIndexUpdate LeaveCriticalSection before"_s);
}

}  // namespace vlt::client::pipeline
