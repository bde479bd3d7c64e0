/*
 * Handles the row menu, the button bar, sorting and the detail view of a result list whose rows
 * live in m_rows. The menu handlers and the double click take a BusyGuard first and check the row
 * index next, so one that starts while another is running returns without effect. PopMenuListPopup
 * and buttons change nothing and only derive flags from the rows, the filter and the settings. For
 * the detail view, collectHits asks the index about one pattern key at a time, and splitHits cuts
 * the returned text into single hits.
 */
#include "ResultBookParts.h"

// The context menu, the buttons, sorting and the detail of a row.

namespace vlt::client {

using namespace Qt::StringLiterals;
using namespace result_book;

// ---------------------------------------------------------------------------------------------
// Context menu

void ResultBook::N1OrgFileOpenClick(int row)
{
    // The guard lives until the handler returns, on the early exits too. While it is held, a
    // further BusyGuard on the same book reports that it did not enter.
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    const ResultRow& selected = m_rows[row];
    const QString target = selected.targetPath();
    // QFileInfo::exists follows symbolic links, so a link whose target is gone counts as not
    // found.
    if (!QFileInfo::exists(target)) {
        warn(msg::kNotFound);
        return;
    }
    // Tested after existence, so a kept row whose target is missing gets the not-found message
    // instead of this one.
    if (selected.action == action_text::kKept) {
        warn(msg::kNoOpenWhenKept);
        return;
    }
    warn(msg::kOpenInfo);
    // The shell callback is optional and its result is dropped here, unlike in openFolder.
    if (m_services.openWithShell) {
        (void)m_services.openWithShell(target);
    }
}

void ResultBook::N2FileEncryptClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    if (!QFileInfo::exists(m_rows[row].targetPath())) {
        warn(msg::kNotFound);
        return;
    }
    (void)encryptAt(row);
}

void ResultBook::N3FileDecryptClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    // The password is asked for only once the DRM session is ready, because the second test is
    // skipped when the first fails.
    if (!drmSessionReady() || !confirmPasswordNow()) {
        return;
    }
    (void)decryptAt(row);
}

void ResultBook::N4FileDeleteClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    const ResultRow& selected = m_rows[row];
    // A kept row is deleted through its kept copy, looked up by record; other rows use their
    // target path.
    const QString target = selected.action == action_text::kKept ? keptCopyOf(selected.record) : selected.targetPath();
    // entryExists also accepts a link that points nowhere, so the link itself can still be
    // deleted.
    if (target.isEmpty() || !entryExists(target)) {
        warn(msg::kNotFound);
        return;
    }
    // The row is handed to deleteAll through the check marks. All marks are cleared first so that
    // no other row goes along, which means the user's earlier selection is lost.
    for (ResultRow& each : m_rows) {
        each.checked = false;
    }
    m_rows[row].checked = true;
    deleteAll();
}

void ResultBook::N6FolderOpenClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    openFolder(m_rows[row].folder);
}

