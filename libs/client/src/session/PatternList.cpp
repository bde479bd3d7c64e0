/*
 * Loads pattern rows from a list file and marks those named in a stored selection, then builds
 * from the marked rows the selection text and the pattern lines. loadFile comes first, since
 * applySelection works on the rows it left and only adds ticks; a fresh load is what clears them.
 */
#include "vlt/client/session/PatternList.h"

#include <QFileInfo>

#include "vlt/client/foundation/ListFile.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

// patternLine reads sub-items up to index 6, so seven are needed; loadFile pads shorter rows with
// empty texts.
constexpr int kSubItems = 7;
const QString kInit = u"Init: "_s;

}  // namespace

bool PatternList::loadFile(const QString& path, bool offlineLogin)
{
    // A missing file leaves the rows of the previous load in place.
    if (!QFileInfo::exists(path)) {
        return false;
    }
    m_rows.clear();
    for (const ListRow& row : LoadListFromFile(path, offlineLogin)) {
        PatternRow pattern{row.caption, row.subItems, false};
        while (pattern.subItems.size() < kSubItems) {
            pattern.subItems.append(QString());
        }
        m_rows.append(pattern);
    }
    return true;
}

QString PatternList::patternLine(const PatternRow& row)
{
    // A dash in the caption becomes a field break: caption "A-1" gives "A;1;" followed by
    // sub-items 1, 0, 3 and 6.
    QString caption = row.caption;
    caption.replace(u'-', u';');
    return caption + u';' + row.subItem(1) + u';' + row.subItem(0) + u';' + row.subItem(3) + u';' + row.subItem(6)
           + QStringLiteral("\r\n");
}

void PatternList::applySelection(const QString& selection, bool standalone, TraceLog& trace)
{
    // Stays true for an empty list, as no row is there to clear it.
    m_allSelected = true;
    trace.trace(0, kInit, QStringLiteral("15-2"));
    const QStringList entries = selection.split(u';');
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        trace.trace(0, QStringLiteral("ListPttn[") + QString::number(i) + QStringLiteral("]="), m_rows[i].caption);
        for (const QString& entry : entries) {
            if (!entry.isEmpty() && entry == m_rows[i].caption) {
                m_rows[i].selected = true;
                trace.trace(
                    0, QStringLiteral("pattern list check = "), QString::number(i) + QStringLiteral(" = ") + entry);
            }
        }
    }
    trace.trace(0, kInit, QStringLiteral("15-3"));
    m_selection.clear();
    m_patternLines.clear();
    for (const PatternRow& row : m_rows) {
        if (row.selected) {
            m_selection += row.caption + u';';
            m_patternLines += patternLine(row);
        } else {
            m_allSelected = false;
        }
    }
    trace.trace(0, kInit, QStringLiteral("15-4"));
    if (!standalone && !m_rows.isEmpty()) {
        // Ticked for the user to see; the scan uses what was built above until the user saves.
        m_rows.first().selected = true;
    }
    trace.trace(0, kInit, QStringLiteral("15-5"));
}

}  // namespace vlt::client
