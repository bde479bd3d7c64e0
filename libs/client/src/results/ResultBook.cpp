/*
 * Builds the rows of the result page from the result list and keeps the recorded file states in
 * step with the disk. The full view checks each shown file through reconcile(), which writes
 * changed states to both the index store and the list; the views of a single state trust the
 * recorded codes and do not look at the disk. Both fill m_rows and m_view, between resetView() and
 * finishView(). Long loops call back to the user interface, so a busy guard turns away a view
 * request that arrives during another operation.
 */
#include "vlt/client/results/ResultBook.h"

#include "ResultBookParts.h"

// The result rows, the views and their reconciliation with the disk.

namespace vlt::client {

using namespace Qt::StringLiterals;
using namespace result_book;

// Built from what the row shows, not from the list record, so folder and caption must stay those
// of the scanned file.
QString ResultRow::targetPath() const
{
    return withSlash(folder) + caption;
}

// The numbers are the column positions of the result table; a column outside 0 to 5 gives an empty
// text.
QString ResultRow::cell(int column) const
{
    switch (column) {
    case 0:
        return caption;
    case 1:
        return folder;
    case 2:
        return date;
    case 3:
        return searchCount;
    case 4:
        return action;
    case 5:
        return note;
    default:
        return {};
    }
}

ResultBook::ResultBook(ResultServices services)
    : m_services(std::move(services))
{}

// ---------------------------------------------------------------------------------------------
// Small helpers

QString ResultBook::encryptFolder() const
{
    // The folder given to the protection wins; the one from the settings is used only when that is
    // empty.
    const QString configured = m_services.protection.config().encryptFolder;
    return withSlash(configured.isEmpty() ? m_services.settings.paths.encryptFolder : configured);
}

// An empty result means that the record names no kept file. Callers have to test for it, since
// otherwise the bare folder would pass for the copy.
QString ResultBook::keptCopyOf(int record) const
{
    const QString name = m_services.list.nodeValue(record, result_field::EncryptFile).trimmed();
    return name.isEmpty() ? QString() : encryptFolder() + name;
}

// Tells a file that is gone from one whose removable volume is merely absent. With a root of
// "/media" and the path "/media/usb1/a/b.txt", the part looked at is "/media/usb1". The first root
// that matches decides, and a path under none of the roots gives false.
bool ResultBook::onMissingVolume(const QString& path) const
{
    for (const QString& root : m_services.volumeRoots) {
        const QString prefix = withSlash(root);
        if (!path.startsWith(prefix)) {
            continue;
        }
        const QString top = path.mid(prefix.size()).section(u'/', 0, 0);
        if (top.isEmpty()) {
            return false;
        }
        const QDir volume(prefix + top);
        // A mount point that is gone, or left behind empty, means the volume is not there now.
        return !volume.exists() || volume.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    return false;
}

void ResultBook::respond() const
{
    if (m_services.keepResponsive) {
        m_services.keepResponsive();
    }
}

void ResultBook::clearSelectAll() const
{
    if (m_services.clearSelectAll) {
        m_services.clearSelectAll();
    }
}

void ResultBook::setControlsEnabled(bool enabled) const
{
    if (m_services.setControlsEnabled) {
        m_services.setControlsEnabled(enabled);
    }
}

void ResultBook::warn(const QString& text) const
{
    m_services.prompt.warning(m_services.settings.AppTitle, text);
}

// Asks for the password only when the edition is not stand-alone and a callback is set; in other
// cases the action goes on without a question.
bool ResultBook::confirmPasswordNow() const
{
    if (m_services.settings.EditionCode == Edition::StandAlone || !m_services.confirmPassword) {
        return true;
    }
    return m_services.confirmPassword();
}

// Matters only for EnDeKind "2". The protection module is asked about the main settings file as a
// probe: any answer but 1 is taken as no usable session, and the user is told to log in.
bool ResultBook::drmSessionReady()
{
    if (m_services.settings.EnDeKind != u"2") {
        return true;
    }
    QString errMsg;
    if (m_services.protection.EdlIsEncryptedFile(m_services.settings.paths.mainSettingsFile, errMsg) == 1) {
        return true;
    }
    warn(msg::kDrmLogin);
    return false;
}

// A failed update is only traced, so the store can lag behind the result list; callers are not
// told.
void ResultBook::updateStore(const QString& path, const link::FileRowUpdate& update)
{
    link::FileRowUpdate rowUpdate = update;
    rowUpdate.fileName = path;  // the store keeps the path as it was found, quotes and all
    const auto changed = m_services.link.updateFileRows(rowUpdate);
    if (!changed) {
        m_services.trace.trace(0, u"search_list update failed: "_s, path);
    }
}

void ResultBook::setRecordValue(int record, QAnyStringView name, const QString& value)
{
    m_services.list.insertNode(record, name);
    m_services.list.setNodeValue(record, name, value);
}

// False means only that the request template is empty, which callers show as a message. A request
// that could not be queued is traced and still gives true.
bool ResultBook::report(int record, QChar result, const QString& fileId)
{
    const QString body = m_services.templates.section(request_header::kSendSearchLogUpdate);
    if (body.isEmpty()) {
        return false;
    }
    const ResultListDocument& list = m_services.list;
    QString request = FillPlaceholders(body,
                                       {
                                           {field::kCompanyId, list.nodeValue(record, result_field::CompanyId)},
                                           {field::kUserId, list.nodeValue(record, result_field::UserId)},
                                           {field::kSearchId, list.attribute(u"id"_s)},
                                           {field::kSearchSeqNo, list.nodeValue(record, result_field::SearchSeq)},
                                           {field::kResult, QString(result)},
                                       });
    if (!fileId.isEmpty()) {
        request = FillPlaceholder(request, field::kFileId, fileId);
    }
    // Why: the network sender of the link library does not exist yet, so every update waits in the
    // pending-log file, which the log sender delivers; the action itself is never undone by this.
    if (!m_services.pendingLog.append(request)) {
        m_services.trace.trace(0, u"SendSearchLogUpdate not queued: "_s, m_services.pendingLog.filePath());
    }
    return true;
}

// Returns the reason why a path may not be acted on, or an empty text. A missing path is not
// refused here, so callers that need the file check for it themselves. Links are tested first
// because exists() and isFile() follow them.
QString ResultBook::refusal(const QString& path) const
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The record has no device and inode to prove that the link leads to the scanned file.
        return msg::kSymbolicLink;
    }
    if (info.exists() && !info.isFile()) {
        return msg::kNotRegular;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Views

void ResultBook::resetView()
{
    // This drops the chart labels too, so a caller that wants to keep them must save them first.
    m_view = ViewOutcome{};
    // One counter per pattern category, all zero; a negative category count is taken as none.
    m_view.hits = CategoryHitCounts(std::max(0, m_services.patternCategories), 0);
    m_rows.clear();
}

void ResultBook::finishView()
{
    int sum = 0;
    for (const int hits : std::as_const(m_view.hits)) {
        sum += hits;
    }
    m_view.hitTotal = sum;
    // The counters cover the whole result list, while the hits belong to the view just built.
    m_view.counters = ActionResultCount(m_services.list);
}

// Action and note are left for the caller to fill in. The record number is kept because views
// leave records out, so a row's position says nothing about its place in the list.
ResultRow ResultBook::rowOf(int record, const QString& date) const
{
    const QString path = m_services.list.nodeValue(record, result_field::FileName);
    ResultRow row;
    row.caption = nameOf(path);
    row.folder = folderOf(path);
    row.date = date;
    row.searchCount = m_services.list.nodeValue(record, result_field::SearchCount);
    row.record = record;
    return row;
}

// Reports what the disk shows now, without changing anything. A file on an absent volume, or a
// negative answer from the protection module, gives Unknown, which reconcile() does not treat as a
// change of state. With an EnDeKind other than "1" or "2" nothing can be asked, so a file that
// exists counts as Plain.
ResultBook::Observed ResultBook::observe(const QString& path)
{
    if (!entryExists(path)) {
        return onMissingVolume(path) ? Observed::Unknown : Observed::Missing;
    }
    QString errMsg;
    int answer = 0;
    if (m_services.settings.EnDeKind == u"1") {
        answer = m_services.protection.TsyIsEncryptedFile(path, errMsg);
    } else if (m_services.settings.EnDeKind == u"2") {
        answer = m_services.protection.EdlIsEncryptedFile(path, errMsg);
    } else {
        return Observed::Plain;
    }
    if (answer < 0) {
        return Observed::Unknown;
    }
    return answer == 1 ? Observed::Kept : Observed::Plain;
}

ResultBook::Observed ResultBook::observeKept(int record, const QString& path)
{
    // A kept file lives on as its copy in the kept-files folder; the original path is empty then.
    const QString kept = keptCopyOf(record);
    if (!kept.isEmpty() && entryExists(kept)) {
        // With these two kinds the copy itself is tested, so a copy that is no longer encrypted is
        // seen as Plain. With other kinds its presence alone means Kept.
        if (m_services.settings.EnDeKind == u"1" || m_services.settings.EnDeKind == u"2") {
            return observe(kept);
        }
        return Observed::Kept;
    }
    if (entryExists(path)) {
        return observe(path);  // kept in place by the host-information module
    }
    // Missing is reported only when neither the copy nor the original lies on an absent volume, so
    // unplugging a disk does not mark its files as deleted.
    if ((!kept.isEmpty() && onMissingVolume(kept)) || onMissingVolume(path)) {
        return Observed::Unknown;
    }
    return Observed::Missing;
}

// Compares the recorded state with the disk and settles the row's action and note. An untreated
// file found encrypted goes from 0 to 1, a kept file found plain goes from 1 to 0, and either one
// found missing goes to 3. States 2 and 3 are never changed here, and Unknown changes nothing.
void ResultBook::reconcile(ResultRow& row, int total)
{
    ResultListDocument& list = m_services.list;
    const int record = row.record;
    const QString path = list.nodeValue(record, result_field::FileName);
    bool numeric = false;
    const int recorded = list.nodeValue(record, result_field::FileState).trimmed().toInt(&numeric);
    // A state that is empty or not a number is treated as 0, untreated.
    int state = numeric ? recorded : 0;
    QString note;
    // Longer lists are shown from their records alone, because each check touches the disk and
    // perhaps the protection module.
    const bool checkedOnDisk = total < kReconcileLimit;
    Observed observed = Observed::Unknown;

    if (!checkedOnDisk) {
        if (state == 1) {
            note = msg::kEncryptedNow;
        }
    } else {
        observed = state == 1 ? observeKept(record, path) : observe(path);
        const bool moved = m_services.settings.EncryptFilePathCheck == u"1";
        int next = state;
        if (state == 0 && observed == Observed::Kept) {
            next = 1;
            note = msg::kEncryptedNow;
        } else if ((state == 0 || state == 1) && observed == Observed::Missing) {
            next = 3;
            note = moved ? msg::kMoved : msg::kGone;
        } else if (state == 1 && observed == Observed::Plain) {
            next = 0;
            note = msg::kDecryptedNow;
        }
        // Store and list are written only on a real change, and always together, so that both hold
        // the same code afterwards.
        if (next != state) {
            const QString code = QString::number(next);
            link::FileRowUpdate update;
            update.fileState = code;
            if (next == 1) {
                update.encryptFile = nameOf(path);
            }
            updateStore(path, update);
            setRecordValue(record, result_field::FileState, code);
            if (next == 1) {
                setRecordValue(record, result_field::EncryptFile, nameOf(path));
            }
            state = next;
        }
    }

    // This replaces any note set above. It applies to files not recorded as deleted while deletion
    // is pending, and to files recorded as deleted that the check did not find missing.
    if ((state != 3 && m_services.deletionPendingMode)
        || (state == 3 && checkedOnDisk && observed != Observed::Missing)) {
        note = msg::kDeletePending;
    }
    row.action = fileStateWord(QString::number(state));
    row.note = note;
}

// Builds the full view and is the one that reconciles records with the disk. Records without a
// file state, or with state "5", get no row. If another operation is in progress, the current view
// is returned unchanged.
ViewOutcome ResultBook::SetListFromResultLogAndDB()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return m_view;
    }
    m_filter = ResultFilter::All;
    resetView();
    m_view.labels = ChartLabels{};
    ResultListDocument& list = m_services.list;
    if (list.hasRecords()) {
        const int records = list.recordCount();
        if (m_services.jobGauge) {
            m_services.jobGauge(0, records);
        }
        const int total = list.attribute(u"total"_s).trimmed().toInt();
        const QString date = listDate(list.attribute(u"date"_s));
        for (int i = 0; i < records; ++i) {
            if (list.hasNode(i, result_field::FileState)
                && list.nodeValue(i, result_field::FileState).trimmed() != u"5") {
                ResultRow row = rowOf(i, date);
                reconcile(row, total);
                m_view.types.add(list.nodeValue(i, result_field::FileType));
                m_rows.append(row);
            }
            if (m_services.jobGauge) {
                m_services.jobGauge(i + 1, records);
            }
            respond();
        }
        m_services.trace.trace(kListChannel, u"SLFRAD"_s, u"End List"_s);
        // Counted after the loop, because reconcile() may have changed states in the list.
        const ResultCounters counters = ActionResultCount(list);
        m_view.labels = ChartLabels{
            chartDate(list.attribute(u"date"_s)), list.attribute(u"total"_s), QString::number(counters.total())};
        const QString listFile = m_services.settings.paths.resultListFile;
        // The side files are named after the list file with a suffix added: "result.xml" goes with
        // "result.xml.chr" and "result.xml.cnt".
        ReadChartFile(listFile + u".chr"_s, m_view.hits, m_services.trace);
        SetNumbersFromResultLog(listFile + u".cnt"_s, counters, m_view.hits, m_services.trace);
    }
    m_services.trace.trace(kListChannel, u"SLFRAD"_s, u"Draw Char"_s);
    finishView();
    return m_view;
}

