#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vlt::client {

// One row of a list view as it is saved to and loaded from a list file.
struct ListRow
{
    QString caption;
    QStringList subItems;

    friend bool operator==(const ListRow&, const ListRow&) = default;
};

// Writes one CP949 line per row, "caption;sub1;sub2...", each ended by CR LF. An empty list leaves
// the file as it is. False when the file cannot be written.
bool SaveListToFile(const QString& path, const QList<ListRow>& rows);

// Reads a list file back, one row per line. Online the caption is fields 1 and 2 joined by "-" and
// the sub-items are fields 3 on; with an offline login the caption is field 1 and the sub-items are
// fields 2 on. A missing file gives an empty list.
[[nodiscard]] QList<ListRow> LoadListFromFile(const QString& path, bool offlineLogin);

}  // namespace vlt::client
