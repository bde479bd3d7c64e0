/*
 * Stores list rows as text lines of semicolon-separated fields and reads them back. Saving writes
 * the caption first and then the sub-items, while loading builds the caption from one or two
 * leading fields depending on the login mode. A row saved with a plain caption therefore comes
 * back in a different shape after an online load.
 */
#include "vlt/client/foundation/ListFile.h"

#include <QFile>
#include <QSaveFile>

#include "foundation/TextLines.h"
#include "vlt/client/foundation/TextFields.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QString kSeparator = u";"_s;

}  // namespace

bool SaveListToFile(const QString& path, const QList<ListRow>& rows)
{
    // With no rows the file is not touched, so an earlier list stays on the disk.
    if (rows.isEmpty()) {
        return true;
    }
    QByteArray bytes;
    for (const ListRow& row : rows) {
        QString line = row.caption;
        for (const QString& item : row.subItems) {
            line += kSeparator + item;
        }
        bytes += ansi::fromUnicode(line);
        bytes += "\r\n";
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the previous file
    // whole.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QList<ListRow> LoadListFromFile(const QString& path, bool offlineLogin)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<ListRow> rows;
    // For "A;B;C", offline gives caption "A" with sub-items B and C; online gives caption "A-B"
    // with sub-item C.
    const int firstSubItem = offlineLogin ? 2 : 3;
    for (const QString& line : SplitTextLines(ansi::toUnicode(file.readAll()))) {
        ListRow row;
        row.caption = offlineLogin ? GetField(line, 1, kSeparator)
                                   : GetField(line, 1, kSeparator) + u'-' + GetField(line, 2, kSeparator);
        const int count = CountFields(line, kSeparator);
        for (int field = firstSubItem; field <= count; ++field) {
            row.subItems.append(GetField(line, field, kSeparator));
        }
        rows.append(row);
    }
    return rows;
}

}  // namespace vlt::client