// Shows the records whose stored code equals the given state, without looking at the disk. Hit
// counts are summed from the index for the shown files, as the chart files cover the whole scan.
ViewOutcome ResultBook::buildStateView(ResultFilter filter, int state)
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return m_view;
    }
    m_filter = filter;
    // Saved across resetView(), so the chart keeps the labels set by the full view.
    const std::optional<ChartLabels> labels = m_view.labels;
    resetView();
    m_view.labels = labels;
    ResultListDocument& list = m_services.list;
    if (list.hasRecords()) {
        const int records = list.recordCount();
        if (m_services.jobGauge) {
            m_services.jobGauge(0, records);
        }
        const QString code = QString::number(state);
        const QString date = listDate(list.attribute(u"date"_s));
        const QString action = fileStateWord(code);
        const QStringList keys = patternKeys();
        for (int i = 0; i < records; ++i) {
            // This compares text, not numbers: an empty state does not match "0", although
            // reconcile() would read it as untreated.
            if (list.nodeValue(i, result_field::FileState).trimmed() == code) {
                ResultRow row = rowOf(i, date);
                row.action = action;
                m_view.types.add(list.nodeValue(i, result_field::FileType));
                addIndexHits(list.nodeValue(i, result_field::FileName), keys);
                m_rows.append(row);
            }
            if (m_services.jobGauge) {
                m_services.jobGauge(i + 1, records);
            }
            respond();
        }
    }
    finishView();
    return m_view;
}

