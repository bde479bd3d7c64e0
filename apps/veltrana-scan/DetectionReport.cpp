/*
 * Collects the recorded hits of files from the index store and masks each matched value before it
 * leaves here. For one path, the index gives a hit count and a result file per pattern; that file
 * is decrypted, split into values and masked. The list version runs this lookup on several
 * threads, batch by batch, and reports from the calling thread in list order. The link and the
 * cipher are shared by those threads, so calls through them must tolerate concurrent use.
 */
#include "DetectionReport.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "vlt/core/AnsiCodec.h"
#include "vlt/core/ReadAll.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/LinkState.h"

QString maskValue(const QString& value)
{
    // At most eight characters stay, and never more than two thirds: 14 characters give min(8, 9)
    // = 8, while "1234" keeps 2 and becomes "12**".
    const qsizetype keep = std::min<qsizetype>(8, value.size() * 2 / 3);
    QString masked = value.left(keep);
    for (qsizetype i = keep; i < value.size(); ++i) {
        // Dashes stay visible so that the value's shape can still be recognised.
        masked += value[i] == u'-' ? u'-' : u'*';
    }
    return masked;
}

namespace {

// The values line of a pattern index file; empty when it cannot be read.
QStringList valuesOf(const QString& resultPath, const vlt::link::DataCipher* cipher, qint64 count)
{
    const std::optional<QByteArray> text = cipher != nullptr ? vlt::readAll(resultPath) : std::nullopt;
    if (!text) {
        // One placeholder per recorded hit, so a count of 3 gives three "?".
        return QStringList(static_cast<int>(count), QStringLiteral("?"));
    }
    const auto plain = cipher->decrypt(text->trimmed());
    if (!plain) {
        return QStringList(static_cast<int>(count), QStringLiteral("?"));
    }
    const QStringList lines = vlt::ansi::toUnicode(*plain).split(QStringLiteral("\n"));
    QStringList values;
    // The values are the tab-separated fields of the second line; if there is no such line,
    // value(1) is empty and so is the list.
    for (const QString& value : lines.value(1).trimmed().split(u'\t', Qt::SkipEmptyParts)) {
        values.append(maskValue(value.trimmed()));
    }
    return values;
}

}  // namespace

FileDetections detectionsOf(const vlt::link::LinkState& link,
                            const QString& path,
                            const QStringList& patternKeys,
                            const vlt::link::DataCipher* cipher)
{
    FileDetections detections{path, {}, {}};
    const auto store = link.store();
    if (!store) {
        return detections;
    }
    const auto records = store->findFileIndex(path);
    if (!records) {
        return detections;
    }
    for (const QString& key : patternKeys) {
        const auto found = records->find(key);
        // A pattern without hits gets no entry in either map.
        if (found != records->end() && found->second.hitCount > 0) {
            const vlt::link::IndexRecord& record = found->second;
            detections.countByPattern.insert(key, record.hitCount);
            detections.maskedByPattern.insert(key, valuesOf(record.resultPath, cipher, record.hitCount));
        }
    }
    return detections;
}

void forEachDetections(const vlt::link::LinkState& link,
                       const QStringList& paths,
                       const QStringList& patternKeys,
                       const vlt::link::DataCipher* cipher,
                       const std::function<void(const FileDetections&)>& report)
{
    constexpr qsizetype kBatch = 512;
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of 1.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
    std::vector<FileDetections> batch;
    for (qsizetype start = 0; start < paths.size(); start += kBatch) {
        // The last batch may be shorter: 1300 paths run as 512, 512 and 276.
        const qsizetype size = std::min(kBatch, paths.size() - start);
        batch.assign(static_cast<size_t>(size), FileDetections{});
        std::atomic<qsizetype> next{0};
        const auto work = [&] {
            // The atomic increment gives each index to exactly one thread, so the slots of the
            // batch are written without a lock.
            for (qsizetype i = next++; i < size; i = next++) {
                batch[static_cast<size_t>(i)] = detectionsOf(link, paths[start + i], patternKeys, cipher);
            }
        };
        std::vector<std::jthread> helpers;
        // Starts at 1 because the calling thread works too; three paths need at most two helpers.
        for (int t = 1; t < threads && t < size; ++t) {
            helpers.emplace_back(work);
        }
        work();
        // Must come before the loop below: only after the join are all slots filled.
        helpers.clear();  // joins
        for (const FileDetections& detections : batch) {
            report(detections);
        }
    }
}
