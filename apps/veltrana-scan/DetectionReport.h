#pragma once

#include <functional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vlt::link {
class DataCipher;
class LinkState;
}  // namespace vlt::link

// The detections of one file, by pattern key, with every matched value masked.
struct FileDetections
{
    QString path;
    QMap<QString, qint64> countByPattern;
    QMap<QString, QStringList> maskedByPattern;
};

// A matched value with everything after its first part hidden: "900101-1234567" → "900101-1******".
QString maskValue(const QString& value);

// The detections the index store open in `link` recorded for `path`: for each pattern key the hit
// count and the values of its pattern index file (decrypted with `cipher`), masked; "?" for each
// value that cannot be read (no cipher, file gone or damaged).
FileDetections detectionsOf(const vlt::link::LinkState& link,
                            const QString& path,
                            const QStringList& patternKeys,
                            const vlt::link::DataCipher* cipher);

// detectionsOf for each of `paths`, read on as many threads as the machine has cores (they are
// mostly waiting for small files); `report` is called on the calling thread for each path in the
// order given, a batch at a time, so that a long list is not held in memory at once.
void forEachDetections(const vlt::link::LinkState& link,
                       const QStringList& paths,
                       const QStringList& patternKeys,
                       const vlt::link::DataCipher* cipher,
                       const std::function<void(const FileDetections&)>& report);