// Opens a folder in the shell, and gives the same warning for an empty path, a path that is no
// directory, an unset callback and a failed call.
void ResultBook::openFolder(const QString& folder) const
{
    QString path = folder;
    // One trailing slash is cut, so "/data/in/" becomes "/data/in", while the root "/" stays
    // whole.
    if (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (path.isEmpty() || !QFileInfo(path).isDir() || !m_services.openWithShell || !m_services.openWithShell(path)) {
        warn(msg::kNoFolder);
    }
}

// Starts with everything on and then takes away what the row's action rules out. An index outside
// the list keeps the default state apart from the two visibility flags.
MenuState ResultBook::PopMenuListPopup(int row) const
{
    MenuState state;
    if (row >= 0 && row < m_rows.size()) {
        state = MenuState{true, true, true, true, true, true, true, true};
        const QString& action = m_rows[row].action;
        if (action == action_text::kKept) {
            // A kept row still offers decrypt, delete and the folder.
            state.open = false;
            state.encrypt = false;
            state.upload = false;
        } else if (action == action_text::kDeleted) {
            state.open = state.encrypt = state.decrypt = state.remove = state.upload = state.folder = false;
        } else {
            // Covers every other action text, an empty one included: there is no kept copy to
            // decrypt.
            state.decrypt = false;
        }
    }
    const QString& kind = m_services.settings.EnDeKind;
    // Set last so that the settings override the row. Kind "1" hides decrypt only, kind "2" hides
    // both.
    state.decryptVisible = kind != u"1" && kind != u"2";
    state.encryptVisible = kind != u"2";
    return state;
}

ButtonState ResultBook::buttons() const
{
    ButtonState state;
    // True only for the exact text "0"; an empty or unknown kind counts as not plain.
    const bool plain = m_services.settings.EnDeKind == u"0";
    switch (m_filter) {
    case ResultFilter::All:
        // The initialisers are positional, so reordering the fields of ButtonState would silently
        // change each case here.
        state = ButtonState{true, true, true, true, true, true};
        state.decryptAllVisible = plain && m_services.settings.EditionCode != Edition::StandAlone;
        state.encryptAllVisible = m_services.settings.EnDeKind != u"2";
        break;
    case ResultFilter::Normal:
        state = ButtonState{false, true, true, plain, m_services.settings.EnDeKind != u"2", true};
        break;
    case ResultFilter::Encrypted:
        state = ButtonState{true, false, true, plain, plain, false};
        break;
    case ResultFilter::Decrypted:
        state = ButtonState{false, true, true, plain, plain, false};
        break;
    case ResultFilter::Deleted:
        state = ButtonState{false, false, false, plain, plain, false};
        break;
    }
    // Applied after the switch so that an empty list wins over the filter. The visibility flags
    // keep the values the filter gave them.
    if (m_rows.isEmpty()) {
        state.decryptAll = state.encryptAll = state.deleteAll = state.menuEnabled = false;
    }
    return state;
}

void ResultBook::setAllChecked(bool checked)
{
    for (ResultRow& row : m_rows) {
        row.checked = checked;
        // Called once per row inside the range loop, so m_rows must keep its size while it runs.
        respond();
    }
    if (m_rows.isEmpty()) {
        clearSelectAll();
    }
}

bool ResultBook::allChecked() const
{
    // all_of is true for an empty range, hence the separate test: an empty list does not count as
    // all checked.
    return !m_rows.isEmpty()
           && std::all_of(m_rows.cbegin(), m_rows.cend(), [](const ResultRow& row) { return row.checked; });
}

// ---------------------------------------------------------------------------------------------
// Sorting and tool-tips

void ResultBook::ListViewResultColumnClick(int column)
{
    // The direction flips on each click, whichever column is hit. After an ascending sort by
    // column 1, a click on column 3 sorts descending.
    m_sortAscending = !m_sortAscending;
    m_sortColumn = column;
    const bool ascending = m_sortAscending;
    // Rows with equal cells keep their previous order. Both comparisons must stay strict, since
    // std::stable_sort needs a strict weak ordering.
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, ascending](const ResultRow& a, const ResultRow& b) {
        const int order = ListViewResultCompare(a, b, column);
        return ascending ? order < 0 : order > 0;
    });
}

