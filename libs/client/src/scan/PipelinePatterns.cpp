#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>

#include <vlt/core/AnsiCodec.h>
#include <vlt/link/LinkState.h>
#include <vlt/link/PatternSearch.h>
#include <vlt/link/Verifiers.h>

#include "PipelineSteps.h"
#include "TextRemoval.h"

namespace vlt::client::pipeline {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMatchBufferSize = 204800;
using Verifier = bool (*)(QByteArrayView candidate);

// A resident or foreigner registration number as of today.
bool isResidentNumberToday(QByteArrayView candidate)
{
    return link::isResidentNumber(candidate);
}

struct VerifierEntry
{
    QStringView patternId;
    Verifier verify;
    QStringView label;
};

// The pattern ids whose matches are checked numbers.
constexpr VerifierEntry kVerifiers[] = {
    {u"1", isResidentNumberToday, u"   VLT_VerifyJuminNumber"},
    {u"3", link::isPassportNumber, u"   VLT_VerifyPassportNum"},
    {u"4", link::isBusinessNumber, u"   VLT_VerifyBusinessNum"},
    {u"6", link::isCardNumber, u"   VLT_VerifyCreditCard"},
};

const VerifierEntry* verifierOf(const QString& patternId)
{
    for (const VerifierEntry& entry : kVerifiers) {
        if (entry.patternId == patternId) {
            return &entry;
        }
    }
    return nullptr;
}

// The matches of one expression in the working text (decoded once to UTF-8), in text order;
// empty optional when the expression is refused. An expression that the one pass of the pattern
// set found nowhere in the text (`mayMatch` false) has no match and is not searched again.
std::optional<QList<QByteArray>>
search(const Tracer& trace, const QByteArray& utf8, const QString& expression, bool mayMatch)
{
    trace(u"   VLT_SearchRegularExpression before"_s);
    if (!mayMatch) {
        trace(u"   VLT_SearchRegularExpression after-nPCount"_s, u"0"_s);
        return QList<QByteArray>();
    }
    const auto found = link::PatternSearch::searchUtf8(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), expression, kMatchBufferSize - 1);
    const int count = found ? static_cast<int>(std::min<qint64>(found->count, INT_MAX)) : -2;
    trace(u"   VLT_SearchRegularExpression after-nPCount"_s, QString::number(count));
    if (!found) {
        trace(u"   VLT_SearchRegularExpression error"_s, found.error().message);
        return std::nullopt;
    }
    QList<QByteArray> matches;
    for (const QByteArray& line : found->lines.split('\n')) {
        if (!line.isEmpty()) {
            matches.append(line);
        }
    }
    return matches;
}

// Keeps the matches that pass the pattern's checksum; every match of an unchecked pattern.
QList<QByteArray> verified(const Tracer& trace, const QString& patternId, const QList<QByteArray>& matches)
{
    const VerifierEntry* entry = verifierOf(patternId);
    if (entry == nullptr) {
        return matches;
    }
    QList<QByteArray> kept;
    for (const QByteArray& match : matches) {
        QByteArray candidate = match;
        candidate.replace('-', QByteArray());
        trace(entry->label.toString(), maskValue(ansi::toUnicode(candidate)));
        // Why: the candidate is a C string to the check, as it has always been.
        if (entry->verify(QByteArrayView(candidate.constData()))) {
            kept.append(match);
        }
    }
    return kept;
}

QByteArray hitLine(const QList<QByteArray>& hits)
{
    QByteArray line;
    for (const QByteArray& hit : hits) {
        line += hit + '\t';
    }
    return line;
}

// Records each pattern of `keys` that found nothing in the file with count 0 and no index file,
// all in one transaction under the index lock.
void recordNoHits(const PipelineShared& shared, const Tracer& trace, const FileJob& job, const QStringList& keys)
{
    if (keys.isEmpty()) {
        return;
    }
    trace(u"   EnterCriticalSection CS_INDEXDB before"_s);
    const std::lock_guard lock(shared.indexLock);
    trace(u"   EnterCriticalSection CS_INDEXDB after"_s);
    std::vector<std::pair<QString, link::IndexRecord>> records;
    records.reserve(static_cast<size_t>(keys.size()));
    for (const QString& key : keys) {
        records.emplace_back(key, link::IndexRecord{job.fileDate, job.size, 0, QString()});
    }
    const bool stored = shared.link.putFileIndex(job.path, records).has_value();
    for (const QString& key : keys) {
        trace(u"   sPatternInfo"_s, key);
        trace(u"   VLT_IndexInsert before"_s, key);
        if (!stored) {
            trace(u"   VLT_IndexInsert false"_s, key);
        }
        trace(u"   VLT_IndexInsert after"_s, key);
    }
    trace(u"   LeaveCriticalSection CS_INDEXDB before"_s);
}

// Writes the pattern index file: the information line and every hit kept so far.
QByteArray keepIndexFile(const PipelineShared& shared,
                         const Tracer& trace,
                         const FileJob& job,
                         const QString& indexFile,
                         const QString& info,
                         QByteArray hits)
{
    trace(u"   sIndexFile"_s, indexFile);
    if (!QFile::exists(indexFile)) {
        // Why: the hash folder is made by the first file it holds; a file with no detection then
        // makes and removes no folder there.
        QDir().mkpath(job.hashFolder);
    } else {
        trace(u"   sIndexFile found"_s);
        if (const auto plain = decryptDataFile(indexFile, shared.dataCipher)) {
            QByteArray earlier = plain->split('\n').value(1);
            if (earlier.endsWith('\r')) {
                earlier.chop(1);
            }
            hits.prepend(earlier);
        }
    }
    if (!writeEncryptedFile(indexFile, ansi::fromUnicode(info) + "\r\n" + hits, shared.dataCipher)) {
        trace(u"   Index file encrypt error"_s, indexFile);
    }
    return hits;
}