// Adds the index hits of one file to the counters of their categories. The number before the first
// dash is the category: key "3-2" adds to hits[2], and "3-5" adds to the same counter. Without a
// store the counters stay as they are.
void ResultBook::addIndexHits(const QString& path, const QStringList& keys)
{
    const std::shared_ptr<link::IndexStore> store = m_services.link.store();
    if (!store) {
        return;
    }
    for (const QString& key : keys) {
        const auto found = store->findIndex(path, key);
        // A failed lookup, no entry for this pattern and an entry without a result file are all
        // passed over in the same way.
        if (!found || !found->has_value() || found->value().resultPath.isEmpty()) {
            continue;
        }
        const auto hits = m_services.link.patternHits(found->value().resultPath);
        if (!hits) {
            continue;
        }
        bool numeric = false;
        const int category = key.section(u'-', 0, 0).toInt(&numeric);
        // Categories count from 1 and the vector from 0; with ten categories, a key such as "11-1"
        // is dropped rather than written past the end.
        if (numeric && category >= 1 && category <= m_view.hits.size()) {
            m_view.hits[category - 1] += hitFieldCount(ansi::toUnicode(*hits));
        }
    }
}

ViewOutcome ResultBook::SetListFromNormalLog()
{
    return buildStateView(ResultFilter::Normal, 0);
}

