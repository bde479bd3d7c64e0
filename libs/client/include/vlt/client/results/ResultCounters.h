#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace vlt {
class TraceLog;
}

namespace vlt::client {

class ResultListDocument;

// The counts of detected files by state: untreated, kept (encrypted), restored, deleted.
struct ResultCounters
{
    int normal = 0;
    int encrypt = 0;
    int decrypt = 0;
    int remove = 0;

    [[nodiscard]] int total() const { return normal + encrypt + decrypt + remove; }

    bool operator==(const ResultCounters&) const = default;
};

// Hits per pattern category: element i holds category i + 1.
using CategoryHitCounts = QList<int>;

// Rows of a result view by their FILE_TYPE: "0" documents, "1" images, "2" others.
struct FileTypeCounts
{
    int documents = 0;
    int images = 0;
    int others = 0;

    // Counts one record of FILE_TYPE `fileType`; other values count nowhere.
    void add(const QString& fileType);

    bool operator==(const FileTypeCounts&) const = default;
};

// Counts the records of the result list by their FILE_STATE ("0" to "3"; other values nowhere).
[[nodiscard]] ResultCounters ActionResultCount(const ResultListDocument& list);

// Writes the counter file (root RESULT: CNT_NORMAL, CNT_ENCRYPT, CNT_DECRYPT, CNT_DELETE, then
// PID-0 … for the categories), replacing it. False when it cannot be written.
bool SetNumbersFromResultLog(const QString& path,
                             const ResultCounters& counters,
                             const CategoryHitCounts& hits,
                             TraceLog& trace);

// Reads the counter file into the counters and the categories it names (up to the length of
// `hits`). False when the file is missing or unreadable; the values are then left as they are.
bool GetNumbersFromResultLog(const QString& path, ResultCounters& counters, CategoryHitCounts& hits, TraceLog& trace);

// Adds the category totals of the chart file to `hits`; a missing file adds nothing.
void ReadChartFile(const QString& path, CategoryHitCounts& hits, TraceLog& trace);

// Rewrites the last-check file with `when` as "yyyy-MM-dd, hh:mm:ss".
bool WriteLastLog(const QString& path, const QDateTime& when);
// The text of the last-check file; empty when there is none.
[[nodiscard]] QString ReadLastLog(const QString& path);

}  // namespace vlt::client
