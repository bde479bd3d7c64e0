/*
 * Carries out keeping, restoring and deleting on files and records each result in the row, the
 * result list, the index store and, when the gate allows, the pending log. The row methods do the
 * work, encryptAt() and decryptAt() add the range check and drop rows that no longer fit the
 * filter, and the public methods take the busy guard around them. Batches run from the last row to
 * the first, because a removal shifts the rows behind it. In each action the file is changed first
 * and the records follow only on success.
 */
#include "ResultBookParts.h"

// Keeping, restoring and deleting one row, the checked rows, and the default action after a scan.

namespace vlt::client {

using namespace Qt::StringLiterals;
using namespace result_book;

// ---------------------------------------------------------------------------------------------
// Actions on one row

bool ResultBook::encryptRow(ResultRow& row, ActionOrigin origin)
{
    // Moves a file into the kept-files folder in protected form and records it as state 1. With no
    // records in the list it does nothing and returns true. A false result usually leaves the
    // reason in the row's note.
    Q_UNUSED(origin);
    row.note.clear();
    ResultListDocument& list = m_services.list;
    if (!list.hasRecords()) {
        return true;
    }
    // The list id is the seed here and again in decryptRow(), so a kept file depends on the id of
    // its list staying the same.
    const QString seed = list.attribute(u"id"_s);
    const QString target = row.targetPath();
    if (const QString refused = refusal(target); !refused.isEmpty()) {
        row.note = refused;
        return false;
    }
    if (!QFileInfo::exists(target)) {
        row.note = msg::kKeepMissing;
        return false;
    }
    QString destination = encryptFolder() + row.caption;
    // The kept-files folder is flat, so "a/x.txt" and "b/x.txt" would both become "x.txt"; the
    // second one gets a numbered name instead of replacing the first.
    if (entryExists(destination)) {
        destination = MakeNumberedName(destination);
    }
    // The identity is asked before the source goes away with the keeping.
    QString fileId;
    const bool identified = m_services.protection.TsyGetFileID(target, fileId) >= 0;

    QString errMsg;
    if (!m_services.protection.FileEncryptExecute(target, destination, seed, true, errMsg)) {
        row.note = errMsg;
        return false;
    }
    // Keeping has succeeded without a file id, so the row only gets a note, and no report is sent
    // further down.
    if (!identified) {
        row.note = msg::kFileIdFailed;
    }
    // The store finds its row by the path as recorded; the path built from the row is used only
    // when the record has none.
    const QString path = list.nodeValue(row.record, result_field::FileName);
    link::FileRowUpdate update;
    update.fileState = u"1"_s;
    // The name actually used, number included, is what keptCopyOf() later needs to find the copy.
    update.encryptFile = nameOf(destination);
    updateStore(path.isEmpty() ? target : path, update);
    setRecordValue(row.record, result_field::FileState, u"1"_s);
    setRecordValue(row.record, result_field::EncryptFile, nameOf(destination));
    row.action = action_text::kKept.toString();
    // By now the file is kept and recorded. Returning false for a missing template undoes none of
    // that; it makes the caller leave the row in view and a batch count a failure.
    if (m_services.gate.allows() && identified && !report(row.record, u'1', fileId)) {
        row.note = EmptySearchLogUpdateTemplateMessage();
        return false;
    }
    return true;
}

// Restores the kept copy to its search path and records state 2. If another entry now has that
// name, a numbered one is used and nothing is overwritten.
bool ResultBook::decryptRow(ResultRow& row)
{
    row.note.clear();
    ResultListDocument& list = m_services.list;
    if (!list.hasRecords()) {
        return true;
    }
    const QString seed = list.attribute(u"id"_s);
    const QString source = keptCopyOf(row.record);
    if (source.isEmpty() || !QFileInfo(source).isFile() || QFileInfo(source).isSymLink()) {
        row.note = msg::kRestoreMissing + u'(' + (source.isEmpty() ? encryptFolder() : source) + u')';
        return false;
    }
    const QString recordedPath = list.nodeValue(row.record, result_field::FileName);
    // The search path comes first because an earlier restore may have changed it; the recorded
    // file name is the fallback.
    QString original = list.nodeValue(row.record, result_field::SearchPath).trimmed();
    if (original.isEmpty()) {
        original = recordedPath;
    }
    QString destination = original;
    if (entryExists(destination)) {
        destination = MakeNumberedName(destination);
    }
    // The adapter gives the restored file the kept copy's modification time and mode.
    QString errMsg;
    if (!m_services.protection.FileDecryptExecute(source, destination, seed, errMsg)) {
        row.note = errMsg;
        // A failed restore is reported too, with code 5, and the recorded state stays as it was.
        if (m_services.gate.allows() && !report(row.record, u'5', QString())) {
            row.note = EmptySearchLogUpdateTemplateMessage();
        }
        return false;
    }
    link::FileRowUpdate update;
    update.fileState = u"2"_s;
    update.encryptFile = QString();
    // The new place is stored as the search path only. The file name stays unchanged, because
    // updateStore() needs it to find the row.
    if (destination != original) {
        setRecordValue(row.record, result_field::SearchPath, destination);
        update.searchPath = destination;
        row.note = u"같은 이름의 파일이 있어 '%1'(으)로 복원했습니다."_s.arg(nameOf(destination));
    }
    setRecordValue(row.record, result_field::FileState, u"2"_s);
    // With the name cleared, keptCopyOf() gives an empty path, so a second restore of this record
    // stops at the check above.
    setRecordValue(row.record, result_field::EncryptFile, QString());
    updateStore(recordedPath, update);
    row.action = action_text::kRestored.toString();
    if (m_services.gate.allows() && !report(row.record, u'2', QString())) {
        row.note = EmptySearchLogUpdateTemplateMessage();
        return false;
    }
    return true;
}

// Wipes the file, or its kept copy, and records state 3. Unlike the other two actions it returns
// true even if the report template is missing: the file is gone, and the row's note tells the
// rest.
bool ResultBook::deleteRow(ResultRow& row, ActionOrigin origin, const std::function<void(int)>& gauge)
{
    Q_UNUSED(origin);
    row.note.clear();
    ResultListDocument& list = m_services.list;
    // A kept file exists only as its copy in the kept-files folder: that is what gets wiped.
    const bool kept = row.action == action_text::kKept;
    const QString target = kept ? keptCopyOf(row.record) : row.targetPath();
    if (target.isEmpty()) {
        row.note = msg::kDeleteMissing;
        return false;
    }
    if (const QString refused = refusal(target); !refused.isEmpty()) {
        row.note = refused;
        return false;
    }
    QString fileId;
    // The id has to be read before the wipe. Failing to get it does not stop the deletion; the
    // report then goes out without one.
    if (m_services.settings.EnDeKind == u"1" && m_services.protection.TsyGetFileID(target, fileId) < 0) {
        fileId.clear();
    }
    const SecureDeleteOutcome outcome = secureDelete(target, gauge);
    if (!outcome.ok) {
        row.note = outcome.note;
        return false;
    }
    // Done only after the wipe succeeded, so a failed delete still has its result file.
    removeResultFile(list.nodeValue(row.record, result_field::ResultFile));

    row.action = action_text::kDeleted.toString();
    const QString path = list.nodeValue(row.record, result_field::FileName);
    link::FileRowUpdate update;
    update.fileState = u"3"_s;
    update.resultCode = u"3"_s;
    updateStore(path.isEmpty() ? row.targetPath() : path, update);
    setRecordValue(row.record, result_field::Result, u"3"_s);
    setRecordValue(row.record, result_field::FileState, u"3"_s);
    if (m_services.gate.allows() && !report(row.record, u'3', fileId)) {
        row.note = EmptySearchLogUpdateTemplateMessage();
    }
    return true;
}

void ResultBook::removeResultFile(const QString& resultFile) const
{
    if (resultFile.trimmed().isEmpty()) {
        return;
    }
    const QFileInfo info(resultFile);
    if (!info.isFile() || info.isSymLink()) {
        return;
    }
    // Only a file of this program's own output folder is ever removed here.
    const QString root = QFileInfo(m_services.settings.paths.workRoot).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (root.isEmpty() || !canonical.startsWith(withSlash(root))) {
        m_services.trace.trace(0, u"Result file outside the work folder kept: "_s, resultFile);
        return;
    }
    if (!QFile::remove(canonical)) {
        m_services.trace.trace(0, u"Result file not removed: "_s, resultFile);
    }
}

// The guard is taken here and not in encryptAt(), because batches call that one while they already
// hold it.
bool ResultBook::EncryptSearchFile(int row)
{
    const BusyGuard guard(*this);
    return guard.entered() && encryptAt(row);
}

bool ResultBook::DecryptSearchFile(int row)
{
    const BusyGuard guard(*this);
    return guard.entered() && decryptAt(row);
}

bool ResultBook::DeleteSearchFile(int row, const std::function<void(int)>& gauge)
{
    const BusyGuard guard(*this);
    // The range is checked before the row is touched. A deleted row stays in the view, marked by
    // its action.
    return guard.entered() && row >= 0 && row < m_rows.size()
           && deleteRow(m_rows[row], ActionOrigin::ResultPage, gauge);
}

// On success in the Normal view the row is removed, as the file is no longer untreated, and the
// indexes of later rows drop by one. On failure it stays, so its note can be read.
bool ResultBook::encryptAt(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    if (!encryptRow(m_rows[row], ActionOrigin::ResultPage)) {
        return false;
    }
    if (m_filter == ResultFilter::Normal) {
        m_rows.removeAt(row);
    }
    return true;
}

bool ResultBook::decryptAt(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    if (!decryptRow(m_rows[row])) {
        return false;
    }
    // A restored file no longer belongs in the Encrypted view; in the other views its row stays
    // and shows the new action.
    if (m_filter == ResultFilter::Encrypted) {
        m_rows.removeAt(row);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Batches

void ResultBook::finishBatch(bool anyFailure)
{
    // Each batch that switched the controls off has to end here, or they would stay off. One
    // warning covers all failures; the reasons are in the notes of the rows.
    setControlsEnabled(true);
    if (m_rows.isEmpty()) {
        clearSelectAll();
    }
    if (anyFailure) {
        warn(msg::kBatchFailed);
    }
}

// Expects the caller to hold the busy guard. It needs at least one checked row that is not deleted
// yet, and then the user's consent, before anything is changed.
void ResultBook::deleteAll()
{
    const auto first = std::find_if(m_rows.cbegin(), m_rows.cend(), [](const ResultRow& row) {
        return row.checked && row.action != action_text::kDeleted;
    });
    if (first == m_rows.cend()) {
        warn(msg::kSelectDelete);
        return;
    }
    if (!m_services.prompt.question(m_services.settings.AppTitle, msg::kAskDelete)) {
        return;
    }
    if (m_services.beforeBatchDelete) {
        m_services.beforeBatchDelete();
    }
    clearSelectAll();
    setControlsEnabled(false);
    const int count = static_cast<int>(m_rows.size());
    // Each row is worth 100 steps: three rows give a maximum of 300. The count cannot be zero
    // here, because a matching row was found above, so the division in the loop holds.
    const int maximum = 100 * count;
    if (m_services.panel.show) {
        m_services.panel.show(msg::kDeleting, maximum);
    }
    bool anyFailure = false;
    int progress = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (m_rows[i].checked && m_rows[i].action != action_text::kDeleted
            && !deleteRow(m_rows[i], ActionOrigin::ResultPage)) {
            anyFailure = true;
        }
        // Skipped rows move the gauge as well, so it reaches the maximum whatever was checked.
        progress += maximum / count;
        if (m_services.panel.advance) {
            m_services.panel.advance(progress);
        }
        respond();
    }
    if (m_services.panel.advance) {
        m_services.panel.advance(maximum);
    }
    if (m_services.panel.hide) {
        m_services.panel.hide();
    }
    finishBatch(anyFailure);
}

void ResultBook::DeleteSearchFileAll()
{
    const BusyGuard guard(*this);
    if (guard.entered()) {
        deleteAll();
    }
}

// Runs in two passes: the first unchecks rows that are already kept or deleted, the second keeps
// what remains checked. If nothing remains it ends without a message, whereas having no row
// checked at all gives a warning.
void ResultBook::encryptAll()
{
    bool anyChecked = false;
    bool remaining = false;
    for (ResultRow& row : m_rows) {
        if (!row.checked) {
            continue;
        }
        anyChecked = true;
        if (row.action == action_text::kDeleted || row.action == action_text::kKept) {
            row.checked = false;
            clearSelectAll();
        } else {
            remaining = true;
        }
    }
    if (!anyChecked) {
        warn(msg::kSelectEncrypt);
        return;
    }
    if (!remaining || !drmSessionReady()) {
        return;
    }
    setControlsEnabled(false);
    bool anyFailure = false;
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
        // The bound is tested again on each pass because rows can leave the list while the loop
        // runs.
        if (i >= m_rows.size() || !m_rows[i].checked) {
            continue;
        }
        if (!entryExists(m_rows[i].targetPath())) {
            // A file that has gone gets a note of its own and does not count as a failure of the
            // batch.
            m_rows[i].note = msg::kBatchMissing;
        } else if (!encryptAt(i)) {
            anyFailure = true;
        }
        respond();
    }
    finishBatch(anyFailure);
}

void ResultBook::LabelBtnEncryptAllClick()
{
    const BusyGuard guard(*this);
    if (guard.entered()) {
        encryptAll();
    }
}

void ResultBook::LabelBtnDecryptAllClick()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return;
    }
    bool remaining = false;
    for (ResultRow& row : m_rows) {
        if (!row.checked) {
            continue;
        }
        // Only kept files can be restored, so rows with these other actions lose their check mark
        // first. If no row is left, the user gets the same message as when nothing was checked.
        if (row.action == action_text::kDeleted || row.action == action_text::kUntreated
            || row.action == action_text::kRestored) {
            row.checked = false;
            clearSelectAll();
        } else {
            remaining = true;
        }
    }
    if (!remaining) {
        warn(msg::kSelectDecrypt);
        return;
    }
    // The password comes first, then the session. Both are settled before the controls are
    // switched off, so leaving here needs no clean-up.
    if (!confirmPasswordNow() || !drmSessionReady()) {
        return;
    }
    setControlsEnabled(false);
    bool anyFailure = false;
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
        if (i < m_rows.size() && m_rows[i].checked && !decryptAt(i)) {
            anyFailure = true;
        }
        respond();
    }
    finishBatch(anyFailure);
}

void ResultBook::LabelBtnDeleteAllClick()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return;
    }
    // Rows already deleted are unchecked first; deleteAll() would pass over them anyway, but their
    // check marks would stay.
    for (ResultRow& row : m_rows) {
        if (row.checked && row.action == action_text::kDeleted) {
            row.checked = false;
            clearSelectAll();
        }
    }
    deleteAll();
}

// Checks all rows as if the user had done so and runs a batch: "1" deletes, any other value keeps.
// Deleting still goes through the question in deleteAll(), so it does not happen without an
// answer.
void ResultBook::applyDefaultAction()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return;
    }
    for (ResultRow& row : m_rows) {
        row.checked = true;
    }
    if (m_services.settings.DefaultAction == u"1") {
        for (ResultRow& row : m_rows) {
            row.checked = row.action != action_text::kDeleted;
        }
        deleteAll();
    } else {
        encryptAll();
    }
}

}  // namespace vlt::client