ViewOutcome ResultBook::SetListFromEncryptLog()
{
    return buildStateView(ResultFilter::Encrypted, 1);
}

ViewOutcome ResultBook::SetListFromDecryptLog()
{
    return buildStateView(ResultFilter::Decrypted, 2);
}

ViewOutcome ResultBook::SetListFromDeleteLog()
{
    return buildStateView(ResultFilter::Deleted, 3);
}

ViewOutcome ResultBook::selectFilter(ResultFilter filter)
{
    // Tested before clearSelectAll(), so that a click during a running operation leaves the
    // selection alone.
    if (m_busy) {
        return m_view;
    }
    clearSelectAll();
    switch (filter) {
    case ResultFilter::All: {
        // Unlike the other filters, this one builds no view directly; m_view is returned as it
        // stands after the two column clicks.
        m_filter = ResultFilter::All;
        ListViewResultColumnClick(0);
        ListViewResultColumnClick(2);
        return m_view;
    }
    case ResultFilter::Normal:
        return SetListFromNormalLog();
    case ResultFilter::Encrypted:
        return SetListFromEncryptLog();
    case ResultFilter::Decrypted:
        return SetListFromDecryptLog();
    case ResultFilter::Deleted:
        return SetListFromDeleteLog();
    }
    return m_view;
}

}  // namespace vlt::client
