#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "vlt/client/results/ResultCounters.h"

namespace vlt::client {

class ResultListDocument;
struct PatternRow;

// The figures of the latest scan that the report shows.
struct ReportFigures
{
    QString scanTitle;
    QString reportFolder;
    int total = 0;          // files examined
    int target = 0;         // the list's further count of the scan
    int detectedFiles = 0;  // the chart's count of detected files
    int documents = 0;
    int images = 0;
    int others = 0;
    int encrypted = 0;
    int deleted = 0;
    int untreated = 0;
    int residentHits = 0;       // categories named with "주민"
    int passportHits = 0;       // else "여권"
    int driverLicenceHits = 0;  // else "운전"
    int otherHits = 0;

    bool operator==(const ReportFigures&) const = default;
};

// Computes the report's figures from the result list, the chart's detected-file label, the hits
// per category and the category names. Counts that cannot be read as numbers are 0; only
// categories with hits take part in the four groups.
[[nodiscard]] ReportFigures reportFigures(const ResultListDocument& list,
                                          const QString& detectedCountLabel,
                                          const CategoryHitCounts& hits,
                                          const QStringList& categoryNames,
                                          const QString& reportFolder);

// The names of the pattern categories in list order: the category column of the pattern rows with
// repeats of the same name in a row collapsed; name i belongs to category i + 1.
[[nodiscard]] QStringList patternCategoryNames(const QList<PatternRow>& rows);

}  // namespace vlt::client