// Loads the working text as plain bytes: the kept one from an earlier scan, else the output file.
std::optional<QByteArray> openWorkingText(const PipelineShared& shared, const Tracer& trace, const FileJob& job)
{
    if (QFile::exists(job.workingText)) {
        trace(u"   Exact Pattern Work File"_s, job.workingText);
        if (auto plain = decryptDataFile(job.workingText, shared.dataCipher)) {
            trace(u"   Update Working Pattern File"_s);
            return plain;
        }
        trace(u"   Index file decrypt error"_s, job.workingText);
    }
    QFile output(job.outputFile);
    if (!output.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    trace(u"   Exact Pattern Work File-New Copy"_s, job.workingText);
    return output.readAll();
}

}  // namespace

PatternTest
testPatterns(const PipelineShared& shared, const FileJob& job, const QStringList& lines, const std::stop_token& stop)
{
    const Tracer trace(shared.trace, job.channel());
    trace(u"W_PatternTestWithIndex begin"_s);
    trace(u"   sResultFile"_s, job.outputFile);
    trace(u"   sHashPath"_s, job.hashFolder);
    PatternTest test;
    // Why: the working text is only kept when it carries something to a later scan (a detection
    // now, or an earlier one); a clean file's would be deleted right after the test anyway.
    const bool keptBefore = QFile::exists(job.workingText);
    auto text = openWorkingText(shared, trace, job);
    if (!text) {
        test.workingTextFailed = true;
        removeFile(job.workingText);
        return test;
    }
    // The text is decoded once for all patterns, and again only where removed detections need it.
    DecodedText decoded(*text);
    const QList<PatternFields> patterns = parsePatternLines(lines);
    QStringList expressions;
    expressions.reserve(patterns.size());
    for (const PatternFields& pattern : patterns) {
        expressions.append(pattern.expression);
    }
    // One pass of all expressions over the text tells which of them can match at all. Removed
    // detections change the text: a pattern found before may still be searched (its search
    // decides), but one found nowhere before is only skipped after a new pass over the new text.
    const std::shared_ptr<const link::PatternSet> set = link::PatternSet::shared(expressions);
    std::vector<bool> mayMatch;
    bool textChanged = false;
    // Why: the patterns that found nothing are recorded together after the loop, in one
    // transaction instead of one for each.
    QStringList noHits;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (stop.stop_requested()) {
            test.cancelled = true;
            break;
        }
        trace(u"   ListTestPattern[%1]"_s.arg(i), lines[i]);
        const PatternFields& pattern = patterns[i];
        const QByteArray& utf8 = decoded.current(*text);
        if (mayMatch.empty() || (textChanged && !mayMatch[static_cast<size_t>(i)])) {
            mayMatch = set->candidates(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
            textChanged = false;
        }
        const auto matches = search(trace, utf8, pattern.expression, mayMatch[static_cast<size_t>(i)]);
        if (!matches) {
            // Why: a pattern the search refuses was not tested; recording it with no hit would
            // spare the file a test for good, even after the expression is mended.
            test.untested.append(pattern.key());
            continue;
        }
        const QList<QByteArray> hits = verified(trace, pattern.id, *matches);
        if (hits.isEmpty()) {
            trace(u"   sIndexFile not found"_s);
            noHits.append(pattern.key());
            continue;
        }
        const QByteArray all = keepIndexFile(
            shared, trace, job, job.hashFolder + pattern.key() + u".txt"_s, pattern.infoLine(), hitLine(hits));
        trace(u"   sPatternInfo"_s, pattern.infoLine());
        trace(u"   sPatternResult"_s, maskHits(all));
        test.infoLines.append(pattern.infoLine());
        test.hitLines.append(all);
        test.count += static_cast<int>(hits.size());
        trace(u"   nPCountTotal"_s, QString::number(test.count));
        if (verifierOf(pattern.id) != nullptr) {
            trace(u"   Open working index="_s, job.workingText);
            for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
                trace(u"   Elemenates pttn="_s, maskValue(ansi::toUnicode(*it)));
            }
            decoded.remove(*text, QList<QByteArray>(hits.crbegin(), hits.crend()));
            textChanged = true;
        }
    }
    recordNoHits(shared, trace, job, noHits);
    if (test.count > 0 || keptBefore) {
        if (!writeEncryptedFile(job.workingText, *text, shared.dataCipher)) {
            trace(u"   Working file encrypt error"_s, job.workingText);
            // Why: a working text that cannot be encrypted must not stay behind in the clear.
            removeFile(job.workingText);
        }
    }
    text->fill('\0');
    trace(u"W_PatternTestWithIndex end"_s);
    return test;
}

QString untestedReason(const PatternTest& test)
{
    return test.untested.isEmpty() ? QString() : u"pattern not testable: "_s + test.untested.join(u", "_s);
}

void removePatternFiles(const FileJob& job, const PatternTest& test)
{
    for (const QString& info : test.infoLines) {
        const QStringList fields = info.split(u';');
        removeFile(job.hashFolder + fields.value(0) + u'-' + fields.value(1) + u".txt"_s);
    }
}

}  // namespace vlt::client::pipeline
