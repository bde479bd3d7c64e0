/*
 * Gathers the numbers of a scan report from separate sources: attributes of the result list, its
 * records, and the hits per pattern category. The records are walked once for their file types,
 * ActionResultCount supplies the handling totals, and the hits of a category go to a bucket chosen
 * by its name. Names and hits are paired by position alone, so both lists must be in the same
 * order.
 */
#include "vlt/client/report/ReportFigures.h"

#include "vlt/client/report/ResultExport.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/session/PatternList.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kCategoryColumn = 3;

// The text as a decimal number; 0 when it is missing or not a number.
int numberOr0(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // A number outside the range of int also fails the conversion and gives 0.
    return ok ? value : 0;
}

}  // namespace

ReportFigures reportFigures(const ResultListDocument& list,
                            const QString& detectedCountLabel,
                            const CategoryHitCounts& hits,
                            const QStringList& categoryNames,
                            const QString& reportFolder)
{
    ReportFigures figures;
    figures.scanTitle = scanTitle(list.attribute(u"date"_s));
    figures.reportFolder = reportFolder;
    figures.total = numberOr0(list.attribute(u"total"_s));
    figures.target = numberOr0(list.attribute(u"target"_s));
    figures.detectedFiles = numberOr0(detectedCountLabel);

    // Why: records in state 5 are left out of every count, as in the views and the chart.
    for (int i = 0; i < list.recordCount(); ++i) {
        if (list.nodeValue(i, result_field::FileState).trimmed() == u"5") {
            continue;
        }
        const QString type = list.nodeValue(i, result_field::FileType);
        if (type == u"0") {
            ++figures.documents;
        } else if (type == u"1") {
            ++figures.images;
        } else {
            // An empty or unknown type lands here too, so the three type counts add up to the
            // number of records not skipped.
            ++figures.others;
        }
    }

    const ResultCounters counters = ActionResultCount(list);
    figures.encrypted = counters.encrypt;
    figures.deleted = counters.remove;
    figures.untreated = counters.normal;

    for (qsizetype i = 0; i < hits.size(); ++i) {
        const int count = hits.at(i);
        if (count <= 0) {
            continue;
        }
        // A category without a name falls into the rest.
        const QString name = categoryNames.value(i);
        // The first matching word wins, so a name that holds two of them is still counted once.
        if (name.contains(u"주민"_s)) {
            figures.residentHits += count;
        } else if (name.contains(u"여권"_s)) {
            figures.passportHits += count;
        } else if (name.contains(u"운전"_s)) {
            figures.driverLicenceHits += count;
        } else {
            figures.otherHits += count;
        }
    }
    return figures;
}

QStringList patternCategoryNames(const QList<PatternRow>& rows)
{
    QStringList names;
    for (const PatternRow& row : rows) {
        const QString name = row.subItem(kCategoryColumn);
        // Only neighbouring repeats are merged: rows A, A, B, A give A, B, A. Rows of one category
        // must therefore stand together for a name to keep a single position.
        if (names.isEmpty() || names.constLast() != name) {
            names.append(name);
        }
    }
    return names;
}

}  // namespace vlt::client
