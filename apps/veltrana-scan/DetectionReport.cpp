#include "DetectionReport.h"

#include <QFile>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/LinkState.h"

QString maskValue(const QString& value)
{
    const qsizetype keep = std::min<qsizetype>(8, value.size() * 2 / 3);
    QString masked = value.left(keep);
    for (qsizetype i = keep; i < value.size(); ++i) {
        masked += value[i] == u'-' ? u'-' : u'*';
    }
    return masked;
}

namespace {

// The values line of a pattern index file; empty when it cannot be read.
QStringList valuesOf(const QString& resultPath, const vlt::link::DataCipher* cipher, qint64 count)
{
    QFile file(resultPath);
    if (cipher == nullptr || !file.open(QIODevice::ReadOnly)) {
        return QStringList(static_cast<int>(count), QStringLiteral("?"));
    }
    const auto plain = cipher->decrypt(file.readAll().trimmed());
    if (!plain) {
        return QStringList(static_cast<int>(count), QStringLiteral("?"));
    }
    const QStringList lines = vlt::ansi::toUnicode(*plain).split(QStringLiteral("\n"));
    QStringList values;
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
        if (found != records->end() && found->second.hitCount > 0) {
            const vlt::link::IndexRecord& record = found->second;
            detections.countByPattern.insert(key, record.hitCount);
            detections.maskedByPattern.insert(key, valuesOf(record.resultPath, cipher, record.hitCount));
        }
    }
    return detections;
}
