#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "vlt/link/LinkError.h"

namespace vlt::link {

// One scan as the result store keeps it.
struct SearchRun
{
    QString searchId;    // search id of the scan
    QString searchDate;  // 14 digits yyyyMMddhhmmss, local time of the scan
    QString pattern;     // the scan's pattern keys, each followed by ";" ("1-1011;4-4011;")
    qint64 total = 0;    // files examined
    qint64 target = 0;   // a further count of the scan
};

// One processed file of a scan.
struct ResultRow
{
    QString fileName;                         // full path of the file
    QString fileState = QStringLiteral("0");  // FileState digit
    QString fileType = QStringLiteral("0");   // WorkerKind digit: 0 document, 1 image, 2 archive
    qint64 searchCount = 0;                   // pattern hits in the file
    qint64 searchSeq = 0;                     // sequence number of the file within the scan
    QString companyId;
    QString userId;
    QString searchPath;   // where a restored copy is written
    QString resultFile;   // path of the per-file result (output) file
    QString encryptFile;  // file name of the kept (encrypted) copy
    QString result;       // processing code of the file
};

// The state a new result row starts in: kept ("1") when the processing code "1" came with a kept
// (encrypted) file name, else untreated ("0").
[[nodiscard]] QString initialFileState(const QString& processingCode, const QString& encryptFile);

// The content of a result list document: a scan and its detected files in sequence order.
struct ResultListData
{
    SearchRun run;
    std::vector<ResultRow> rows;
};

// The result list document for `list` as UTF-8 bytes; nullopt gives the empty list (no records,
// empty id and date, zero counts).
[[nodiscard]] QByteArray resultListDocument(const std::optional<ResultListData>& list);

// Writes resultListDocument(list) to `path` atomically: the file is either replaced whole or left
// as it was. The folder of `path` must exist.
[[nodiscard]] Status writeResultList(const QString& path, const std::optional<ResultListData>& list);

// Pattern hits of a scan by category (the first field of a pattern key, "4" of "4-4011").
using CategoryTotals = std::map<int, qint64>;

// The chart file for `totals`: a root CHART with attribute total (the sum) and one child PATTERN
// per category with hits, attribute val = the category, text = its hits.
[[nodiscard]] QByteArray chartDocument(const CategoryTotals& totals);

// Writes chartDocument(totals) to `path` atomically.
[[nodiscard]] Status writeChartFile(const QString& path, const CategoryTotals& totals);

}  // namespace vlt::link
