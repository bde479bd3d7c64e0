#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "vlt/client/results/ResultCounters.h"

namespace vlt {
class TraceLog;
}

namespace vlt::client {

class ResultListDocument;

// The files a remote Wyvex request named, kept until the export after its scan: the file ids
// and the file paths, in request order (element i of one belongs to element i of the other).
struct WyvexRequestFiles
{
    QStringList fileIds;
    QStringList filePaths;
};

// What the result export is built from.
struct ResultExportInput
{
    const ResultListDocument& list;
    CategoryHitCounts categoryHits;
    QString totalCountLabel;  // the chart's count of files examined (the list's total)
    QString userId;
    QString companyId;
    QString departmentCode;  // empty in the stand-alone edition
    QString reportFolder;    // with or without a trailing "/"
    // Set when the scan came from a Wyvex request: the export is then named "(EXT).xls" and each
    // line carries the file id the request gave for its path.
    std::optional<WyvexRequestFiles> wyvexRequest;
};

// The scan title of a result list date "yyyyMMddhhmmss": "2026년 12월 16일 - 09시 05분 07초", each
// part as stored.
[[nodiscard]] QString scanTitle(const QString& date);

// The export's path: report folder + "/VLT-" + title + ".xls", or "(EXT).xls" after a Wyvex request.
[[nodiscard]] QString resultExportPath(const QString& reportFolder, const QString& title, bool wyvexRequest);

// The export's text before conversion: header, heading line, one tab-separated line per record
// not in state 5, then the trailer; every line ends in CR LF. The Wyvex matches are traced.
[[nodiscard]] QString resultExportText(const ResultExportInput& input, TraceLog& trace);

// Writes the export of the result list in CP949 (no byte-order mark), replacing a file of the same
// name. Returns its path; empty when the list has no records or the file cannot be written.
[[nodiscard]] QString SaveResultToXls(const ResultExportInput& input, TraceLog& trace);

}  // namespace vlt::client