int ResultBook::ListViewResultCompare(const ResultRow& a, const ResultRow& b, int column)
{
    const QString left = a.cell(column);
    const QString right = b.cell(column);
    // Column 3 compares as numbers, so "9" comes before "10". Text that is no number counts as 0,
    // and an empty cell falls through to the text comparison, where it sorts lowest.
    if (column == 3 && !left.isEmpty() && !right.isEmpty()) {
        const qint64 x = left.trimmed().toLongLong();
        const qint64 y = right.trimmed().toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(left, right, Qt::CaseInsensitive);
}

QString ResultBook::toolTipText(const QString& cell)
{
    // A cell of 100 characters stays as it is; one of 101 is cut to 100 and gets three dots, 103
    // in all.
    if (cell.size() > kToolTipLength) {
        return cell.left(kToolTipLength) + u"..."_s;
    }
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Pattern hits and the detail panel

QStringList ResultBook::patternKeys() const
{
    QStringList keys;
    const QStringList parts = m_services.list.attribute(u"pattern"_s).split(u';');
    for (const QString& part : parts) {
        const QString key = part.trimmed();
        // Splitting an empty attribute yields one empty part, so without this test a list without
        // patterns would give one empty key. "a; ;b;" gives "a" and "b".
        if (!key.isEmpty()) {
            keys.append(key);
        }
    }
    return keys;
}

QString ResultBook::patternName(const QString& patternKey) const
{
    const QStringList lines = m_services.selectedPatterns.split(u'\n');
    for (const QString& raw : lines) {
        QString line = raw;
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // The key is fields 1 and 2 joined by a hyphen. The first matching line wins, and with no
        // match the name is empty.
        if (GetField(line, 1, u";"_s) + u'-' + GetField(line, 2, u";"_s) == patternKey) {
            return GetField(line, 4, u";"_s);
        }
    }
    return {};
}

// Looks up each pattern key for one path and returns the keys that have hits. With stopOnError the
// first bad verdict ends the loop, but what was collected before it is still returned.
QList<KeyHits> ResultBook::collectHits(const QString& path, bool stopOnError, bool& failed)
{
    failed = false;
    QList<KeyHits> collected;
    // A missing file is looked up with size 1 instead of being refused.
    const qint64 fileSize = QFileInfo::exists(path) ? GetFileSizeOf(path) : 1;
    const QStringList keys = patternKeys();
    for (const QString& key : keys) {
        m_services.trace.trace(0, u"IndexSearch sPID = : "_s, key);
        const auto lookup = m_services.link.searchIndex(path, key, QString(link::kAnyFileDate), fileSize);
        const int verdict = lookup ? static_cast<int>(lookup->verdict) : 0;
        if (verdict != static_cast<int>(link::IndexVerdict::Existing)) {
            m_services.trace.trace(kIndexErrorChannel,
                                   u"SetListFromResultRog: VLT_IndexSearch="_s + QString::number(verdict) + u", Date="_s
                                       + link::kAnyFileDate + u",size="_s + QString::number(fileSize),
                                   path);
            failed = true;
            if (stopOnError) {
                break;
            }
            continue;
        }
        // A key without a record or hits is left out, and this does not count as a failure.
        if (!lookup->record || lookup->record->hitCount <= 0) {
            continue;
        }
        KeyHits entry;
        entry.key = key;
        entry.name = patternName(key);
        entry.hitCount = lookup->record->hitCount;
        if (!lookup->record->resultPath.isEmpty()) {
            const auto hits = m_services.link.patternHits(lookup->record->resultPath);
            // If the hit text cannot be read, the entry stays in the result with its count and an
            // empty text.
            if (hits) {
                entry.text = ansi::toUnicode(*hits);
            }
        }
        collected.append(entry);
    }
    return collected;
}

QList<PatternHit> splitHits(const QList<KeyHits>& collected)
{
    QList<PatternHit> hits;
    for (const KeyHits& entry : collected) {
        QString text = entry.text;
        // Tabs and newlines both separate hits. "a\tb\r\n" becomes "a", "b\r" and an empty part,
        // which yields the hits "a" and "b".
        text.replace(u'\t', u'\n');
        const QStringList parts = text.split(u'\n');
        for (const QString& part : parts) {
            QString hit = part;
            if (hit.endsWith(u'\r')) {
                hit.chop(1);
            }
            // Trimming only decides whether the part is blank; the hit is stored with its spaces.
            if (!hit.trimmed().isEmpty()) {
                hits.append(PatternHit{entry.name, hit});
            }
        }
    }
    return hits;
}

DetailHits ResultBook::ListViewResultDblClick(int row)
{
    DetailHits detail;
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return detail;
    }
    if (!m_services.list.hasRecords()) {
        detail.message = msg::kMismatch;
        return detail;
    }
    if (m_rows[row].action == action_text::kKept) {
        detail.message = msg::kKeptNoView;
        return detail;
    }
    // Sorting moves rows, so the list is addressed by the record number stored in the row, not by
    // the row index.
    const QString path = m_services.list.nodeValue(m_rows[row].record, result_field::FileName);
    bool failed = false;
    const QList<KeyHits> collected = collectHits(path, false, failed);
    // The error message does not end the call: hits from the keys that worked are still shown with
    // it.
    if (failed) {
        detail.message = msg::kIndexError;
    }
    QStringList memo;
    for (const KeyHits& entry : collected) {
        QString text = entry.text;
        // The memo turns tabs into newlines as splitHits does, but keeps blank lines.
        text.replace(u'\t', u'\n');
        memo.append(text);
        m_services.trace.trace(0, u"sListPname Add : "_s, entry.name);
    }
    detail.memo = memo.join(u'\n');
    detail.hits = splitHits(collected);
    detail.show = true;
    m_services.trace.trace(0, u"MemoWord.Text = : "_s, detail.memo);
    return detail;
}

}  // namespace vlt::client
