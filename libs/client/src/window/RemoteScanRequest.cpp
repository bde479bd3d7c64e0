/*
 * Splits a requested list of files into paths and counts those that exist; the second form also
 * takes an id in braces after each path.
 */
#include "vlt/client/window/RemoteScanRequest.h"

#include <QFileInfo>

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

QStringList entries(const QString& text)
{
    QString lines = text;
    // Both separators are brought to one, and empty pieces are dropped.
    lines.replace(u'|', u"\r\n"_s);
    return lines.split(u"\r\n"_s, Qt::SkipEmptyParts);
}

}  // namespace

bool wyvexRunning()
{
    return false;
}

RemoteScanList plainRemoteScanList(const QString& text)
{
    RemoteScanList list;
    for (const QString& path : entries(text)) {
        list.paths.append(path);
        list.existing += QFileInfo::exists(path) ? 1 : 0;
    }
    return list;
}

RemoteScanList wyvexRemoteScanList(const QString& text)
{
    RemoteScanList list;
    for (const QString& entry : entries(text)) {
        const qsizetype open = entry.indexOf(u'{');
        const qsizetype close = entry.indexOf(u'}');
        // "a.txt{7}" gives path "a.txt" and id "7"; without a closing brace the id is empty.
        const QString id = open >= 0 && close > open ? entry.mid(open + 1, close - open - 1) : QString();
        const QString path = open >= 0 ? entry.left(open) : entry;
        if (path.isEmpty()) {
            continue;
        }
        // Appended together, so an id and its path share one index.
        list.fileIds.append(id);
        list.paths.append(path);
        list.existing += QFileInfo::exists(path) ? 1 : 0;
    }
    return list;
}

}  // namespace vlt::client
