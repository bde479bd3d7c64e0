#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vlt {
class TraceLog;
}

namespace vlt::client {

// One row of the pattern list: caption "id-subid" and the seven sub-items (name, expression,
// field 5, category name, field 7, default selection, field 9).
struct PatternRow
{
    QString caption;
    QStringList subItems;
    bool selected = false;

    [[nodiscard]] QString subItem(int index) const { return subItems.value(index); }
};

// The patterns a scan looks for: the list, the selection string ("1-1011;1-1013;") and the
// selected-pattern list handed to the search engine.
class PatternList
{
public:
    // Fills the list from "PatternList.ini" (CP949). After an offline login field 1 is the whole
    // caption; otherwise (stand-alone) the file holds the server's records and the caption is
    // field 1 + "-" + field 2. False when the file is missing: the list is left as it is.
    bool loadFile(const QString& path, bool offlineLogin);

    // Selects the rows named by `selection` and rebuilds the selection string and the
    // selected-pattern list from the selected rows. In the server-linked editions the first row
    // is ticked afterwards without changing what was built.
    void applySelection(const QString& selection, bool standalone, TraceLog& trace);

    [[nodiscard]] const QList<PatternRow>& rows() const { return m_rows; }

    [[nodiscard]] const QString& selection() const { return m_selection; }

    // One line per selected pattern: id;sub-id;expression;name;category;field 9, each + "\r\n".
    [[nodiscard]] const QString& selectedPatternLines() const { return m_patternLines; }

    [[nodiscard]] bool allSelected() const { return m_allSelected; }

    // The line handed to the search engine for `row`.
    [[nodiscard]] static QString patternLine(const PatternRow& row);

private:
    QList<PatternRow> m_rows;
    QString m_selection;
    QString m_patternLines;
    bool m_allSelected = false;
};

}  // namespace vlt::client
